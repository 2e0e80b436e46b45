; Bank 0, slot 0 (0000-3FFF): vectors, start-up, main loop, slot-0 and slot-1 switching.
BANKNUM	equ 0
BASE	equ 0000h
	include "common.inc"

	org 0000h
reset:
	di
	im 1
	jp start

	PADTO 0008h
; RST 08h: set the video chip's address (and access code) from HL. Clobbers A.
rst_vdp_addr:
	ld a,l
	out (VDP_CTRL),a
	ld a,h
	out (VDP_CTRL),a
	ret

	PADTO 0010h
; RST 10h: write A to video register E. Clobbers A.
rst_vdp_reg:
	out (VDP_CTRL),a
	ld a,e
	or 80h
	out (VDP_CTRL),a
	ret

	PADTO 0018h
; RST 18h: write A to the sound generator.
rst_psg:
	out (PSG_PORT),a
	ret

	PADTO 0020h
; RST 20h: call entry IY of bank A through slot 2, then give slot 2 back its previous bank.
rst_far:
	jp far_call

	PADTO 0038h
; Maskable interrupt (IM 1): frame or line interrupt of the video chip.
irq_vector:
	jp irq_body

	PADTO 0066h
; Pause button: toggle the paused state.
nmi_vector:
	push af
	ld a,(paused)
	xor 1
	ld (paused),a
	ld a,(nmi_total)
	inc a
	ld (nmi_total),a
	pop af
	retn

	PADTO 0080h
irq_body:
	push af
	in a,(VDP_CTRL)		; reading the status acknowledges both interrupts
	or a
	jp p,irq_line		; bit 7 clear: a line interrupt
	ld a,1
	ld (vblank),a
	ld a,(line_cnt)
	ld (last_lines),a
	xor a
	ld (line_cnt),a
	push hl
	ld hl,(frame_lo)
	inc hl
	ld (frame_lo),hl
	pop hl
	pop af
	ei
	reti
irq_line:
	ld a,(soft_irq)
	or a
	jr nz,irq_soft		; a run of a restart chain, not the chip
	ld a,(line_cnt)
	inc a
	ld (line_cnt),a
	cp 2
	jr nz,irq_line_done	; only the second line interrupt of a frame (line 127)
	ld a,(idle)
	or a
	call nz,late_line	; and only while the main loop waits for the frame
irq_line_done:
	pop af
	ei
	reti
; The handler entered through RST 28h or RST 30h (each restart of the chain, then the fall
; into 0038): counted apart, so line_cnt counts the chip's line interrupts only.
irq_soft:
	dec a
	ld (soft_irq),a
	ld a,(soft_runs)
	inc a
	ld (soft_runs),a
	pop af
	ei
	reti

; Copy the name table (32 x 28 entries) from bank 9 through slot 0 (bank offset 0400-0AFF).
; Must run from the fixed first kilobyte: slot 0 changes under it.
load_map:
	ld a,9
	ld (MAP_SLOT0),a
	ld hl,VRAM_NAME | VRAM_WRITE
	rst 08h
	ld hl,0400h
	ld c,VDP_DATA
	ld d,7			; 7 x 256 bytes
lm_block:
	ld b,0
	otir
	dec d
	jr nz,lm_block
	xor a
	ld (MAP_SLOT0),a
	ret

; Sum the trailers of all sixteen banks read through slot 0; flag a trailer naming another bank.
sig_check_slot0:
	ld de,0
	ld b,0
scs_bank:
	ld a,b
	ld (MAP_SLOT0),a
	ld hl,3FF0h
	ld c,12
scs_byte:
	ld a,(hl)
	add a,e
	ld e,a
	jr nc,scs_nc
	inc d
scs_nc:
	inc hl
	dec c
	jr nz,scs_byte
	ld a,(3FFBh)
	cp b
	jr z,scs_ok
	ld a,0FFh
	ld (sig_bad),a
scs_ok:
	inc b
	ld a,b
	cp 16
	jr c,scs_bank
	xor a
	ld (MAP_SLOT0),a
	ld (sig_sum0),de
	ret

	PADTO 0400h
; ---------------------------------------------------------------- main program (windows 1-2)
start:
	ld sp,STACK_TOP
	ld a,0FFh
	out (IO_CTRL),a
	xor a
	ld (0FFFCh),a
	ld (MAP_SLOT0),a
	inc a
	ld (MAP_SLOT1),a
	inc a
	ld (MAP_SLOT2),a
	ld hl,0C000h		; clear the variables and buffers
	ld de,0C001h
	ld bc,03FFh
	ld (hl),0
	ldir
	ld hl,vdp_regs
	ld e,0
init_regs:
	ld a,(hl)
	rst 10h
	inc hl
	inc e
	ld a,e
	cp 11
	jr nz,init_regs
	in a,(VDP_CTRL)
	call B1_VRAM_CLEAR
	call load_palette
	call load_tiles
	call load_map
	call sig_check_slot0
	ld a,1
	ld (scroll_dir),a
	ld a,2
	ld iy,8000h		; sound: init
	rst 20h
	ld a,3
	ld iy,8000h		; sprites: init
	rst 20h
	ld a,4
	ld iy,8000h		; background: init
	rst 20h
	ld a,0E0h		; display on, frame interrupt on, 8 x 8 sprites
	ld e,1
	rst 10h
	ei

main_loop:
	; A computed call of wait_frame, its return address pushed by hand (as in task_indirect).
	; wait_frame is no routine of the structured form: there the address switch misses and
	; the hybrid run performs the HALT wait on the interpreter, as every other form runs it.
	ld de,ml_woken
	push de
	ld hl,wait_frame
	jp (hl)
ml_woken:
	ld a,(paused)
	or a
	jp nz,paused_frame
	ld a,(was_paused)
	or a
	jr z,ml_run
	xor a
	ld (was_paused),a
	ld a,5
	ld iy,8006h		; palette: restore
	rst 20h
ml_run:
	ld a,3
	ld iy,8003h		; sprites
	rst 20h
	ld a,4
	ld iy,8003h		; background
	rst 20h
	ld a,(frame_lo)
	and 7
	jr nz,ml_no_pal
	ld a,5
	ld iy,8000h		; palette cycle
	rst 20h
ml_no_pal:
	ld a,6
	ld iy,8000h		; pad and player
	rst 20h
	; the position-independent routines, each through two slots
	ld hl,spr_buf
	ld b,64
	call PI_SUM_S1		; bank 1's routine through slot 1
	ld (pi_res),a
	ld hl,spr_buf
	ld b,64
	ld a,1
	ld iy,PI_SUM_S2		; the same bytes through slot 2
	rst 20h
	ld (pi_res+1),a
	ld hl,work
	ld b,32
	call PI_MIX_S0		; bank 0's routine through slot 0
	ld (pi_res+2),a
	ld hl,work
	ld b,32
	xor a
	ld iy,PI_MIX_S2		; the same bytes through slot 2
	rst 20h
	ld (pi_res+3),a
ml_pi_done:
	call routines		; restart chains and the task of this frame (window 2)
	ld a,2
	ld iy,8003h		; sound
	rst 20h
	ld a,7
	ld iy,8000h		; arithmetic workout
	rst 20h
	ld a,10
	ld iy,8000h
	rst 20h
	ld a,(frame_lo)
	and 15
	jr nz,ml_no_sig
	ld a,15
	ld iy,8000h		; trailer check through slot 1
	rst 20h
ml_no_sig:
	jp main_loop

paused_frame:
	ld a,(was_paused)
	or a
	jp nz,main_loop
	inc a
	ld (was_paused),a
	ld a,2
	ld iy,8009h		; sound: mute
	rst 20h
	ld a,5
	ld iy,8003h		; palette: greys
	rst 20h
	jp main_loop

; Halt until the frame interrupt has come (line interrupts wake the HALT too). `idle` tells
; the line interrupt that the main loop has nothing to do until then.
wait_frame:
	ld a,1
	ld (idle),a
wf_halt:
	halt
	ld a,(vblank)
	or a
	jr z,wf_halt
	xor a
	ld (vblank),a
	ld (idle),a
	ret

; A = bank, IY = entry in slot 2. BC, DE, HL and A reach the routine and come back from it.
far_call:
	push hl
	ld hl,(0FFFEh)		; H = the RAM copy of the slot-2 register
	ex (sp),hl
	ld (MAP_SLOT2),a
	call fc_jump
	ex (sp),hl		; HL = saved registers, stack top = the routine's HL
	push af
	ld a,h
	ld (MAP_SLOT2),a
	pop af
	pop hl
	ret
fc_jump:
	jp (iy)

load_palette:
	ld hl,CRAM_WRITE
	rst 08h
	ld hl,PALETTE
	ld b,32
	ld c,VDP_DATA
	otir
	ret

; Copy 32 patterns (1 KiB) from bank 8 through slot 1 to video RAM 0000.
load_tiles:
	ld a,8
	ld (MAP_SLOT1),a
	ld hl,0000h | VRAM_WRITE
	rst 08h
	ld hl,4000h
	ld de,0400h
	ld c,VDP_DATA
lt_loop:
	outi
	dec de
	ld a,d
	or e
	jr nz,lt_loop
	ld a,1
	ld (MAP_SLOT1),a
	ret

	PADTO 0800h
; ---------------------------------------------------------------- window 2: routine workout
; Routines shaped like a game's: restart chains that fall into the interrupt handler, a
; computed-jump task table, a helper that drops its own return address, block transfers with
; interrupts held off (one OTIR with a count of 0, one LDIR with a count of 1), and the late-line
; job, which the line interrupt starts and which takes the frame interrupt nested inside it.
; democart/README.md lists them with their entries.

; Called by the main loop once a frame after the position-independent routines, still in the
; blank lines after the frame interrupt, where no line interrupt comes (a handler run during a
; chain would count one as its own). Runs the RST 30h chain every frame and the RST 28h chain
; every 16th, then the task of the frame (a tail jump).
routines:
	ld a,9			; eight restarts, then the fall into 0038
	ld (soft_irq),a
	rst 30h
	xor a
	ld (soft_irq),a
	ld a,(frame_lo)
	and 15
	jr nz,rt_task
	ld a,17			; sixteen restarts, then the fall into 0038
	ld (soft_irq),a
	rst 28h
	xor a
	ld (soft_irq),a
rt_task:
	jp run_task

; The task of the frame, chosen by the frame count (0-3) from a table: the task's RET returns
; to run_task's caller.
run_task:
	ld a,(frame_lo)
	and 3
	add a,a
	ld e,a
	ld d,0
	ld hl,task_table
	add hl,de
	ld a,(hl)
	inc hl
	ld h,(hl)
	ld l,a
	jp (hl)
task_table:
	dw task_sat, task_copy, task_guard, task_indirect

; Task 0: the whole sprite table (256 bytes, C100-C1FF to 3F00-3FFF) in one OTIR entered with
; B = 0. Bank 3 has just written the same bytes, so the picture does not change. Interrupts are
; held off so no handler reads the status between the two address bytes; the EI comes right
; before the RET.
task_sat:
	di
	ld hl,VRAM_SAT | VRAM_WRITE
	rst 08h
	ld hl,spr_buf
	ld bc,0 * 256 + VDP_DATA
	otir
	xor a			; flags of a known value before an interrupt can push them
	ei
	ret

; Task 1: the first 64 bytes of the sprite table into spr_shadow (LDIR, 64 passes), then the
; frame count's low byte into copy_one (LDIR, one pass), with interrupts held off.
task_copy:
	di
	ld hl,spr_buf
	ld de,spr_shadow
	ld bc,64
	ldir
	ld hl,frame_lo
	ld de,copy_one
	ld bc,1
	ldir
	xor a
	ei
	ret

; Task 2: counts its run in guard_even, unless skip_if_odd has dropped the return address into
; it, which ends the task at once (counted in guard_odd).
task_guard:
	call skip_if_odd
	ld hl,guard_even
	inc (hl)
	ret

; Returns normally when bit 2 of the frame count is 0; else pops its own return address, so
; its RET goes back to the caller's caller.
skip_if_odd:
	ld a,(frame_lo)
	and 4
	ret z
	pop hl
	ld hl,guard_odd
	inc (hl)
	ret

; Task 3: a computed call. The return address pushed by hand is the instruction after the
; JP (HL); the target (ind_double or ind_invert by bit 2 of the frame count) returns there.
task_indirect:
	ld a,(frame_lo)
	ld hl,ind_double
	bit 2,a
	jr z,ti_go
	ld hl,ind_invert
ti_go:
	ld bc,ti_back
	push bc
	jp (hl)
ti_back:
	ld (ind_res),a
	ret

; A = frame count's low byte: A = 2A.
ind_double:
	add a,a
	ret

; A = frame count's low byte: A = NOT A.
ind_invert:
	cpl
	ret

; Called by the line interrupt at line 127 while the main loop halts (interrupts off): spins
; just past the line of the frame interrupt, 64 lines after the line interrupt (96 DJNZ passes,
; then four times 256 entered with B = 0: about 14,620 cycles, the way in adding about a line),
; then enables interrupts with the frame interrupt pending. The interrupt is refused for the
; CALL right after the EI and taken in wait_tick, nested in this handler; wait_tick returns once
; the nested handler has counted the frame.
late_line:
	push bc
	push de
	push hl
	ld d,5
	ld b,96			; then B = 0: 256 passes each
ll_spin:
	djnz ll_spin
	dec d
	jr nz,ll_spin
	ld hl,frame_lo
	ld e,(hl)
	ei
	call wait_tick
	di
	ld hl,late_runs
	inc (hl)
	pop hl
	pop de
	pop bc
	ret

; HL = frame_lo, E = its low byte before: waits until the frame interrupt has counted a frame.
wait_tick:
	ld a,(hl)
	cp e
	jr z,wait_tick
	ret

	PADTO 0C00h
; ---------------------------------------------------------------- window 3
; Position-independent: runs at 0C00 (slot 0) and at 8C00 (bank 0 in slot 2).
; HL = buffer, B = length; returns A = a rotating XOR mix of the bytes.
pi_mix:
	ld c,5Ah
pm_loop:
	ld a,(hl)
	xor c
	rlca
	ld c,a
	inc hl
	djnz pm_loop
	ld a,c
	ret

	PADTO 1000h
; ---------------------------------------------------------------- data (window 4)
vdp_regs:
	db 36h			; 0: mode 4, line interrupt on, left column blank
	db 0A0h			; 1: display off while loading, frame interrupt on
	db 0FFh			; 2: name table at 3800
	db 0FFh, 0FFh		; 3, 4
	db 0FFh			; 5: sprite table at 3F00
	db 0FBh			; 6: sprite patterns from the lower 256
	db 00h			; 7: backdrop
	db 00h, 00h		; 8, 9: scroll
	db 3Fh			; 10: a line interrupt every 64 lines
	PADTO PALETTE
	; background: black, sky blues, greens, bricks, ground, frame, water, banner
	db 00h, 30h, 34h, 38h, 08h, 0Ch, 04h, 15h, 05h, 06h, 1Ah, 3Fh, 34h, 38h, 0Fh, 3Ch
	; sprites
	db 00h, 0Fh, 3Ch, 33h, 2Bh, 03h, 3Fh, 15h, 2Ah, 3Fh, 0Ch, 30h, 03h, 0Ch, 30h, 3Fh
	PADTO GREY_PALETTE
	db 00h, 15h, 15h, 15h, 2Ah, 2Ah, 2Ah, 15h, 15h, 15h, 2Ah, 3Fh, 2Ah, 2Ah, 3Fh, 3Fh

	TRAILER
