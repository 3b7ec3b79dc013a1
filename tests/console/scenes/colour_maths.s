; Colour maths in mode 1. Main screen: BG1, seven solid bars of 32 columns
; (colours 1-7) and the backdrop from column 224; a row of 16 x 16 sprites
; in band 4, palettes 3 and 4 alternating (the same grey; only palettes 4-7
; take part in colour maths). Sub screen: BG2, a checkerboard of 16 x 16
; squares (colours 8/9) in columns 0-191, clear beyond (the fixed colour
; (6, 3, 12) fills the sub screen there). CGADSUB selects BG1, OBJ and the
; backdrop. HDMA sets CGWSEL and CGADSUB every 28 lines (band k is frame rows
; 28k - 1 .. 28k + 26):
;   band 0  add the sub screen          band 4  add the fixed colour
;   band 1  add, half                   band 5  subtract the fixed colour, half
;   band 2  subtract                    band 6  add, only inside window 1
;   band 3  subtract, half              band 7  add; clip outside window 1
; Window 1 (columns 64-191) is the colour window. Half is not applied where
; the sub screen is the fixed-colour fill; clipped columns take the sub
; screen's colour.
; VRAM (words): BG tiles $0000, maps BG1 $1000, BG2 $1400, sprite tiles $4000.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles, tiles_end - tiles
        VRAM_LOAD $1000, maps, maps_end - maps
        VRAM_LOAD $4000, sprite_tiles, sprite_tiles_end - sprite_tiles
        CGRAM_LOAD 0, colours, colours_end - colours
        CGRAM_LOAD 176, sprite_colours, sprite_colours_end - sprite_colours
        OAM_LOAD oam
        REG     $2101, $02
        REG     $2105, $01
        REG     $2107, $10
        REG     $2108, $14
        REG     $210B, $00
        REG     $2125, $20              ; colour window: window 1
        REG     $2126, 64
        REG     $2127, 191
        REG     $2132, $20 | 6          ; fixed colour (6, 3, 12)
        REG     $2132, $40 | 3
        REG     $2132, $80 | 12
        REG     $212C, $11              ; main: BG1, OBJ
        REG     $212D, $02              ; sub: BG2
        HDMA    1, $01, $30, maths_table
        REG     $420C, $02
        rts

.segment "DATA1"
tiles:
        TILES_4BPP 0, 10, {ptv}         ; tile k: solid colour k
tiles_end:
sprite_tiles:
        TILES_4BPP 0, 2, {1}
        .res    14 * 32, 0
        TILES_4BPP 16, 2, {1}
sprite_tiles_end:
maps:
        MAP32 0, 0, {(mxv < 28) * (1 + (mxv >> 2))}
        MAP32 0, 0, {(mxv < 24) * (8 + (((mxv >> 1) + (myv >> 1)) & 1))}
maps_end:

maths_table:
        .byte   28, $02, $31
        .byte   28, $02, $71
        .byte   28, $02, $B1
        .byte   28, $02, $F1
        .byte   28, $00, $31
        .byte   28, $00, $F1
        .byte   28, $12, $31
        .byte   28, $42, $31
        .byte   0

oam:
        OAM_BEGIN
        .repeat 16, I
          OBJ   16 * I, 116, 0, $36 + (I & 1) * 2, 1     ; palette 3 or 4
        .endrepeat
        OAM_END

; Backdrop (16, 16, 16); bars 1 (31, 0, 0), 2 (0, 31, 0), 3 (0, 0, 31),
; 4 (31, 31, 0), 5 (31, 0, 31), 6 (0, 31, 31), 7 (20, 20, 20); sub screen
; 8 (10, 20, 6), 9 (4, 2, 30). Sprites: palettes 3 and 4, colour 1
; (12, 12, 12).
colours:
        RGB     16, 16, 16
        RGB     31, 0, 0
        RGB     0, 31, 0
        RGB     0, 0, 31
        RGB     31, 31, 0
        RGB     31, 0, 31
        RGB     0, 31, 31
        RGB     20, 20, 20
        RGB     10, 20, 6
        RGB     4, 2, 30
colours_end:
sprite_colours:
        RGB     0, 0, 0
        RGB     12, 12, 12
        .res    14 * 2, 0
        RGB     0, 0, 0
        RGB     12, 12, 12
sprite_colours_end:
