; Bank 8: patterns only, read through slot 1 (4000-43FF) at start-up. Assembled at 8000 like
; every bank above 1; no code.
BANKNUM	equ 8
BASE	equ 8000h
	include "common.inc"

	org 8000h
	include "data_tiles.inc"
	PADTO 8400h
	TRAILER
