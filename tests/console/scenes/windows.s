; Windows in mode 1. Window 1 is columns 64-160, window 2 112-208. BG1 (warm
; bands) and the sprites are masked on the main screen (TMW $11); BG2 (a
; cool checkerboard) is not, and shows wherever BG1 is hidden. HDMA changes
; BG1's window settings every 32 lines (frame rows 0-30, 31-62, ...):
;   band 0  window 1                band 4  both, AND
;   band 1  window 1 inverted       band 5  both, XOR
;   band 2  window 2                band 6  both, XNOR
;   band 3  both, OR
; A window hides the columns strictly inside its edges (an inverted one
; leaves them visible). The sprites, a row of 16 x 16 across band 2, use
; window 1.
; VRAM (words): BG tiles $0000, maps BG1 $1000, BG2 $1400, sprite tiles $4000.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles, tiles_end - tiles
        VRAM_LOAD $1000, maps, maps_end - maps
        VRAM_LOAD $4000, sprite_tiles, sprite_tiles_end - sprite_tiles
        CGRAM_LOAD 0, colours, colours_end - colours
        CGRAM_LOAD 128, sprite_colours, sprite_colours_end - sprite_colours
        OAM_LOAD oam
        REG     $2101, $02              ; 8 / 16, sprite tiles $4000
        REG     $2105, $01
        REG     $2107, $10
        REG     $2108, $14
        REG     $210B, $00
        REG     $2125, $02              ; OBJ: window 1
        REG     $2126, 64               ; window 1
        REG     $2127, 160
        REG     $2128, 112              ; window 2
        REG     $2129, 208
        REG     $212C, $13              ; BG1, BG2, OBJ
        REG     $212E, $11              ; windows on BG1 and OBJ
        HDMA    1, $00, $23, w12sel_table
        HDMA    2, $00, $2A, wbglog_table
        REG     $420C, $06
        rts

.define BANDS_PX +(1 + ((pyv >> 1) & 3))
.define CHECK_PX +(1 + (((pxv >> 2) + (pyv >> 2)) & 1))

.segment "DATA1"
tiles:
        TILES_4BPP 0, 3, {(ptv = 1) * BANDS_PX + (ptv = 2) * CHECK_PX}
tiles_end:
sprite_tiles:
        TILES_4BPP 0, 2, {1 + (pxv = 0 || pyv = 0)}
        .res    14 * 32, 0
        TILES_4BPP 16, 2, {1 + (pxv = 0 || pyv = 0)}
sprite_tiles_end:
maps:
        MAP32 0, 0, {1}
        MAP32 0, 0, {2 | 1 << 10}
maps_end:

w12sel_table:
        .byte   32, $02, 32, $03, 32, $08, 32, $0A, 32, $0A, 32, $0A, 32, $0A, 0
wbglog_table:
        .byte   32, $00, 32, $00, 32, $00, 32, $00, 32, $01, 32, $02, 32, $03, 0

oam:
        OAM_BEGIN
        .repeat 16, I
          OBJ   16 * I, 72, 0, $30, 1
        .endrepeat
        OAM_END

; Backdrop black; BG1 palette 0: (31, 8, 8), (31, 14, 8), (31, 20, 8),
; (31, 26, 8); BG2 palette 1: (8, 12, 31), (4, 6, 20); sprites (31, 31, 0)
; inside, (31, 16, 0) on the tiles' top row and left column.
colours:
        RGB     0, 0, 0
        RGB     31, 8, 8
        RGB     31, 14, 8
        RGB     31, 20, 8
        RGB     31, 26, 8
        .res    11 * 2, 0
        RGB     0, 0, 0
        RGB     8, 12, 31
        RGB     4, 6, 20
colours_end:
sprite_colours:
        RGB     0, 0, 0
        RGB     31, 31, 0
        RGB     31, 16, 0
sprite_colours_end:
