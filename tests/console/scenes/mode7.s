; BG mode 7, rotated by 30 degrees and scaled by 1.25 about (128, 112),
; scrolled by (16, 8), wrapping (screen-over 0):
;   tiles 1-4: a white top row and left column (colour 1), inside colour
;   16t + 2y + (x >> 2); map cell (c, r) has tile 1 + (((c >> 1) + (r >> 1)) & 3),
;   copied row by row by DMA.
; Matrix: A = D = 277 (1.25 cos 30), B = 160 (1.25 sin 30), C = -160.
; CGRAM: colour 1 (31, 31, 31); 16t + v (v 0-15): tile 1 (12 + v, 2, 2),
; 2 (2, 12 + v, 2), 3 (2, 2, 12 + v), 4 (12 + v, 12 + v, 2).

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD_HI $0000, tiles, tiles_end - tiles
        MODE7_MAP map_rows, 1
        CGRAM_LOAD 0, colours, colours_end - colours
        REG     $2105, $07
        REG     $211A, $00              ; wrap, no flips
        REG2    $211B, 277              ; M7A
        REG2    $211C, 160              ; M7B
        REG2    $211D, $10000 - 160     ; M7C
        REG2    $211E, 277              ; M7D
        REG2    $211F, 128              ; M7X
        REG2    $2120, 112              ; M7Y
        REG2    $210D, 16               ; BG1 H
        REG2    $210E, 8                ; BG1 V
        REG     $212C, $01
        rts

.define M7_PX +((pxv = 0 || pyv = 0) + (pxv <> 0 && pyv <> 0) * (16 * ptv + 2 * pyv + (pxv >> 2)))

.segment "DATA1"
tiles:
        MODE7_TILES 0, 5, {(ptv <> 0) * M7_PX}
tiles_end:
map_rows:
        MODE7_ROWS 1

.define V_OF +(piv & 15)
.define T_OF +(piv >> 4)
.define M7_COLOUR +((piv = 1) * $7FFF + (piv >= 16) * ((T_OF = 1) * ((12 + V_OF) | 2 << 5 | 2 << 10) + (T_OF = 2) * (2 | (12 + V_OF) << 5 | 2 << 10) + (T_OF = 3) * (2 | 2 << 5 | (12 + V_OF) << 10) + (T_OF = 4) * ((12 + V_OF) | (12 + V_OF) << 5 | 2 << 10)))
colours:
        COLOURS 0, 80, {M7_COLOUR}
colours_end:
