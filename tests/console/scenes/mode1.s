; BG mode 1 with BG3 priority (BGMODE bit 3) and 16 x 16 tiles on BG2:
;   BG1  4 bitplanes, 8 x 8: diagonal ramps (x + y + tile) & 15 in map rows
;        2-13; palettes 2-4, horizontal flip in every other group of four
;        columns, high priority from map column 16 on
;   BG2  4 bitplanes, 16 x 16: one big tile (quarters 16, 17, 32, 33: colours
;        1-4, the main diagonal 8, the other diagonal clear) everywhere;
;        palettes 5-7, flips alternating every two map columns and rows, high
;        priority from map row 5 on
;   BG3  2 bitplanes: a checkerboard (palette 1, low priority) behind
;        everything, and a box (palette 0, high priority) in map rows 20-25,
;        columns 4-27, in front of everything
; Layer order of the mode with BG3 priority: BG3 high, BG1 high, BG2 high,
; BG1 low, BG2 low, BG3 low (sprites are not used here).
; VRAM (words): 4-bitplane tiles $0000, 2-bitplane tiles $2000, maps BG1
; $1000, BG2 $1400, BG3 $1800. Scrolls: BG1 H 16; BG2 H 8, V 4.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles4, tiles4_end - tiles4
        VRAM_LOAD $2000, tiles2, tiles2_end - tiles2
        VRAM_LOAD $1000, maps, maps_end - maps
        CGRAM_LOAD 0, colours, colours_end - colours
        REG     $2105, $29              ; mode 1, BG3 priority, BG2 16 x 16
        REG     $2107, $10
        REG     $2108, $14
        REG     $2109, $18
        REG     $210B, $00              ; BG1 and BG2 tiles from $0000
        REG     $210C, $02              ; BG3 tiles from $2000
        REG2    $210D, 16               ; BG1 H
        REG2    $210F, 8                ; BG2 H
        REG2    $2110, 4                ; BG2 V
        REG     $212C, $07              ; BG1-BG3 on the main screen
        rts

; 4 bitplanes: tiles 1-4 ramps; 16, 17, 32, 33 the quarters of BG2's big tile.
.define QUARTER +((ptv=17) + 2*(ptv=32) + 3*(ptv=33))
.define BIG_PX +((pxv=pyv) * 8 + (pxv<>pyv && pxv+pyv<>7) * (QUARTER + 1))
.define MODE1_PX4 +((ptv>=1 && ptv<=4) * ((pxv + pyv + ptv) & 15) + (ptv=16 || ptv=17 || ptv=32 || ptv=33) * BIG_PX)
; 2 bitplanes: 1 checkerboard of 2 x 2 blocks (1/2), 2 box edge (3 around 1),
; 3 cross (2 on row 3 and column 3, clear elsewhere).
.define EDGE_PX +((pxv=0 || pxv=7 || pyv=0 || pyv=7) * 2 + 1)
.define MODE1_PX2 +((ptv=1) * (1 + (((pxv >> 1) + (pyv >> 1)) & 1)) + (ptv=2) * EDGE_PX + (ptv=3) * ((pxv=3 || pyv=3) * 2))

.define BG1_MAP +((myv>=2 && myv<14) * ((1 + ((mxv + myv) & 3)) | (2 + (mxv & 1) + (myv & 1)) << 10 | (mxv >= 16) << 13 | ((mxv >> 2) & 1) << 14))
.define BG2_MAP +(16 | (5 + (mxv & 1) + (myv & 1)) << 10 | (myv >= 5) << 13 | ((mxv >> 1) & 1) << 14 | ((myv >> 1) & 1) << 15)
.define IN_BOX +(mxv>=4 && mxv<28 && myv>=20 && myv<26)
.define ON_EDGE +(mxv=4 || mxv=27 || myv=20 || myv=25)
.define BG3_MAP +(IN_BOX * ((2 + (ON_EDGE=0)) | 1 << 13) + (IN_BOX=0) * (1 | 1 << 10))

.segment "DATA1"
tiles4:
        TILES_4BPP 0, 34, {MODE1_PX4}
tiles4_end:
tiles2:
        TILES_2BPP 0, 4, {MODE1_PX2}
tiles2_end:
maps:
        MAP32 0, 0, {BG1_MAP}
        MAP32 0, 0, {BG2_MAP}
        MAP32 0, 0, {BG3_MAP}
maps_end:

; 0 backdrop; 1-3 BG3 palette 0 (the box), 5-7 BG3 palette 1 (checkerboard);
; 32-79 BG1 palettes 2-4: colour k of palette p is (2k, 10(p - 2), 31 - 2k);
; 80-127 BG2 palettes 5-7: (3k, 10 + 7(p - 5), 5k), channels taken & 31.
.define K_OF +(piv & 15)
.define P_OF +(piv >> 4)
.define MODE1_COLOUR +((piv<80) * ((2*K_OF) | (10*(P_OF-2)) << 5 | (31 - 2*K_OF) << 10) + (piv>=80) * (((3*K_OF) & 31) | (10 + 7*(P_OF-5)) << 5 | ((5*K_OF) & 31) << 10))
colours:
        RGB     0, 0, 8
        RGB     31, 31, 31
        RGB     31, 31, 0
        RGB     31, 12, 0
        RGB     0, 0, 0
        RGB     6, 6, 6
        RGB     10, 10, 10
        RGB     14, 14, 14
        .res    48, 0                   ; 8-31 unused
        COLOURS 32, 96, {MODE1_COLOUR}
colours_end:
