; Monochrome 640 x 400: plane 0 gives frame lines 0-199, plane 1 lines
; 200-399. Plane 0: a frame and a block; plane 1: vertical stripes and a
; frame; text over both halves. Background red (port 0x52), digital palette.
ROW:    equ 120
        include "display.inc"

main:   ld a, 01h               ; 80 columns
        out (30h), a
        ld a, 08h               ; 400-line monochrome, graphics shown
        out (31h), a
        ld a, 10h               ; background red
        out (52h), a
        call clear_planes
        ld ix, block_table
        call blocks
        ld b, 25
        ld c, 0                 ; plain
        call clear_rows
        ld ix, text_table
        call texts
        ld ix, pair_table
        call pairs
        ld hl, crtc_params
        ld bc, 25 * ROW
        call crtc_start
stop:   jr stop

; As the ROM's, with monochrome attributes (20 pairs).
crtc_params:
        db 0ceh, 098h, 06fh, 058h, 013h

block_table:
        db 5ch, 0, 1, 0, 80, 0ffh       ; plane 0: top line, sides, bottom line
        db 5ch, 1, 198, 0, 1, 080h
        db 5ch, 1, 198, 79, 1, 001h
        db 5ch, 199, 1, 0, 80, 0ffh
        db 5ch, 40, 60, 10, 20, 0ffh    ; a block, lines 40-99, x 80-239
        db 5dh, 0, 200, 40, 40, 0cch    ; plane 1: stripes on the right half
        db 5dh, 199, 1, 0, 80, 0ffh     ; and the last line
        db 0

text_table:
        db 1, 2, 1,"MONOCHROME 640 X 400", 0
        db 3, 2, 1,"PLANE 0 ABOVE, PLANE 1 BELOW", 0
        db 5, 12, 1,"TEXT ON THE BLOCK", 0
        db 16, 2, 1,"PLAIN     REVERSE   UNDERLINE", 0
        db 18, 42, 1,"TEXT ON THE STRIPES", 0
        db 0ffh

pair_table:
        db 16, 12, 04h, 22, 20h, 32, 00h, 0ffh
        db 0ffh

        ds 8000h - $, 0ffh
