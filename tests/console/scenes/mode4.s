; BG mode 4: BG1 with 8 bitplanes and 16 x 16 tiles, offset per tile; BG2
; with 2 bitplanes.
;   BG1  two big tiles (8 x 8 tiles 0, 1, 16, 17 and 2, 3, 18, 19) form a
;        32 x 16 sheet whose pixel (gx, gy) has colour index
;        gx | (gy >> 1) << 5, except that column 0 of each big tile and row 0
;        are clear (a grid through which BG2 shows); map entry (mx, my) is
;        the big tile 2 (mx & 1), so the screen repeats the sheet; low
;        priority
;   BG2  tile 1, stripes ((x + y) >> 1) & 3, palette 1, everywhere; high
;        priority from map row 14 on
; In mode 4 one offset row serves both directions: BG3 map row 0, column c
; holds a horizontal offset 16c when c & 2 is 0, else a vertical offset 4c
; (bit 15 set); bit 13 applies it to BG1. With 16-pixel tiles and no scroll
; only the odd columns are read (the tile at b reads column (b - 8) / 8), so
; the big tiles alternate: horizontal, vertical, horizontal, ...
; Layer order: BG1 high, BG2 high, BG1 low, BG2 low.
; VRAM (words): 8-bitplane tiles $0000, 2-bitplane tiles $4000, maps BG1
; $6000, BG2 $6400, BG3 (offsets) $6800.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles8, tiles8_end - tiles8
        VRAM_LOAD $4000, tiles2, tiles2_end - tiles2
        VRAM_LOAD $6000, maps, maps_end - maps
        CGRAM_LOAD 0, colours, colours_end - colours
        REG     $2105, $14              ; mode 4, BG1 16 x 16
        REG     $2107, $60
        REG     $2108, $64
        REG     $2109, $68
        REG     $210B, $40              ; BG1 tiles $0000, BG2 $4000
        REG     $212C, $03
        rts

.define GX +((ptv & 15) * 8 + pxv)
.define GY +((ptv >> 4) * 8 + pyv)
.define SHEET_PX +(((GX & 15) <> 0 && GY <> 0) * (GX | (GY >> 1) << 5))
.define STRIPE_PX +(((pxv + pyv) >> 1) & 3)
.define BG1_MAP +(2 * (mxv & 1))
.define BG2_MAP +(1 | 1 << 10 | (myv >= 14) << 13)
.define OFFSET +(((mxv & 2) = 0) * ((16 * mxv) | 1 << 13) + ((mxv & 2) >> 1) * ((4 * mxv) | 1 << 13 | 1 << 15))
.define BG3_MAP +((myv=0) * OFFSET)

.segment "DATA1"
tiles8:
        TILES_8BPP 0, 4, {SHEET_PX}
        .res    12 * 64, 0
        TILES_8BPP 16, 4, {SHEET_PX}
tiles8_end:
tiles2:
        TILES_2BPP 0, 2, {STRIPE_PX}
tiles2_end:
maps:
        MAP32 0, 0, {BG1_MAP}
        MAP32 0, 0, {BG2_MAP}
        MAP32 0, 0, {BG3_MAP}
maps_end:

; The colour cube of the mode 3 scene; BG2's palette 1 (colours 4-7) is part
; of it.
.define CUBE_COLOUR +(((piv & 7) * 4 + 3) | (((piv >> 3) & 7) * 4 + 3) << 5 | ((piv >> 6) * 8 + 7) << 10)
colours:
        COLOURS 0, 256, {CUBE_COLOUR}
colours_end:
