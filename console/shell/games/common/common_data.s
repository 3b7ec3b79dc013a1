; Art and sound data both games share: the generated font, sine table and
; waveforms, and the sound effects.

.p816
.include "spc700.inc"

.export font_2bpp, font_2bpp_end, sine_table
.export brr_square, brr_triangle, brr_pulse, brr_sine, pitch_top
.export sfx_table

.include "common_art.inc"

; Sound effects: slot (0 tones on voice 6, 1 noise on voice 7), instrument,
; then note (noise rate on slot 1) and ticks pairs, 0 ends.
.segment "SPCDATA"
sfx_table:
  .word sfx_gem, sfx_shot, sfx_explode, sfx_hurt, sfx_start, sfx_pause
  .word sfx_blip, sfx_whoosh, sfx_over
sfx_gem:     .byte 0, 5, 76, 3, 83, 8, 0
sfx_shot:    .byte 0, 6, 84, 2, 79, 2, 72, 3, 0
sfx_explode: .byte 1, 11, $1C, 4, $18, 6, $12, 10, 0
sfx_hurt:    .byte 1, 11, $10, 8, $0C, 14, 0
sfx_start:   .byte 0, 7, 60, 5, 64, 5, 67, 5, 72, 12, 0
sfx_pause:   .byte 0, 5, 69, 4, 64, 8, 0
sfx_blip:    .byte 0, 5, 72, 3, 0
sfx_whoosh:  .byte 1, 11, $1E, 3, $1C, 3, $1A, 6, 0
sfx_over:    .byte 0, 7, 67, 12, 64, 12, 60, 24, 0
