; Bank 2, slot 2: the sound driver (tones on channels 0-2, noise bursts).
BANKNUM	equ 2
BASE	equ 8000h
	include "common.inc"

	org 8000h
	jp snd_init		; 8000
	jp snd_update		; 8003
	jp snd_noise		; 8006
	jp snd_mute		; 8009

snd_init:
	xor a
	ld (snd_step),a
	ld (snd_timer),a
	ld a,0C0h | 0Ah		; channel 2: a steady high tone period 0x0A + 0x40 * 2
	rst 18h
	ld a,02h
	rst 18h
; Silence all four channels.
snd_mute:
	ld a,9Fh
	rst 18h
	ld a,0BFh
	rst 18h
	ld a,0DFh
	rst 18h
	ld a,0FFh
	rst 18h
	ld a,0Fh
	ld (noise_vol),a
	ld (tone1_vol),a
	ret

; Start a noise burst: white noise, fastest rate, full volume; it decays over 15 frames.
snd_noise:
	ld a,0E4h
	rst 18h
	xor a
	ld (noise_vol),a
	ld a,0F0h
	rst 18h
	ret

snd_update:
	call rd_tick
	ld a,(snd_timer)
	inc a
	ld (snd_timer),a
	and 7
	jr nz,su_bass
	ld a,(snd_step)		; every 8th frame: the next note of the melody on channel 0
	inc a
	and 31
	ld (snd_step),a
	ld l,a
	ld h,0
	add hl,hl
	ld de,notes
	add hl,de
	ld e,(hl)
	inc hl
	ld d,(hl)		; DE = 10-bit period
	ld a,e
	and 0Fh
	or 80h
	rst 18h			; latch: channel 0 tone, low four bits
	ld a,e
	srl d
	rra
	srl d
	rra
	srl d
	rra
	srl d
	rra
	and 3Fh
	rst 18h			; data: the upper six bits
	ld a,(snd_step)
	and 3
	add a,90h + 2		; accent on every fourth note
	rst 18h
su_bass:
	ld a,(snd_timer)
	and 31
	jr nz,su_decay
	ld a,(snd_step)		; every 32nd frame: a bass note on channel 1, two octaves down
	and 7
	ld l,a
	ld h,0
	add hl,hl
	ld de,bass
	add hl,de
	ld a,(hl)
	or 0A0h
	rst 18h
	inc hl
	ld a,(hl)
	rst 18h
	xor a
	ld (tone1_vol),a
su_decay:
	ld a,(snd_timer)	; channel 1 fades by one step every other frame
	rrca
	jr c,su_noise
	ld a,(tone1_vol)
	cp 0Fh
	jr z,su_noise
	inc a
	ld (tone1_vol),a
	or 0B0h
	rst 18h
su_noise:
	ld a,(snd_timer)
	and 15
	call z,snd_noise
	ld a,(noise_vol)
	cp 0Fh
	ret z
	inc a
	ld (noise_vol),a
	or 0F0h
	rst 18h
	ld a,(noise_vol)	; channel 2 follows the noise envelope, quieter
	srl a
	add a,8
	or 0D0h
	rst 18h
	ret

; ---- The sound-data reader ------------------------------------------------------------
; One channel of sound data, read the way a music driver reads its channels: a note ends after
; four frames and the reader takes the next event, carrying out the commands before it. A
; command goes through shared dispatch code (rd_dispatch) that pushes the reader's continuation
; (rr_cont) and reaches a handler by JP (HL) or the volume group, whose RET NZ and RET take the
; continuation; a handler that returns comes back there too. The end of the data is a handler
; (h_end) that drops the continuation and the voice routine's return address, so its RET ends
; the whole voice update. Every 64th frame a request forces that end from outside the reader
; (rd_stop), with three copies of the request's acknowledgement step pushed before it jumps to
; h_end: h_end's RET lands in the step, whose RET returns from the request interpreter.
rd_tick:
	push ix
	ld ix,rd_chan
	ld a,(ix+2)		; the first tick (start-up cleared the record): the data's start
	or a
	jr nz,rt_ready
	ld hl,rd_data
	ld (ix+1),l
	ld (ix+2),h
	inc (ix+0)
rt_ready:
	ld a,(frame_lo)
	and 63
	jr nz,rt_voice
	ld a,1
	ld (rd_request),a
rt_voice:
	call rd_voice
	call rd_requests
	pop ix
	ret

; The voice: counts its note down and reads the next event when it has run out.
rd_voice:
	dec (ix+0)
	ret nz
	call rd_read
	ld (ix+3),a
	ld (ix+0),4
	ret

; The reader: commands until a note byte (below F0), which it returns in A.
rd_read:
	ld e,(ix+1)
	ld d,(ix+2)
rr_loop:
	ld a,(de)
	inc de
	cp 0F0h
	jr nc,rr_cmd
	ld (ix+1),e
	ld (ix+2),d
	ret
rr_cmd:
	ld hl,rr_cont
	jp rd_dispatch
rr_cont:
	inc de
	jr rr_loop

; Shared command dispatch, entered by JP with HL = the reader's continuation: F0-F3 set the
; volume of tone channel 2 (quiet: attenuation 12-15), F4-F6 run handlers 0-2.
rd_dispatch:
	push hl
	sub 0F0h
	cp 4
	jr c,rd_volume
	sub 4
	add a,a
	ld l,a
	ld h,0
	ld bc,rd_handlers
	add hl,bc
	ld a,(hl)
	inc hl
	ld h,(hl)
	ld l,a
	jp (hl)
rd_volume:
	dec de			; back onto the command byte, as a handler without parameters leaves it
	ld a,(rd_fade)
	or a
	ret nz
	ld a,(de)
	and 3
	add a,0DCh
	jp rd_att
rd_att:
	out (PSG_PORT),a
	ret

; Handlers: entered with DE on the byte after the command, they leave DE on the last byte they
; used (a handler without parameters steps back onto the command).
h_param:
	ld a,(de)
	ld (ix+4),a
	ret
h_fade:
	ld a,(rd_fade)
	xor 1
	ld (rd_fade),a
	dec de
	ret
h_end:
	ld hl,rd_data
	ld (ix+1),l
	ld (ix+2),h
	ld (ix+0),6
	ld hl,rd_ends
	inc (hl)
	pop hl
	pop hl
	ret

; The request interpreter: a pending request forces the end of the data.
rd_requests:
	ld a,(rd_request)
	or a
	ret z
	dec a
	jp z,rd_stop
rd_ack:
	xor a
	ld (rd_request),a
	ret
rd_stop:
	ld ix,rd_chan
	ld hl,rd_ack
	push hl
	push hl
	push hl
	jp h_end

	PADTO 8800h
	PADTO 9000h
; Melody: 32 periods (3,579,545 / (32 x period) Hz).
notes:
	dw 0FEh, 0E2h, 0C9h, 0BEh, 0A9h, 097h, 086h, 07Fh
	dw 086h, 097h, 0A9h, 0BEh, 0C9h, 0E2h, 0FEh, 11Ch
	dw 0FEh, 0D5h, 0BEh, 0A9h, 0BEh, 0D5h, 0FEh, 152h
	dw 13Fh, 11Ch, 0FEh, 0E2h, 0FEh, 11Ch, 13Fh, 17Dh
; Bass: latch low nibble (channel bits added by the code) and data byte, pairs.
bass:
	db 0Ch, 3Fh, 08h, 38h, 04h, 32h, 08h, 38h
	db 0Eh, 2Fh, 0Ch, 3Fh, 04h, 32h, 00h, 2Ah
; The reader's handlers and its data: volume commands (F0-F3), handler commands (F4 with one
; parameter, F5 the fade switch, F6 the end) and notes.
rd_handlers:
	dw h_param, h_fade, h_end
rd_data:
	db 0F2h, 40h
	db 0F4h, 07h, 0F1h, 22h
	db 0F5h, 0F3h, 31h
	db 0F5h, 0F4h, 09h, 0F0h, 0F3h, 12h
	db 53h
	db 0F6h
	PADTO 9400h

	TRAILER
