; BG mode 6, interlaced (SETINI bits 0 and 1): 512 columns, and each frame
; samples every other picture row: line L shows BG row 2L + field, and with
; OBJ interlace the sprites follow the same rows, so they show at half height.
;   BG1  4 bitplanes, tile pair (1, 2) everywhere: row y of the pair has
;        colour 1 + y, its last column colour 9; palette = map row & 1
;   OBJ  a 32 x 32 sprite at (40, 40) of concentric rings: colour
;        1 + max(dx, dy) / 4, dx and dy the distances from the middle
; VRAM (words): tiles $0000, map $1000, sprite tiles $4000.

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD $0000, tiles, tiles_end - tiles
        VRAM_LOAD $1000, map, map_end - map
        VRAM_LOAD $4000, sprite_tiles, sprite_tiles_end - sprite_tiles
        CGRAM_LOAD 0, colours, colours_end - colours
        OAM_LOAD oam
        REG     $2101, $62              ; 16 / 32 sprites, tiles from $4000
        REG     $2105, $06              ; mode 6, 8 x 8 tiles
        REG     $2107, $10
        REG     $210B, $00
        REG     $2133, $03              ; interlace, OBJ interlace
        REG     $212C, $11              ; BG1, OBJ
        rts

.define PAIR_X +((ptv - 1) * 8 + pxv)
.define ROWS_PX +((ptv=1 || ptv=2) * ((PAIR_X = 15) * 9 + (PAIR_X < 15) * (1 + pyv)))
.define GX +((ptv & 15) * 8 + pxv)
.define GY +((ptv >> 4) * 8 + pyv)
.define DX +((GX < 16) * (15 - GX) + (GX >= 16) * (GX - 16))
.define DY +((GY < 16) * (15 - GY) + (GY >= 16) * (GY - 16))
.define RING_PX +(1 + (((DX > DY) * DX + (DX <= DY) * DY) >> 2))

.segment "DATA1"
tiles:
        TILES_4BPP 0, 3, {ROWS_PX}
tiles_end:
sprite_tiles:
        .repeat 4, ROW
          TILES_4BPP 16 * ROW, 4, {RING_PX}
          .res  12 * 32, 0
        .endrepeat
sprite_tiles_end:
map:
        MAP32 0, 0, {1 | (myv & 1) << 10}
map_end:

oam:
        OAM_BEGIN
        OBJ     40, 40, 0, $30, 1        ; tile 0, priority 3, palette 0
        OAM_END

; Palette 0: colour k (1-8) is (31 - 3k, 3k, 8); palette 1: (8, 31 - 3k, 3k);
; colour 9 of both (31, 31, 31). Sprite palette 0: colour k (1-4) is
; (7k, 7k, 31).
.define K_OF +(piv & 15)
.define ROW_COLOUR +((K_OF = 9) * $7FFF + (K_OF < 9) * ((piv < 16) * ((31 - 3 * K_OF) | (3 * K_OF) << 5 | 8 << 10) + (piv >= 16) * (8 | (31 - 3 * K_OF) << 5 | (3 * K_OF) << 10)))
colours:
        COLOURS 0, 32, {ROW_COLOUR}
        .res    96 * 2, 0
        COLOURS 0, 16, {(7 * piv) | (7 * piv) << 5 | 31 << 10}
colours_end:
