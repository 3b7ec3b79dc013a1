; BG mode 3 with overscan (SETINI bit 2: 239 lines drawn):
;   BG1  8 bitplanes: 16 tiles making a 32 x 32 block whose pixel (gx, gy)
;        has colour index gx | (gy >> 2) << 5, repeated over the screen,
;        every other block mirrored (horizontally by map columns 4-7, 12-15,
;        ..., vertically by rows 4-7, 12-15, ...); high priority from map row
;        20 on
;   BG2  4 bitplanes: tile 1 (colour 2 edge around colour 1) everywhere,
;        high priority from map column 16 on
; CGRAM is a colour cube: index i is ((i & 7) 4 + 3, ((i >> 3) & 7) 4 + 3,
; (i >> 6) 8 + 7), which the 8-bitplane tiles use directly and the
; 4-bitplane tiles as palette 0.
; Layer order: BG1 high, BG2 high, BG1 low, BG2 low.
; VRAM (words): 8-bitplane tiles $0000, 4-bitplane tiles $4000, maps BG1
; $6000, BG2 $6400.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles8, tiles8_end - tiles8
        VRAM_LOAD $4000, tiles4, tiles4_end - tiles4
        VRAM_LOAD $6000, maps, maps_end - maps
        CGRAM_LOAD 0, colours, colours_end - colours
        REG     $2105, $03              ; mode 3, 8 x 8 tiles
        REG     $2107, $60              ; BG1 map $6000
        REG     $2108, $64              ; BG2 map $6400
        REG     $210B, $40              ; BG1 tiles $0000, BG2 $4000
        REG     $2133, $04              ; overscan
        REG     $212C, $03
        rts

.define CUBE_PX +(((ptv & 3) * 8 + pxv) | ((ptv >> 2) * 2 + (pyv >> 2)) << 5)
.define EDGE_PX +(1 + (pxv=0 || pxv=7 || pyv=0 || pyv=7))
.define BG1_MAP +(((mxv & 3) + 4 * (myv & 3)) | (myv >= 20) << 13 | ((mxv >> 2) & 1) << 14 | ((myv >> 2) & 1) << 15)
.define BG2_MAP +(1 | (mxv >= 16) << 13)

.segment "DATA1"
tiles8:
        TILES_8BPP 0, 16, {CUBE_PX}
tiles8_end:
tiles4:
        TILES_4BPP 0, 2, {EDGE_PX}
tiles4_end:
maps:
        MAP32 0, 0, {BG1_MAP}
        MAP32 0, 0, {BG2_MAP}
maps_end:

.define CUBE_COLOUR +(((piv & 7) * 4 + 3) | (((piv >> 3) & 7) * 4 + 3) << 5 | ((piv >> 6) * 8 + 7) << 10)
colours:
        COLOURS 0, 256, {CUBE_COLOUR}
colours_end:
