; Analogue palette (port 0x32 bit 5): the eight bars of colours 0-7 in
; colour mode, register n set to red level n, blue level 7 - n and green
; level n / 2 through the two writes of OUT 0x54 + n.
ROW:    equ 120
        include "display.inc"

main:   ld a, 01h               ; 80 columns
        out (30h), a
        ld a, 18h               ; colour mode, graphics shown
        out (31h), a
        ld a, 0a0h              ; analogue palette
        out (32h), a
        ld c, 54h
        ld b, 0                 ; register n
pal:    ld a, b                 ; red n, blue 7 - n
        add a, a
        add a, a
        add a, a
        ld d, a
        ld a, 7
        sub b
        or d
        out (c), a
        ld a, b                 ; green n / 2
        srl a
        or 40h
        out (c), a
        inc c
        inc b
        ld a, b
        cp 8
        jr nz, pal
        call clear_planes
        ld d, 0
        ld e, 200
        call bars
        ld b, 25
        ld c, 0e8h              ; plain white
        call clear_rows
        ld ix, text_table
        call texts
        ld hl, crtc_params
        ld bc, 25 * ROW
        call crtc_start
stop:   jr stop

crtc_params:
        db 0ceh, 098h, 06fh, 058h, 053h

text_table:
        db 1, 0, 1,"R0 B7 G0  R1 B6 G0  R2 B5 G1  R3 B4 G1  R4 B3 G2  R5 B2 G2  R6 B1 G3  R7 B0 G3", 0
        db 0ffh

        ds 8000h - $, 0ffh
