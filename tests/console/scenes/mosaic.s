; Mosaic on BG1 (mode 1): HDMA sets the size to 1-16 in bands of 14 lines
; (band k is frame rows 14k - 1 .. 14k + 12, size k + 1; size 1 is off). BG1
; is scrolled 5 columns; the blocks start at screen columns that are multiples
; of the size, take the map entry of their first column and sample column
; (size floor((5 + x0) / size)) & 7 of the scrolled line quantised to the
; size.
;   tiles 0, 1: pixel (x, y) has colour 1 + ((x + 2y) & 7), plus 7 in tile 1;
;   map entry (mx, my): tile (mx + my) & 1, palette (mx >> 2) & 7.
; Palette p colour k: (2k, 4p, 31 - 2k).

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles, tiles_end - tiles
        VRAM_LOAD $1000, map, map_end - map
        CGRAM_LOAD 0, colours, colours_end - colours
        REG     $2105, $01
        REG     $2107, $10
        REG     $210B, $00
        REG2    $210D, 5
        REG     $212C, $01
        HDMA    1, $00, $06, mosaic_table
        REG     $420C, $02
        rts

.segment "DATA1"
tiles:
        TILES_4BPP 0, 2, {1 + ((pxv + 2 * pyv) & 7) + 7 * ptv}
tiles_end:
map:
        MAP32 0, 0, {((mxv + myv) & 1) | ((mxv >> 2) & 7) << 10}
map_end:
mosaic_table:
        .repeat 16, K
          .byte 14, K << 4 | 1
        .endrepeat
        .byte   0
colours:
        COLOURS 0, 128, {(2 * (piv & 15)) | (4 * (piv >> 4)) << 5 | (31 - 2 * (piv & 15)) << 10}
colours_end:
