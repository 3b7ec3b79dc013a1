; merlin's songs: 1 the title theme, 2 the flight theme.
; 100 ticks a second. The title theme opens with E5 alone for 1.44 seconds.

.p816
.include "music.inc"

song_table_begin

; --- title: eighth = 24 ticks, bars of 192 ---
title_lead:
  .byte INST, I_PAD
  n E5, 144
  n R, 48
  .byte LOOP
  n B4, 48
  n E5, 48
  n FS5, 48
  n G5, 48
  n FS5, 96
  n E5, 48
  n D5, 48
  n E5, 144
  n R, 48
  n G5, 48
  n A5, 48
  n B5, 48
  n A5, 24
  n G5, 24
  n FS5, 96
  n D5, 96
  n E5, 48
  n D5, 48
  n B4, 96
  n C5, 48
  n D5, 48
  n E5, 48
  n FS5, 48
  n E5, 144
  n R, 48
  .byte BACK

.macro root5 root
  n root, 96
  n root + 7, 96
.endmacro
title_bass:
  .byte INST, I_BASS
  n R, 192
  .byte LOOP
  root5 E2
  root5 D2
  root5 E2
  root5 C2
  root5 D2
  root5 E2
  root5 A1
  root5 E2
  .byte BACK

.macro arp4 n1, n2, n3
  .repeat 2
    n n1, 24
    n n2, 24
    n n3, 24
    n n2, 24
  .endrepeat
.endmacro
title_arp:
  .byte INST, I_ARP
  n R, 192
  .byte LOOP
  arp4 E4, G4, B4
  arp4 D4, FS4, A4
  arp4 E4, G4, B4
  arp4 C4, E4, G4
  arp4 D4, FS4, A4
  arp4 E4, G4, B4
  arp4 A3, C4, E4
  arp4 E4, G4, B4
  .byte BACK

title_drums:
  n R, 192
  .byte LOOP
  .repeat 8
    n KICK, 48
    n HAT, 48
    n SNARE, 48
    n HAT, 48
  .endrepeat
  .byte BACK

; --- flight: eighth = 12 ticks, bars of 96 ---
play_lead:
  .byte INST, I_LEAD, LOOP
  n E5, 12
  n E5, 12
  n B4, 12
  n E5, 12
  n G5, 24
  n FS5, 12
  n E5, 12
  n D5, 24
  n E5, 12
  n FS5, 12
  n D5, 48
  n E5, 12
  n E5, 12
  n B4, 12
  n E5, 12
  n G5, 24
  n A5, 12
  n B5, 12
  n A5, 48
  n G5, 24
  n FS5, 24
  n G5, 24
  n FS5, 12
  n E5, 12
  n FS5, 24
  n E5, 12
  n D5, 12
  n E5, 24
  n D5, 12
  n C5, 12
  n D5, 48
  n C5, 12
  n D5, 12
  n E5, 12
  n C5, 12
  n B4, 24
  n A4, 12
  n B4, 12
  n E5, 72
  n R, 24
  .byte BACK

.macro oct8 root
  .repeat 4
    n root, 12
    n root + 12, 12
  .endrepeat
.endmacro
play_bass:
  .byte INST, I_BASS, LOOP
  oct8 E2
  oct8 D2
  oct8 E2
  oct8 A1
  oct8 C2
  oct8 D2
  oct8 C2
  oct8 B1
  .byte BACK

.macro stab n1
  .repeat 4
    n R, 12
    n n1, 12
  .endrepeat
.endmacro
play_arp:
  .byte INST, I_PLUCK, LOOP
  stab G4
  stab FS4
  stab G4
  stab E4
  stab E4
  stab FS4
  stab E4
  stab DS4
  .byte BACK

play_drums:
  .byte LOOP
  .repeat 16
    n KICK, 12
    n HAT, 12
    n SNARE, 12
    n HAT, 12
  .endrepeat
  .byte BACK
