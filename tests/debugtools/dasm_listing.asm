; Documented Z80 instructions of every family, with operands that exercise the
; number forms (single digits, hexadecimal with and without a leading 0, words),
; signed displacements and relative jumps both ways. Disassembled by the
; project and by z80dasm, the two listings must agree line by line.
        org 4000h
start:  nop
        ld bc, 1234h
        ld (bc), a
        inc bc
        inc b
        dec b
        ld b, 9
        rlca
        ex af, af'
        add hl, bc
        ld a, (bc)
        dec bc
        ld c, 10
        rrca
back:   djnz back
        ld de, 0
        ld (de), a
        rla
        jr start
        add hl, de
        ld a, (de)
        ld e, 0ffh
        rra
        jr nz, fwd
        ld hl, 0abcdh
        ld (8000h), hl
        inc hl
        inc h
        dec l
        ld h, 80h
        daa
fwd:    jr z, back
        add hl, hl
        ld hl, (8001h)
        dec hl
        cpl
        jr nc, fwd
        ld sp, 0f000h
        ld (0c000h), a
        inc sp
        inc (hl)
        dec (hl)
        ld (hl), 5ah
        scf
        jr c, $
        add hl, sp
        ld a, (0ffffh)
        ccf
        ld b, c
        ld d, (hl)
        ld (hl), e
        ld h, l
        ld a, a
        halt
        add a, b
        adc a, (hl)
        sub d
        sbc a, e
        and h
        xor l
        or (hl)
        cp a
        ret nz
        pop bc
        jp nz, 1234h
        jp start
        call nz, start
        push bc
        add a, 7
        rst 0
        ret z
        ret
        jp z, 0
        call z, 9
        call 10
        adc a, 0ah
        rst 8
        ret nc
        pop de
        jp nc, back
        out (0feh), a
        call nc, back
        push de
        sub 80h
        rst 10h
        ret c
        exx
        jp c, back
        in a, (31h)
        call c, back
        sbc a, 1
        rst 18h
        ret po
        pop hl
        jp po, fwd
        ex (sp), hl
        call po, fwd
        push hl
        and 0f0h
        rst 20h
        ret pe
        jp (hl)
        jp pe, fwd
        ex de, hl
        call pe, fwd
        xor 55h
        rst 28h
        ret p
        pop af
        jp p, fwd
        di
        call p, fwd
        push af
        or 1
        rst 30h
        ret m
        ld sp, hl
        jp m, fwd
        ei
        call m, fwd
        cp 0c8h
        rst 38h
; CB group
        rlc b
        rrc c
        rl d
        rr e
        sla h
        sra l
        srl (hl)
        bit 0, a
        bit 7, (hl)
        res 3, b
        set 5, (hl)
; ED group
        in b, (c)
        out (c), b
        sbc hl, bc
        ld (1234h), bc
        neg
        retn
        im 0
        ld i, a
        in c, (c)
        adc hl, bc
        ld bc, (5678h)
        reti
        ld r, a
        out (c), d
        sbc hl, de
        ld (0abcdh), de
        im 1
        ld a, i
        in e, (c)
        adc hl, de
        ld de, (0)
        im 2
        ld a, r
        in h, (c)
        sbc hl, hl
        rrd
        out (c), l
        adc hl, hl
        rld
        sbc hl, sp
        ld (9), sp
        in a, (c)
        out (c), a
        adc hl, sp
        ld sp, (0fffeh)
        ldi
        cpi
        ini
        outi
        ldd
        cpd
        ind
        outd
        ldir
        cpir
        inir
        otir
        lddr
        cpdr
        indr
        otdr
; index registers
        ld ix, 1000h
        ld iy, 0a0a0h
        add ix, bc
        add iy, iy
        ld (2000h), ix
        ld iy, (3000h)
        inc ix
        dec iy
        inc (ix+5)
        dec (iy-1)
        ld (ix+0), 0
        ld (iy+7fh), 0ffh
        ld b, (ix-80h)
        ld h, (iy+10)
        ld (ix+1), l
        ld (iy-2), a
        add a, (ix+3)
        adc a, (iy+4)
        sub (ix-5)
        sbc a, (iy+6)
        and (ix+7)
        xor (iy+8)
        or (ix+9)
        cp (iy+0ah)
        pop ix
        ex (sp), iy
        push ix
        jp (iy)
        ld sp, ix
        rlc (ix+1)
        rr (iy-1)
        sla (ix+20h)
        srl (iy+0)
        bit 2, (ix+2)
        res 6, (iy-6)
        set 7, (ix+7fh)
        nop
