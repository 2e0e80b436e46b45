; Bank 10, slot 2: a loop whose instructions straddle the 8400 window boundary.
BANKNUM	equ 10
BASE	equ 8000h
	include "common.inc"

	org 8000h
	jp b10_work		; 8000

	PADTO 83F4h
; Adds ten readings of the vertical counter, each plus its loop index, into b10_acc.
b10_work:
	ld b,10			; 83F4
	ld de,0			; 83F6
b10_loop:
	in a,(VDP_VCNT)		; 83F9
	add a,b			; 83FB
	ld e,a			; 83FC
	inc d			; 83FD
	if $ != 83FEh
	.error the boundary instruction moved
	endif
	ld hl,(b10_acc)		; 83FE-8400: starts in window 32, ends in window 33
	add hl,de
	ld (b10_acc),hl
	djnz b10_loop		; back across the boundary
	ret

	PADTO 8800h
	TRAILER
