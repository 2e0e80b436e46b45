; Bank 4, slot 2: the background (banner row, scrolling, water animation).
BANKNUM	equ 4
BASE	equ 8000h
	include "common.inc"

WATER_ROW	equ 20

	org 8000h
	jp bg_init		; 8000
	jp bg_update		; 8003

; Row 1 of the name table becomes a banner of the four banner patterns, sprite palette.
bg_init:
	ld hl,VRAM_WRITE + VRAM_NAME + 1 * 64
	rst 08h
	ld b,32
bi_loop:
	ld a,b
	and 3
	add a,12
	out (VDP_DATA),a
	ld a,08h		; colours from the sprite half of the palette
	out (VDP_DATA),a
	djnz bi_loop
	ret

bg_update:
	ld a,(scroll_dir)
	ld b,a
	ld a,(scroll_x)
	add a,b
	ld (scroll_x),a
	ld e,8
	rst 10h
	ld a,(frame_lo)		; vertical sway from bank 1's sine table (slot 1)
	ld l,a
	ld h,HIGH SINE_TABLE
	ld a,(hl)
	add a,40
	ld (scroll_y),a
	ld e,9
	rst 10h
	ld a,(frame_lo)
	and 3
	ret nz
	ld a,(anim_phase)	; every 4th frame the water row moves on by one pattern
	inc a
	ld (anim_phase),a
	ld c,a
	ld hl,VRAM_WRITE + VRAM_NAME + WATER_ROW * 64
	rst 08h
	ld b,32
bu_loop:
	ld a,b
	add a,c
	and 3
	add a,8
	out (VDP_DATA),a
	xor a
	out (VDP_DATA),a
	djnz bu_loop
	ret

	PADTO 8800h
	TRAILER
