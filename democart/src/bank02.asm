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
	PADTO 9400h

	TRAILER
