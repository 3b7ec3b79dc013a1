; BG mode 7 as a receding floor: HDMA sets M7A and M7D for every line
; (B = C = 0), the playfield ends at its edges (screen-over 2: the backdrop
; shows beyond), and the colours are direct (CGWSEL bit 0: index BBGGGRRR).
;   tiles 1-4: a top row and left column of index $FF, inside $07, $38, $C0,
;   $3F (red, green, blue, yellow); map cell (c, r) has tile
;   1 + (((c >> 2) + (r >> 2)) & 3), copied row by row by DMA.
; Line l (0-224, HDMA's first transfer is at line 0) is at depth
; d = 8192 / (l + 16) pixels: A = 4d (the scale d / 64), D = 256d / (l + 101),
; which with BG1 V scroll 100 (y = l + 101) and centre (128, 0) puts the line
; on playfield row d, columns 128 + (x - 128) d / 64.
; The backdrop (CGRAM 0) is (12, 20, 31).

.include "scene.inc"

.segment "CODE"
scene_init:
        VRAM_LOAD_HI $0000, tiles, tiles_end - tiles
        MODE7_MAP map_rows, 2
        CGRAM_LOAD 0, colours, colours_end - colours
        REG     $2105, $07
        REG     $211A, $80              ; transparent outside the playfield
        REG2    $211C, 0                ; M7B
        REG2    $211D, 0                ; M7C
        REG2    $211F, 128              ; M7X
        REG2    $2120, 0                ; M7Y
        REG2    $210E, 100              ; BG1 V
        REG     $2130, $01              ; direct colour
        REG     $212C, $01
        HDMA    1, $02, $1B, table_a    ; M7A, written twice a line
        HDMA    2, $02, $1E, table_d    ; M7D
        REG     $420C, $06
        rts

.define FLOOR_PX +((pxv = 0 || pyv = 0) * $FF + (pxv <> 0 && pyv <> 0) * ((ptv = 1) * $07 + (ptv = 2) * $38 + (ptv = 3) * $C0 + (ptv = 4) * $3F))

.segment "DATA1"
tiles:
        MODE7_TILES 0, 5, {FLOOR_PX}
tiles_end:
map_rows:
        MODE7_ROWS 2
colours:
        RGB     12, 20, 31
colours_end:

; 225 lines in three repeat blocks of 75.
table_a:
        .repeat 3, B
          .byte $80 | 75
          .repeat 75, I
            .word 4 * (8192 / (B * 75 + I + 16))
          .endrepeat
        .endrepeat
        .byte 0
table_d:
        .repeat 3, B
          .byte $80 | 75
          .repeat 75, I
            .word (256 * (8192 / (B * 75 + I + 16))) / (B * 75 + I + 101)
          .endrepeat
        .endrepeat
        .byte 0
