; Sprites in mode 1, sizes switched halfway down by HDMA on OBSEL:
; lines 0-111 size code 0 (8 / 16), lines 112 on code 5 (32 / 64).
;   BG1  tile 1, a grille of 6 x 6 squares (colours 1-3, palette 0) with
;        two-pixel gaps, in map rows 14-27; low priority in map columns 0-15,
;        high in 16-31
; The sprite sheet is 8 x 8 tiles (tile ty * 16 + tx); pixel (x, y) of tile
; (tx, ty): clear where x, y < 2; colour 15 on the diagonal x = y; else
; 1 + ((tx + 4 ty) & 7), plus 6 above the diagonal (x > y).
; Top band: small and large sprites plain and flipped, two overlapping
; sprites (the earlier one wins whatever the priorities), sprites cut by the
; left, right and top edges, and a row of 34 small sprites on one line
; (all drawn). Bottom band: 32 x 32 sprites of priorities 0-3 over the low
; and the high half of BG1, and two 64 x 64 sprites, one cut by the left edge.
; Mode 1 order: OBJ 3 (208), BG1 high (192), BG2 high, OBJ 2 (160), BG1 low
; (144), BG2 low, OBJ 1 (112), BG3 high, OBJ 0 (64), BG3 low.
; VRAM (words): BG1 tiles $0000, BG1 map $1000, sprite tiles $4000.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles, tiles_end - tiles
        VRAM_LOAD $1000, map, map_end - map
        VRAM_LOAD $4000, sprite_tiles, sprite_tiles_end - sprite_tiles
        CGRAM_LOAD 0, colours, colours_end - colours
        CGRAM_LOAD 128, sprite_colours, sprite_colours_end - sprite_colours
        OAM_LOAD oam
        REG     $2101, $02              ; sizes 8 / 16, tiles from $4000
        REG     $2105, $01
        REG     $2107, $10
        REG     $210B, $00
        REG     $212C, $11              ; BG1, OBJ
        HDMA    1, $00, $01, obsel_table
        REG     $420C, $02
        rts

.define GRILLE_PX +((pxv < 6 && pyv < 6) * (1 + ((pxv + pyv) >> 2)))
.define TX +(ptv & 15)
.define TY +(ptv >> 4)
.define SHEET_PX +((pxv >= 2 || pyv >= 2) * ((pxv = pyv) * 15 + (pxv <> pyv) * (1 + ((TX + 4 * TY) & 7) + 6 * (pxv > pyv))))

.segment "DATA1"
tiles:
        TILES_4BPP 0, 2, {(ptv = 1) * GRILLE_PX}
tiles_end:
sprite_tiles:
        .repeat 8, ROW
          TILES_4BPP 16 * ROW, 8, {SHEET_PX}
          .res  8 * 32, 0
        .endrepeat
sprite_tiles_end:
map:
        MAP32 0, 0, {(myv >= 14 && myv < 28) * (1 | (mxv >= 16) << 13)}
map_end:

obsel_table:
        .byte   112, $02                ; lines 0-111: 8 / 16
        .byte   1, $A2                  ; from line 112: 32 / 64
        .byte   0

; attribute: vflip $80, hflip $40, priority << 4, palette << 1
oam:
        OAM_BEGIN
        OBJ     16, 16, 0, $30, 0       ; 0: 8 x 8, palette 0
        OBJ     32, 16, 0, $32, 1       ; 1: 16 x 16, palette 1
        OBJ     56, 16, 0, $72, 1       ; 2: ... flipped horizontally
        OBJ     80, 16, 0, $B2, 1       ; 3: ... vertically
        OBJ     104, 16, 0, $F2, 1      ; 4: ... both
        OBJ     128, 16, 0, $74, 0      ; 5: 8 x 8 flipped horizontally, palette 2
        OBJ     140, 16, 0, $B4, 0      ; 6: ... vertically
        OBJ     160, 20, 0, $06, 1      ; 7: priority 0, palette 3, over ...
        OBJ     168, 28, 0, $38, 1      ; 8: ... priority 3, palette 4
        OBJ     -8, 40, 0, $3A, 1       ; 9: cut by the left edge, palette 5
        OBJ     248, 40, 0, $3A, 1      ; 10: cut by the right edge
        OBJ     200, -8, 0, $3C, 1      ; 11: cut by the top, palette 6
        .repeat 34, I                   ; 12-45: 34 on one line
          OBJ   2 + 7 * I, 72, I & 7, $30 | (I & 7) << 1, 0
        .endrepeat
        OBJ     8, 120, 2, $0A, 0       ; 46: 32 x 32, priority 0, palette 5
        OBJ     48, 120, 2, $1A, 0      ; 47: priority 1
        OBJ     88, 120, 2, $2A, 0      ; 48: priority 2
        OBJ     128, 120, 2, $3A, 0     ; 49: priority 3, over BG1 high
        OBJ     168, 120, 2, $2A, 0     ; 50: priority 2, under BG1 high
        OBJ     190, 158, 0, $3E, 1     ; 51: 64 x 64, palette 7
        OBJ     -40, 160, 0, $28, 1     ; 52: 64 x 64 cut by the left edge, palette 4
        OAM_END

; BG: backdrop (2, 4, 8); palette 0 greys 1 (10, 10, 10), 2 (14, 14, 14),
; 3 (18, 18, 18).
colours:
        RGB     2, 4, 8
        RGB     10, 10, 10
        RGB     14, 14, 14
        RGB     18, 18, 18
colours_end:

; Sprite palette p, colour k (1-14): level 8 + k in the palette's channels
; (0 red, 1 green, 2 blue, 3 yellow, 4 magenta, 5 cyan, 6 grey, 7 orange:
; red and half green); colour 15 (31, 31, 31).
.define P_OF +(piv >> 4)
.define K_OF +(piv & 15)
.define LVL +(8 + K_OF)
.define HAS_R +(P_OF = 0 || P_OF = 3 || P_OF = 4 || P_OF = 6 || P_OF = 7)
.define HAS_G +(P_OF = 1 || P_OF = 3 || P_OF = 5 || P_OF = 6 || P_OF = 7)
.define HAS_B +(P_OF = 2 || P_OF = 4 || P_OF = 5 || P_OF = 6)
.define SPRITE_COLOUR +((K_OF = 15) * $7FFF + (K_OF < 15) * ((HAS_R * LVL) | ((HAS_G * LVL) >> (P_OF = 7)) << 5 | (HAS_B * LVL) << 10))
sprite_colours:
        COLOURS 0, 128, {SPRITE_COLOUR}
sprite_colours_end:
