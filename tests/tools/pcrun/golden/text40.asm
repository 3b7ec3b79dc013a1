; 40 x 20 text in colour mode: rows of 20 lines, characters in every second
; column of 80, colour attributes (the eight colours, reverse, blink,
; underline, upper line, secret, semigraphics) and a steady reverse cursor
; at row 16, column 24.
ROW:    equ 120                 ; 80 characters, 20 attribute pairs
        include "display.inc"

main:   xor a                   ; 40 columns
        out (30h), a
        ld a, 10h               ; colour mode, graphics off
        out (31h), a
        ld b, 20
        ld c, 0e8h              ; plain white
        call clear_rows
        ld ix, text_table
        call texts
        ld ix, pair_table
        call pairs
        ld hl, crtc_params
        ld bc, 20 * ROW
        call crtc_start
        ld a, 16
        ld e, 24
        call cursor
stop:   jr stop

; 80 characters, 20 rows (blink every 64 frames), 20 lines a row with the
; steady reverse cursor, 3 retrace rows, colour attributes with 20 pairs.
crtc_params:
        db 04eh, 053h, 053h, 058h, 053h

text_table:
        db 0, 0, 2,"40 X 20 TEXT", 0
        db 2, 0, 2,"BLACK    BLUE     RED      MAGENTA", 0
        db 3, 0, 2,"GREEN    CYAN     YELLOW   WHITE", 0
        db 5, 0, 2,"NORMAL   REVERSE  NORMAL", 0
        db 7, 0, 2,"STEADY   BLINKING STEADY", 0
        db 9, 0, 2,"PLAIN    UNDER    UPPER    PLAIN", 0
        db 11, 0, 2,"SHOWN    SECRET   SHOWN", 0
        db 13, 0, 2,"SEMI", 0
        db 13, 18, 2, 0ffh, 11h, 22h, 44h, 88h, 0f0h, 0fh, 0aah, 0
        db 16, 0, 2,"CURSOR:", 0
        db 18, 0, 2,"ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", 0
        db 0ffh

pair_table:
        db 2, 0, 08h, 18, 28h, 36, 48h, 54, 68h, 72, 0e8h, 0ffh
        db 3, 0, 88h, 18, 0a8h, 36, 0c8h, 54, 0e8h, 0ffh
        db 5, 18, 04h, 36, 00h, 0ffh
        db 7, 18, 02h, 36, 00h, 0ffh
        db 9, 18, 20h, 36, 10h, 54, 00h, 0ffh
        db 11, 18, 01h, 36, 00h, 0ffh
        db 13, 18, 0b8h, 26, 0f8h, 34, 0e8h, 0ffh
        db 0ffh

        ds 8000h - $, 0ffh
