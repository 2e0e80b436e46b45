; Bank 1, slot 1 (4000-7FFF): video memory helpers, a position-independent routine, the sine table.
BANKNUM	equ 1
BASE	equ 4000h
	include "common.inc"

	org 4000h
	jp vram_clear		; 4000
	jp vram_copy		; 4003
	jp vram_fill		; 4006
	jp pi_sum		; 4009

; Zero all 16 KiB of video RAM.
vram_clear:
	ld de,0
	ld bc,4000h
	xor a
; DE = VRAM address, BC = count (1-16384), A = value.
vram_fill:
	push af
	ld a,e
	out (VDP_CTRL),a
	ld a,d
	or 40h
	out (VDP_CTRL),a
	pop af
vf_loop:
	out (VDP_DATA),a
	dec bc
	ld e,a
	ld a,b
	or c
	ld a,e
	jr nz,vf_loop
	ret

; HL = source, DE = VRAM address, BC = count (1-16384).
vram_copy:
	ld a,e
	out (VDP_CTRL),a
	ld a,d
	or 40h
	out (VDP_CTRL),a
vc_loop:
	ld a,(hl)
	out (VDP_DATA),a
	inc hl
	dec bc
	ld a,b
	or c
	jr nz,vc_loop
	ret

	PADTO 4800h
; Position-independent: runs at 4800 (slot 1) and at 8800 (bank 1 in slot 2).
; HL = buffer, B = length; returns A = sum of the bytes with end-around carry.
pi_sum:
	xor a
ps_loop:
	add a,(hl)
	adc a,0
	inc hl
	djnz ps_loop
	ret

	PADTO 4C00h
sine:
	include "data_sine.inc"

	TRAILER
