; kestrel's songs: 1 the title theme, 2 the flight theme.
; 100 ticks a second. The title theme opens with A4 alone for 1.6 seconds.

.p816
.include "music.inc"

song_table_begin

; --- title: eighth = 20 ticks, bars of 160 ---
title_lead:
  .byte INST, I_LEAD
  n A4, 120
  n R, 40
  .byte LOOP
  n E5, 20
  n F5, 20
  n E5, 20
  n D5, 20
  n CS5, 40
  n D5, 20
  n CS5, 20
  n AS4, 40
  n A4, 80
  n R, 40
  n A4, 20
  n CS5, 20
  n E5, 20
  n G5, 20
  n F5, 40
  n E5, 20
  n D5, 20
  n E5, 120
  n R, 40
  n A5, 20
  n G5, 20
  n F5, 20
  n E5, 20
  n F5, 40
  n E5, 20
  n D5, 20
  n CS5, 40
  n D5, 40
  n E5, 80
  n F5, 20
  n E5, 20
  n D5, 20
  n CS5, 20
  n D5, 40
  n AS4, 40
  n A4, 120
  n R, 40
  .byte BACK

.macro bass2 root, fifth
  n root, 40
  n fifth, 40
  n root, 40
  n fifth, 40
.endmacro
title_bass:
  .byte INST, I_BASS
  n R, 160
  .byte LOOP
  bass2 A2, E3
  bass2 AS2, F3
  bass2 A2, E3
  bass2 A2, E3
  bass2 F2, C3
  bass2 A2, E3
  bass2 D2, A2
  bass2 A2, E3
  .byte BACK

.macro arp4 n1, n2, n3
  .repeat 2
    n n1, 20
    n n2, 20
    n n3, 20
    n n2, 20
  .endrepeat
.endmacro
title_arp:
  .byte INST, I_ARP
  n R, 160
  .byte LOOP
  arp4 A3, CS4, E4
  arp4 AS3, D4, F4
  arp4 A3, CS4, E4
  arp4 A3, CS4, E4
  arp4 F3, A3, C4
  arp4 A3, CS4, E4
  arp4 D4, F4, A4
  arp4 A3, CS4, E4
  .byte BACK

title_drums:
  n R, 160
  .byte LOOP
  .repeat 8
    n KICK, 40
    n HAT, 20
    n HAT, 20
    n SNARE, 40
    n HAT, 20
    n HAT, 20
  .endrepeat
  .byte BACK

; --- flight: eighth = 14 ticks, bars of 112 ---
play_lead:
  .byte INST, I_LEAD, LOOP
  n A4, 14
  n A4, 14
  n C5, 14
  n D5, 14
  n E5, 28
  n D5, 14
  n C5, 14
  n D5, 28
  n C5, 14
  n AS4, 14
  n A4, 56
  n A4, 14
  n A4, 14
  n C5, 14
  n D5, 14
  n E5, 28
  n G5, 14
  n F5, 14
  n E5, 56
  n R, 28
  n E5, 14
  n F5, 14
  n G5, 28
  n F5, 14
  n E5, 14
  n F5, 28
  n E5, 14
  n D5, 14
  n E5, 28
  n D5, 14
  n C5, 14
  n D5, 56
  n C5, 14
  n D5, 14
  n E5, 14
  n C5, 14
  n AS4, 28
  n A4, 14
  n G4, 14
  n A4, 84
  n R, 28
  .byte BACK

.macro oct8 root
  .repeat 4
    n root, 14
    n root + 12, 14
  .endrepeat
.endmacro
play_bass:
  .byte INST, I_BASS, LOOP
  oct8 A2
  oct8 D2
  oct8 A2
  oct8 A2
  oct8 F2
  oct8 C3
  oct8 AS2
  oct8 A2
  .byte BACK

.macro stab n1
  .repeat 4
    n R, 14
    n n1, 14
  .endrepeat
.endmacro
play_arp:
  .byte INST, I_PLUCK, LOOP
  stab E4
  stab F4
  stab E4
  stab E4
  stab C4
  stab E4
  stab D4
  stab CS4
  .byte BACK

play_drums:
  .byte LOOP
  .repeat 16
    n KICK, 14
    n HAT, 14
    n SNARE, 14
    n HAT, 14
  .endrepeat
  .byte BACK
