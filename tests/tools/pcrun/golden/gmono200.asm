; Monochrome 640 x 200 with text over graphics: plane 0 a frame around the
; picture, plane 1 a solid block, plane 2 a block that port 0x53 hides (on
; the skipped odd lines only the text shows);
; monochrome attributes (reverse, underline, upper line, secret,
; semigraphics) in the text. Background blue (port 0x52), digital palette.
ROW:    equ 120
        include "display.inc"

main:   ld a, 01h               ; 80 columns
        out (30h), a
        ld a, 09h               ; 200-line monochrome, graphics shown
        out (31h), a
        ld a, 08h               ; background blue
        out (52h), a
        ld a, 08h               ; plane 2 hidden
        out (53h), a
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

; Plane 0: lines 0 and 199 and the bytes at both ends of every line
; between. Plane 1: bytes 40-59 of lines 100-139. Plane 2: bytes 20-39 of
; lines 100-139 (hidden).
block_table:
        db 5ch, 0, 1, 0, 80, 0ffh
        db 5ch, 199, 1, 0, 80, 0ffh
        db 5ch, 1, 198, 0, 1, 080h
        db 5ch, 1, 198, 79, 1, 001h
        db 5dh, 100, 40, 40, 20, 0ffh
        db 5eh, 100, 40, 20, 20, 0ffh
        db 0

text_table:
        db 1, 2, 1,"MONOCHROME 640 X 200, TEXT OVER GRAPHICS", 0
        db 3, 2, 1,"PLAIN     REVERSE   UNDERLINE UPPER LINE SECRET    SHOWN", 0
        db 5, 2, 1,"SEMI:", 0
        db 5, 12, 1, 0ffh, 0f0h, 0fh, 33h, 0cch, 55h, 0aah, 01h, 0
        db 12, 40, 1,"TEXT ON THE BLOCK", 0
        db 13, 40, 1,"REVERSE ON THE BLOCK", 0
        db 0ffh

pair_table:
        db 3, 12, 04h, 22, 20h, 32, 10h, 43, 01h, 52, 00h, 0ffh
        db 5, 12, 80h, 20, 00h, 0ffh
        db 13, 40, 04h, 60, 00h, 0ffh
        db 0ffh

        ds 8000h - $, 0ffh
