; Colour graphics, 640 x 200: eight bars of 80 pixels in colours 0-7 on
; GVRAM lines 0-149, below them a checkered strip of plane 0 and a
; grid of plane 2, and text in every colour over the bars (colour 7 - k over
; bar k; the last row ends plain white).
; Digital palette as the machine resets it.
ROW:    equ 120
        include "display.inc"

main:   ld a, 01h               ; 80 columns
        out (30h), a
        ld a, 18h               ; colour mode, graphics shown
        out (31h), a
        call clear_planes
        ld d, 0
        ld e, 150
        call bars
        ld ix, block_table
        call blocks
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

; Lines 160-163: 0xAA / 0x55 on plane 0; lines 180-199: every fifth line
; dotted (0x80) on plane 2, and a full line at 199.
block_table:
        db 5ch, 160, 1, 0, 80, 0aah
        db 5ch, 161, 1, 0, 80, 055h
        db 5ch, 162, 1, 0, 80, 0aah
        db 5ch, 163, 1, 0, 80, 055h
        db 5eh, 180, 1, 0, 80, 080h
        db 5eh, 185, 1, 0, 80, 080h
        db 5eh, 190, 1, 0, 80, 080h
        db 5eh, 195, 1, 0, 80, 080h
        db 5eh, 199, 1, 0, 80, 0ffh
        db 0

text_table:
        db 1, 0, 1,"COLOUR GRAPHICS 640 X 200", 0
        db 5, 0, 1,"7 ON BAR 06 ON BAR 15 ON BAR 24 ON BAR 33 ON BAR 42 ON BAR 51 ON BAR 60 ON BAR 7", 0
        db 8, 0, 1,"REVERSE TEXT OVER THE BARS ", 0
        db 0ffh

pair_table:
        db 5, 0, 0e8h, 10, 0c8h, 20, 0a8h, 30, 88h, 40, 68h, 50, 48h, 60, 28h, 70, 08h, 0ffh
        db 8, 0, 04h, 27, 00h, 28, 0e8h, 0ffh
        db 0ffh

        ds 8000h - $, 0ffh
