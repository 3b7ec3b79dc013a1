; BG mode 2: two 4-bitplane layers with offset per tile from BG3's map.
;   BG1  tile 1 (left column colour 9, then four bands of two rows, colours
;        1-4) in every map column but each fourth (3, 7, ...), palette = map
;        row & 3; moved tile by tile by the offsets
;   BG2  tile 2, a checkerboard of 4 x 4 blocks (colours 1/2), everywhere
;        behind BG1; palette 4 or 5 by pairs of map columns
; BG3's map (the offset table, BG3 scrolls 0): row 0 holds the horizontal
; offsets, row 1 the vertical ones (the mode takes row 1 when BG3's vertical
; scroll is below 8). Horizontal, column c: 4-11 move BG1 (bit 13) to
; 2c; 16-23 move BG2 (bit 14) to 4c. Vertical: every column moves BG1 to
; 3 (c & 7).
; VRAM (words): tiles $0000, maps BG1 $1000, BG2 $1400, BG3 $1800.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles, tiles_end - tiles
        VRAM_LOAD $1000, maps, maps_end - maps
        CGRAM_LOAD 0, colours, colours_end - colours
        REG     $2105, $02              ; mode 2, 8 x 8 tiles
        REG     $2107, $10
        REG     $2108, $14
        REG     $2109, $18              ; BG3 map: the offsets
        REG     $210B, $00
        REG     $212C, $03              ; BG1, BG2
        rts

.define BAND_PX +((pxv=0) * 9 + (pxv<>0) * (1 + ((pyv >> 1) & 3)))
.define CHECK_PX +(1 + (((pxv >> 2) + (pyv >> 2)) & 1))
.define MODE2_PX +((ptv=1) * BAND_PX + (ptv=2) * CHECK_PX)

.define BG1_MAP +(((mxv & 3) <> 3) * (1 | (myv & 3) << 10))
.define BG2_MAP +(2 | (4 + ((mxv >> 1) & 1)) << 10)
.define H_OFS +((mxv>=4 && mxv<12) * ((2 * mxv) | 1 << 13) + (mxv>=16 && mxv<24) * ((4 * mxv) | 1 << 14))
.define V_OFS +((3 * (mxv & 7)) | 1 << 13)
.define BG3_MAP +((myv=0) * H_OFS + (myv=1) * V_OFS)

.segment "DATA1"
tiles:
        TILES_4BPP 0, 3, {MODE2_PX}
tiles_end:
maps:
        MAP32 0, 0, {BG1_MAP}
        MAP32 0, 0, {BG2_MAP}
        MAP32 0, 0, {BG3_MAP}
maps_end:

; Palettes 0-3 (BG1): colour k of palette p is (4k + 4, 8p, 24 - 4k), colour
; 9 is (2, 2, 2); palette 4 (BG2): colour 1 (28, 28, 20), colour 2 (20, 20, 12);
; palette 5: colour 1 (20, 28, 28), colour 2 (12, 20, 20).
.define K_OF +(piv & 15)
.define P_OF +(piv >> 4)
.define BG1_COLOUR +((K_OF<>9) * ((4*K_OF + 4) | (8*P_OF) << 5 | (24 - 4*K_OF) << 10) + (K_OF=9) * (2 | 2 << 5 | 2 << 10))
colours:
        COLOURS 0, 64, {BG1_COLOUR}
        RGB     0, 0, 0
        RGB     28, 28, 20
        RGB     20, 20, 12
        .res    26, 0
        RGB     0, 0, 0
        RGB     20, 28, 28
        RGB     12, 20, 20
colours_end:
