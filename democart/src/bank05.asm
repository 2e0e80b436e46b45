; Bank 5, slot 2: the palette (colour cycling, paused greys, restore).
BANKNUM	equ 5
BASE	equ 8000h
	include "common.inc"

CYCLE	equ 9000h

	org 8000h
	jp pal_update		; 8000
	jp pal_paused		; 8003
	jp pal_restore		; 8006

; Background colours 12 and 13 (the water) take the next two of eight colours.
pal_update:
	ld a,(pal_phase)
	inc a
	and 7
	ld (pal_phase),a
	ld hl,CRAM_WRITE + 12
	rst 08h
	ld a,(pal_phase)
	ld e,a
	ld d,0
	ld hl,CYCLE
	add hl,de
	ld a,(hl)
	out (VDP_DATA),a
	inc hl
	ld a,(hl)
	out (VDP_DATA),a
	ret

pal_paused:
	ld hl,CRAM_WRITE
	rst 08h
	ld hl,GREY_PALETTE	; bank 0 data, read through slot 0
	ld bc,16 * 256 + VDP_DATA
	otir
	ret

pal_restore:
	ld hl,CRAM_WRITE
	rst 08h
	ld hl,PALETTE
	ld bc,32 * 256 + VDP_DATA
	otir
	ret

	PADTO 8800h
	PADTO CYCLE
	db 34h, 38h, 3Ch, 38h, 34h, 30h, 20h, 30h, 34h
	PADTO 9400h

	TRAILER
