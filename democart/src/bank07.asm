; Bank 7, slot 2: an arithmetic workout over many instruction families; results in C200-C2FF.
BANKNUM	equ 7
BASE	equ 8000h
	include "common.inc"

OPS	equ 9000h

	org 8000h
	jp math_work		; 8000

math_work:
	ld ix,work
	ld iy,work + 128
	ld a,(frame_lo)
	ld l,a
	ld h,HIGH OPS
	ld e,(hl)
	inc l
	ld d,(hl)
	ld a,(pad2_now)
	xor d
	ld d,a
	; 8 x 8 multiply: HL = E x D
	ld hl,0
	ld a,d
	ld d,0
	ld b,8
mw_mul:
	add hl,hl
	rla
	jr nc,mw_mul_skip
	add hl,de
mw_mul_skip:
	djnz mw_mul
	ld (ix+0),l
	ld (ix+1),h
	; 16-bit add and subtract with carry
	ex de,hl
	ld hl,(work + 4)
	ld a,e
	rra			; carry = bit 0 of the product
	adc hl,de
	ld (work + 4),hl
	ld bc,0777h
	sbc hl,bc
	ld (work + 6),hl
	push af
	pop bc
	ld (ix+8),c
	; decimal adjust and negate
	ld a,(ix+0)
	add a,(ix+1)
	daa
	ld (ix+9),a
	sub 39h
	daa
	ld (ix+10),a
	neg
	ld (ix+11),a
	; nibble rotates through memory
	ld hl,work + 12
	ld a,(frame_lo)
	rld
	ld (ix+13),a
	rrd
	rrd
	ld (ix+14),a
	; logic and 8-bit arithmetic
	ld a,(ix+0)
	rlca
	rla
	rrca
	rra
	ld b,a
	sla b
	sra b
	srl b
	rr b
	rlc b
	rrc b
	sll b			; undocumented: shift left, bit 0 set
	ld (ix+31),b
	cpl
	and b
	or 11h
	xor (ix+1)
	cp (ix+0)
	adc a,(iy-8)
	sbc a,5
	ld (ix+15),a
	; block moves and searches
	ld a,(frame_lo)
	and 0F0h
	ld l,a
	ld h,HIGH OPS
	ld de,work + 32
	ld bc,16
	ldir
	ld hl,work + 47
	ld de,work + 63
	ld bc,8
	lddr
	ld hl,work + 32
	ld bc,32
	ld a,(ix+0)
	cpir
	ld (work + 16),hl
	ld (work + 18),bc
	push af
	pop de
	ld (ix+20),e
	ld hl,work + 63
	ld bc,4
	cpd
	push af
	pop de
	ld (ix+21),e
	ld hl,work + 40
	ld de,work + 44
	ldi
	ldd
	push af
	pop de
	ld (ix+25),e
	; indexed read-modify-write, negative displacement
	ld a,(ix+0)
	ld (iy-8),a
	inc (iy-8)
	rl (iy-8)
	set 3,(iy-8)
	res 0,(iy-8)
	dec (iy-7)
	; undocumented halves of the index registers
	ld a,ixh
	add a,ixl
	ld (ix+22),a
	ld b,iyl
	ld a,iyh
	sub b
	ld (ix+23),a
	; exchanges
	ld hl,(work + 4)
	push hl
	ld hl,5A5Ah
	ex (sp),hl
	pop de
	ld (work + 26),de
	ld (work + 28),hl
	exx
	ld hl,(work + 6)
	ld bc,0101h
	add hl,bc
	ld (work + 66),hl
	exx
	ex af,af'
	ld a,(ix+9)
	ex af,af'
	; port forms through C, memory through BC/DE, stack-pointer stores
	ld c,VDP_VCNT
	in d,(c)
	ld (ix+80),d
	ld c,PAD_B
	in e,(c)
	ld (ix+81),e
	ld c,IO_CTRL
	ld a,0FFh
	out (c),a
	ld bc,work + 82
	ld de,work + 83
	ld a,(ix+9)
	ld (bc),a
	ld a,(bc)
	xor 5Ah
	ld (de),a
	ld (work + 84),sp
	ld hl,(work + 84)
	ld sp,hl
	inc sp
	dec sp
	ld hl,0
	add hl,sp
	ld (work + 86),hl
	; index arithmetic and memory operands
	push iy
	inc iy
	dec iy
	add iy,iy
	ld (work + 88),iy
	pop iy
	ld a,(ix+0)
	and (ix+1)
	or (iy-8)
	xor 0C3h
	ld hl,work + 9
	sbc a,(hl)
	cp (hl)
	rlc (ix+90)
	srl (iy-7)
	ld (ix+91),a
	ld hl,work + 32
	ld bc,8
	ld a,(ix+0)
	cpi
	cpdr
	ld (work + 92),bc
	; refresh and vector registers. What R holds here depends on the whole run before (the
	; structured form steps it once per block instruction, not per pass), so the result kept
	; is the step between two reads: LD A,R's own two and LD B,A's one.
	ld a,r
	ld b,a
	ld a,r
	sub b
	and 7Fh
	ld (ix+68),a
	ld a,(frame_lo)
	ld i,a
	ld a,i
	ld (ix+69),a
	; 16-bit index arithmetic
	ld bc,(work + 4)
	push ix
	add ix,bc
	ld (work + 70),ix
	pop ix
	inc (ix+72)
	; conditional control flow
	ld a,(ix+0)
	or a
	jp pe,mw_even
	inc (ix+73)
mw_even:
	call m,mw_neg
	ld a,(ix+1)
	cp 80h
	call c,mw_low
	ret

mw_neg:
	dec (ix+74)
	ret

mw_low:
	ld a,(ix+75)
	add a,3
	ld (ix+75),a
	ret p
	xor a
	ld (ix+75),a
	ret

	PADTO 8800h
	PADTO OPS
	include "data_ops.inc"
	PADTO 9400h

	TRAILER
