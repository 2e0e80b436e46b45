; Bank 6, slot 2: the pads and the player sprite.
BANKNUM	equ 6
BASE	equ 8000h
	include "common.inc"

	org 8000h
	jp player_update	; 8000

player_update:
	in a,(PAD_A)
	cpl
	ld b,a
	and 0C0h		; player 2 Up/Down live in port DC's top bits
	rlca
	rlca
	ld c,a
	in a,(PAD_B)
	cpl
	and 07h			; player 2 Left/Right/Button 1
	rlca
	rlca
	or c
	ld (pad2_now),a
	ld a,b
	and 3Fh
	ld b,a
	ld (pad_now),a
	bit 0,b			; Up
	jr z,pu_down
	ld a,(player_y)
	cp 18
	jr c,pu_down
	sub 2
	ld (player_y),a
pu_down:
	bit 1,b
	jr z,pu_left
	ld a,(player_y)
	cp 174
	jr nc,pu_left
	add a,2
	ld (player_y),a
pu_left:
	bit 2,b
	jr z,pu_right
	ld a,(player_x)
	cp 10
	jr c,pu_right
	sub 2
	ld (player_x),a
pu_right:
	bit 3,b
	jr z,pu_buttons
	ld a,(player_x)
	cp 240
	jr nc,pu_buttons
	add a,2
	ld (player_x),a
pu_buttons:
	ld a,(pad_prev)		; buttons act on the press, not while held
	cpl
	and b
	ld c,a
	ld a,b
	ld (pad_prev),a
	bit 4,c
	jr z,pu_b2
	ld a,(scroll_dir)	; Button 1 reverses the scroll
	neg
	ld (scroll_dir),a
pu_b2:
	bit 5,c
	ret z
	ld a,2			; Button 2: a noise burst from the sound driver in bank 2
	ld iy,8006h
	rst 20h
	ret

	PADTO 8800h
	TRAILER
