; BG mode 0: four 2-bitplane layers, each with its own 32-colour range of
; CGRAM, scrolled differently, with the priority bit set on parts of each so
; that the layer order of the mode shows:
;   BG4  checkerboard of solid tiles 1/2 over the whole screen; high priority
;        in map columns 16-31
;   BG3  diagonal stripes (tile 5) in map rows 6-21; low priority
;   BG2  framed squares (tile 4) in map columns 3-14 and 18-29, rows 2-25;
;        high priority from row 14 on
;   BG1  dots (tile 6) in map columns 8-23, rows 8-19; high priority from
;        column 16 on
; VRAM (words): tiles $0000, maps BG1 $1000, BG2 $1400, BG3 $1800, BG4 $1C00.
; Scrolls: BG1 H 4; BG2 V 3; BG3 H -3; BG4 none.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles, tiles_end - tiles
        VRAM_LOAD $1000, maps, maps_end - maps
        CGRAM_LOAD 0, colours, colours_end - colours
        REG     $2105, $00              ; mode 0, 8 x 8 tiles
        REG     $2107, $10              ; BG1 map $1000, one screen
        REG     $2108, $14
        REG     $2109, $18
        REG     $210A, $1C
        REG     $210B, $00              ; all tiles from $0000
        REG     $210C, $00
        REG2    $210D, 4                ; BG1 H
        REG2    $2110, 3                ; BG2 V
        REG2    $2111, $FFFD            ; BG3 H -3
        REG     $212C, $0F              ; BG1-BG4 on the main screen
        rts

; Tiles: 0 empty, 1-3 solid, 4 frame (border 3, inside 1, middle 2 x 2 in 2),
; 5 stripes ((x + y) / 2) & 3, 6 dot (2 inside a disc of radius ~3.5).
.define FRAME_PX +((pxv=0 || pxv=7 || pyv=0 || pyv=7) * 3 + (pxv>0 && pxv<7 && pyv>0 && pyv<7) * (1 + (pxv>=3 && pxv<=4 && pyv>=3 && pyv<=4)))
.define DOT_PX +(((2*pxv-7)*(2*pxv-7) + (2*pyv-7)*(2*pyv-7) < 48) * 2)
.define MODE0_PX +((ptv>=1 && ptv<=3) * ptv + (ptv=4) * FRAME_PX + (ptv=5) * (((pxv + pyv) >> 1) & 3) + (ptv=6) * DOT_PX)

.segment "DATA1"
tiles:
        TILES_2BPP 0, 7, {MODE0_PX}
tiles_end:

.define BG1_MAP +((mxv>=8 && mxv<24 && myv>=8 && myv<20) * (6 | (mxv & 7) << 10 | (mxv >= 16) << 13))
.define BG2_MAP +(((mxv>=3 && mxv<15) || (mxv>=18 && mxv<30)) && myv>=2 && myv<26) * (4 | (myv & 7) << 10 | (myv >= 14) << 13)
.define BG3_MAP +((myv>=6 && myv<22) * (5 | (mxv & 7) << 10))
.define BG4_MAP +((1 + ((mxv + myv) & 1)) | ((myv >> 2) & 7) << 10 | (mxv >= 16) << 13)

maps:
        MAP32 0, 0, {BG1_MAP}
        MAP32 0, 0, {BG2_MAP}
        MAP32 0, 0, {BG3_MAP}
        MAP32 0, 0, {BG4_MAP}
maps_end:

; CGRAM 0-127: 32 colours per BG (8 palettes of 4). Colour c of palette p:
;   BG1 (0-31)   red    (8 + 7c, 2 + 3p, 2)
;   BG2 (32-63)  green  (2, 8 + 7c, 2 + 3p)
;   BG3 (64-95)  blue   (2 + 3p, 2, 8 + 7c)
;   BG4 (96-127) grey   (6 + 4c, 6 + 4c, 6 + 2p)
; Colour 0 (the backdrop) is (4, 4, 4).
.define C_OF +(piv & 3)
.define P_OF +((piv >> 2) & 7)
.define MODE0_COLOUR +((piv=0) * (4 | 4 << 5 | 4 << 10) + (piv>0 && piv<32) * ((8 + 7*C_OF) | (2 + 3*P_OF) << 5 | 2 << 10) + (piv>=32 && piv<64) * (2 | (8 + 7*C_OF) << 5 | (2 + 3*P_OF) << 10) + (piv>=64 && piv<96) * ((2 + 3*P_OF) | 2 << 5 | (8 + 7*C_OF) << 10) + (piv>=96) * ((6 + 4*C_OF) | (6 + 4*C_OF) << 5 | (6 + 2*P_OF) << 10))
colours:
        COLOURS 0, 128, {MODE0_COLOUR}
colours_end:
