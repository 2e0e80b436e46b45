; Bank 9: the name table only, read through slot 0 (0400-0AFF) at start-up; no code.
BANKNUM	equ 9
BASE	equ 8000h
	include "common.inc"

	org 8000h
	PADTO 8400h
	include "data_map.inc"
	PADTO 8B00h
	TRAILER
