; BG mode 5, 512 columns: 8 x 8 tiles are drawn 16 columns wide (tile n on
; the left, n + 1 on the right) and the horizontal scroll counts in half
; pixels; sprites are doubled.
;   BG1  4 bitplanes, palette 1, map rows 0-13: pairs (2, 3) one-column
;        stripes of colours 1/2 then 3/4, and pairs (4, 5) a clear tile with
;        a diagonal of colour 6 two columns wide per row, alternating like a
;        checkerboard; H scroll 3 (6 columns)
;   BG2  2 bitplanes, palette 0: tile pair (1, 2) a one-pixel checkerboard of
;        colours 1/2 everywhere
;   OBJ  one 16 x 16 sprite at (100, 60), palette 0: colour 1 + ((x + y) & 7)
; Layer order of modes 5 and 6: OBJ 3, BG1 high, OBJ 2, BG2 high, OBJ 1,
; BG1 low, OBJ 0, BG2 low (all low here, the sprite priority 2).
; VRAM (words): 4-bitplane tiles $0000, 2-bitplane tiles $2000, maps BG1
; $1000, BG2 $1400, sprite tiles $4000.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles4, tiles4_end - tiles4
        VRAM_LOAD $2000, tiles2, tiles2_end - tiles2
        VRAM_LOAD $1000, maps, maps_end - maps
        VRAM_LOAD $4000, sprite_tiles, sprite_tiles_end - sprite_tiles
        CGRAM_LOAD 0, colours, colours_end - colours
        OAM_LOAD oam
        REG     $2101, $02              ; 8 / 16 sprites, tiles from $4000
        REG     $2105, $05              ; mode 5, 8 x 8 tiles
        REG     $2107, $10
        REG     $2108, $14
        REG     $210B, $20              ; BG1 tiles $0000, BG2 $2000
        REG2    $210D, 3                ; BG1 H
        REG     $212C, $13              ; BG1, BG2, OBJ
        rts

; Pair pixel (gx 0-15, pyv): tile 2 + (gx >> 3) ... as the tile number says.
.define DIAG_PX +(((ptv & 1) * 8 + pxv) >> 1 = pyv) * 6
.define MODE5_PX4 +((ptv=2) * (1 + (pxv & 1)) + (ptv=3) * (3 + (pxv & 1)) + (ptv=4 || ptv=5) * DIAG_PX)
.define MODE5_PX2 +((ptv=1 || ptv=2) * (1 + ((pxv + pyv) & 1)))
.define SPRITE_PX +(1 + ((((ptv & 1) * 8 + pxv) + ((ptv >> 4) * 8 + pyv)) & 7))

.define BG1_MAP +((myv < 14) * ((2 + 2 * ((mxv + myv) & 1)) | 1 << 10))
.define BG2_MAP +1

.segment "DATA1"
tiles4:
        TILES_4BPP 0, 6, {MODE5_PX4}
tiles4_end:
tiles2:
        TILES_2BPP 0, 3, {MODE5_PX2}
tiles2_end:
sprite_tiles:
        TILES_4BPP 0, 2, {SPRITE_PX}
        .res    14 * 32, 0
        TILES_4BPP 16, 2, {SPRITE_PX}
sprite_tiles_end:
maps:
        MAP32 0, 0, {BG1_MAP}
        MAP32 0, 0, {BG2_MAP}
maps_end:

oam:
        OAM_BEGIN
        OBJ     100, 60, 0, $20, 1       ; tile 0, priority 2, palette 0
        OAM_END

; 0 backdrop; BG2 palette 0: 1 (28, 28, 28), 2 (8, 8, 8); BG1 palette 1
; (16-31): 1 (31, 0, 0), 2 (0, 31, 0), 3 (0, 0, 31), 4 (31, 31, 0),
; 6 (31, 0, 31); sprite palette 0 (128-143): colour k is (3k, 31 - 3k, 16).
colours:
        RGB     0, 0, 0
        RGB     28, 28, 28
        RGB     8, 8, 8
        .res    26, 0
        RGB     0, 0, 0
        RGB     31, 0, 0
        RGB     0, 31, 0
        RGB     0, 0, 31
        RGB     31, 31, 0
        RGB     0, 0, 0
        RGB     31, 0, 31
        .res    (128 - 23) * 2, 0
        COLOURS 0, 16, {(3 * piv) | (31 - 3 * piv) << 5 | 16 << 10}
colours_end:
