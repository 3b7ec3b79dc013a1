; 80 x 25 text in colour mode with colour attributes: the eight colours,
; reverse, blink, underline, upper line, secret, semigraphics, mixes of
; them, the character set, and a blinking reverse cursor at row 18,
; column 13. Graphics stay off.
ROW:    equ 120                 ; 80 characters, 20 attribute pairs
        include "display.inc"

main:   ld a, 01h               ; 80 columns
        out (30h), a
        ld a, 10h               ; colour mode, graphics off
        out (31h), a
        ld b, 25
        ld c, 0e8h              ; plain white
        call clear_rows
        ld ix, text_table
        call texts
        ld ix, pair_table
        call pairs
        ld a, 20                ; the character set, 64 a row
        ld e, 8
        ld c, 20h
        ld b, 64
        call char_run
        ld a, 21
        ld e, 8
        ld c, 60h
        ld b, 64
        call char_run
        ld a, 22
        ld e, 8
        ld c, 0a0h
        ld b, 64
        call char_run
        ld a, 23
        ld e, 8
        ld c, 0e0h
        ld b, 32
        call char_run
        ld a, 23
        ld e, 40
        ld c, 01h
        ld b, 31
        call char_run
        ld hl, crtc_params
        ld bc, 25 * ROW
        call crtc_start
        ld a, 18
        ld e, 13
        call cursor
stop:   jr stop

; 80 characters, 25 rows (blink every 96 frames), 16 lines a row with the
; blinking reverse cursor, 3 retrace rows, colour attributes with 20 pairs.
crtc_params:
        db 0ceh, 098h, 06fh, 058h, 053h

text_table:
        db 0, 0, 1,"80 x 25 TEXT, COLOUR ATTRIBUTES", 0
        db 2, 0, 1,"BLACK     BLUE      RED       MAGENTA   GREEN     CYAN      YELLOW    WHITE", 0
        db 4, 0, 1,"NORMAL    REVERSE   NORMAL    RED       RED REVERSE    RED", 0
        db 6, 0, 1,"STEADY    BLINKING            STEADY", 0
        db 8, 0, 1,"PLAIN     UNDERLINE           PLAIN", 0
        db 10, 0, 1,"PLAIN     UPPER LINE          PLAIN", 0
        db 12, 0, 1,"SHOWN     SECRET              SHOWN", 0
        db 14, 0, 1,"SEMI:", 0
        db 14, 10, 1, 01h, 02h, 04h, 08h, 10h, 20h, 40h, 80h, 0ffh, 0fh, 0f0h, 55h, 0
        db 14, 22, 1, 0ffh, 0ffh, 0ffh, 0ffh, 33h, 0cch, 0ffh, 0ffh, 0
        db 14, 30, 1,"SEMIGRAPHICS", 0
        db 16, 0, 1,"MIXED     REV+UNDER   REV+BLINK   OVER+UNDER  GREEN REVERSE   GREEN", 0
        db 18, 0, 1,"CURSOR HERE:", 0
        db 24, 0, 1,"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 !\"#$%&'()*+,-./:;<=>?@", 0
        db 0ffh

; Each row ends plain white, so the attribute that carries into the next
; row is known.
pair_table:
        db 2, 0, 08h, 10, 28h, 20, 48h, 30, 68h, 40, 88h, 50, 0a8h, 60, 0c8h, 70, 0e8h, 0ffh
        db 4, 10, 04h, 20, 00h, 30, 48h, 40, 04h, 55, 00h, 60, 0e8h, 0ffh
        db 6, 10, 02h, 30, 00h, 0ffh
        db 8, 10, 20h, 30, 00h, 0ffh
        db 10, 10, 10h, 30, 00h, 0ffh
        db 12, 10, 01h, 30, 00h, 0ffh
        db 14, 10, 0f8h, 22, 58h, 30, 0e8h, 0ffh
        db 16, 10, 24h, 22, 06h, 34, 30h, 46, 88h, 47, 04h, 62, 00h, 70, 0e8h, 0ffh
        db 0ffh

        ds 8000h - $, 0ffh
