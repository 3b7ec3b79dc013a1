; Master brightness: HDMA sets INIDISP to levels 0-15 in bands of 14 lines
; (band k is frame rows 14k - 1 .. 14k + 12) over mode 3's BG1, whose 32
; columns of 8 pixels show colour c = (c, 31 - c, 7c & 31), so that every
; channel value meets every level.
; VRAM (words): tiles $0000 (tile c solid colour c), map $1000.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles, tiles_end - tiles
        VRAM_LOAD $1000, map, map_end - map
        CGRAM_LOAD 0, colours, colours_end - colours
        REG     $2105, $03
        REG     $2107, $10
        REG     $210B, $00
        REG     $212C, $01
        HDMA    1, $00, $00, inidisp_table
        REG     $420C, $02
        rts

.segment "DATA1"
tiles:
        TILES_8BPP 0, 32, {ptv}
tiles_end:
map:
        MAP32 0, 0, {mxv}
map_end:
inidisp_table:
        .repeat 16, K
          .byte 14, K
        .endrepeat
        .byte   0
colours:
        COLOURS 0, 32, {piv | (31 - piv) << 5 | ((7 * piv) & 31) << 10}
colours_end:
