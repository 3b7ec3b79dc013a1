; Digital palette: the eight bars of colours 0-7 in colour mode, palette
; register n set to digital colour 7 - n (OUT 0x54 + n), so the bars run
; from white to black. The text keeps its own colours.
ROW:    equ 120
        include "display.inc"

main:   ld a, 01h               ; 80 columns
        out (30h), a
        ld a, 18h               ; colour mode, graphics shown
        out (31h), a
        ld bc, 0854h            ; registers 0-7 <- 7-0
        ld a, 7
pal:    out (c), a
        dec a
        inc c
        djnz pal
        call clear_planes
        ld d, 0
        ld e, 200
        call bars
        ld b, 25
        ld c, 0e8h              ; plain white
        call clear_rows
        ld ix, text_table
        call texts
        ld ix, pair_table
        call pairs
        ld hl, crtc_params
        ld bc, 25 * ROW
        call crtc_start
stop:   jr stop

crtc_params:
        db 0ceh, 098h, 06fh, 058h, 053h

text_table:
        db 1, 0, 1,"REGISTER 0REGISTER 1REGISTER 2REGISTER 3REGISTER 4REGISTER 5REGISTER 6REGISTER 7", 0
        db 0ffh

pair_table:
        db 1, 0, 48h, 40, 0e8h, 0ffh
        db 0ffh

        ds 8000h - $, 0ffh
