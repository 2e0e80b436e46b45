; An empty bank (FF and the trailer); BANKNUM comes from the command line (--equ BANKNUM=n).
BASE	equ 8000h
	include "common.inc"

	org 8000h
	TRAILER
