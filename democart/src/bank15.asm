; Bank 15, slot 2: reads every bank's trailer through slot 1. BFFC-BFFF: the CRC patch.
BANKNUM	equ 15
BASE	equ 8000h
	include "common.inc"

	org 8000h
	jp sig_check_slot1	; 8000

sig_check_slot1:
	ld de,0
	ld b,0
sc1_bank:
	ld a,b
	ld (MAP_SLOT1),a
	ld hl,7FF0h
	ld c,12
sc1_byte:
	ld a,(hl)
	add a,e
	ld e,a
	ld a,d
	adc a,0
	ld d,a
	inc hl
	dec c
	jr nz,sc1_byte
	inc b
	ld a,b
	cp 16
	jr nz,sc1_bank
	ld a,1
	ld (MAP_SLOT1),a
	ld (sig_sum1),de
	ret

	PADTO 8400h
	TRAILER
