; Bank 3, slot 2: the sprites (eight on looping paths, and the player).
BANKNUM	equ 3
BASE	equ 8000h
	include "common.inc"

PATH_X	equ 9000h
PATH_Y	equ 9100h

	org 8000h
	jp spr_init		; 8000
	jp spr_update		; 8003

spr_init:
	ld a,120
	ld (player_x),a
	ld a,140
	ld (player_y),a
	ld hl,VRAM_SAT | VRAM_WRITE
	rst 08h
	ld a,0D0h		; an empty sprite table until the first update
	out (VDP_DATA),a
	ret

spr_update:
	ld a,(frame_lo)
	ld c,a			; C = time
	ld ix,spr_buf
	ld iy,spr_buf + 80h
	ld b,8
	ld e,0			; E = phase offset of this sprite
sp_loop:
	ld a,c
	add a,e
	ld l,a
	ld h,HIGH PATH_X
	ld a,(hl)
	ld (iy+0),a		; X
	ld a,c
	add a,a
	add a,e
	ld l,a
	inc h
	ld a,(hl)
	ld (ix+0),a		; Y
	ld a,b
	and 3
	add a,SPR_TILE
	ld (iy+1),a		; pattern
	inc ix
	inc iy
	inc iy
	ld a,e
	add a,32
	ld e,a
	djnz sp_loop
	ld a,(player_y)
	ld (ix+0),a
	ld (ix+1),0D0h		; end of the table
	ld a,(player_x)
	ld (iy+0),a
	ld (iy+1),SPR_TILE + 4
	ld hl,VRAM_SAT | VRAM_WRITE
	rst 08h
	ld hl,spr_buf
	ld bc,10 * 256 + VDP_DATA
	otir
	ld hl,VRAM_WRITE + VRAM_SAT + 80h
	rst 08h
	ld hl,spr_buf + 80h
	ld b,18
	otir
	ret

	PADTO 8800h
	PADTO PATH_X
	include "data_path_x.inc"
	include "data_path_y.inc"
	PADTO 9400h

	TRAILER
