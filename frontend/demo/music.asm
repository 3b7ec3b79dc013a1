; STARFALL music: the tunes, the FM voices, the pitch tables and the
; sound effects. Lengths are in ticks of timer B (200: about 16 ms).

; Notes: octave x 12 + semitone.
C1:    equ 12
Cs1:   equ 13
D1:    equ 14
Ds1:   equ 15
E1:    equ 16
F1:    equ 17
Fs1:   equ 18
G1:    equ 19
Gs1:   equ 20
A1:    equ 21
As1:   equ 22
B1:    equ 23
C2:    equ 24
Cs2:   equ 25
D2:    equ 26
Ds2:   equ 27
E2:    equ 28
F2:    equ 29
Fs2:   equ 30
G2:    equ 31
Gs2:   equ 32
A2:    equ 33
As2:   equ 34
B2:    equ 35
C3:    equ 36
Cs3:   equ 37
D3:    equ 38
Ds3:   equ 39
E3:    equ 40
F3:    equ 41
Fs3:   equ 42
G3:    equ 43
Gs3:   equ 44
A3:    equ 45
As3:   equ 46
B3:    equ 47
C4:    equ 48
Cs4:   equ 49
D4:    equ 50
Ds4:   equ 51
E4:    equ 52
F4:    equ 53
Fs4:   equ 54
G4:    equ 55
Gs4:   equ 56
A4:    equ 57
As4:   equ 58
B4:    equ 59
C5:    equ 60
Cs5:   equ 61
D5:    equ 62
Ds5:   equ 63
E5:    equ 64
F5:    equ 65
Fs5:   equ 66
G5:    equ 67
Gs5:   equ 68
A5:    equ 69
As5:   equ 70
B5:    equ 71
C6:    equ 72
Cs6:   equ 73
D6:    equ 74
Ds6:   equ 75
E6:    equ 76
F6:    equ 77
Fs6:   equ 78
G6:    equ 79
Gs6:   equ 80
A6:    equ 81
As6:   equ 82
B6:    equ 83
C7:    equ 84
Cs7:   equ 85
D7:    equ 86
Ds7:   equ 87
E7:    equ 88
F7:    equ 89
Fs7:   equ 90
G7:    equ 91
Gs7:   equ 92
A7:    equ 93
As7:   equ 94
B7:    equ 95
QN:     equ 16                          ; quarter
EN:     equ 8                           ; eighth
HN:     equ 32
DHN:    equ 48
WN:     equ 64

V_LEAD: equ 0
V_BASS: equ 1

; The title tune: the lead alone for a bar, the SSG arpeggio alone for a
; bar, then the whole band in a loop of eight bars (C G Am G F C G C).
title_tune:
        db 200
        dw tt_lead, tt_bass, 0, tt_arpeggio, 0
        db V_LEAD, V_BASS, V_LEAD
; In play: the loop alone, a little faster.
game_tune:
        db 208
        dw loop_lead, loop_bass, 0, loop_arpeggio, 0
        db V_LEAD, V_BASS, V_LEAD
over_tune:
        db 200
        dw over_lead, over_bass, 0, 0, 0
        db V_LEAD, V_BASS, V_LEAD

tt_lead:
        db C5, QN, E5, QN, G5, QN, C6, QN
        db REST, WN
loop_lead:
        db MARK
        db E5, QN, G5, EN, A5, EN, G5, QN, E5, QN
        db D5, QN, E5, EN, D5, EN, B4, HN
        db E5, QN, G5, EN, A5, EN, C6, QN, A5, QN
        db G5, DHN, REST, QN
        db A5, QN, C6, EN, A5, EN, G5, QN, F5, QN
        db E5, QN, D5, EN, C5, EN, E5, HN
        db D5, QN, E5, EN, F5, EN, G5, QN, B4, QN
        db C5, DHN, REST, QN
        db LOOP

tt_bass:
        db REST, WN, REST, WN
loop_bass:
        db MARK
        db C3, QN, G2, QN, C3, QN, G2, QN
        db G2, QN, D3, QN, G2, QN, D3, QN
        db A2, QN, E3, QN, A2, QN, E3, QN
        db G2, QN, D3, QN, G2, QN, D3, QN
        db F2, QN, C3, QN, F2, QN, C3, QN
        db C3, QN, G2, QN, C3, QN, G2, QN
        db G2, QN, D3, QN, G2, QN, D3, QN
        db C3, QN, G2, QN, C3, HN
        db LOOP

tt_arpeggio:
        db VOL, 12, REST, WN
        db G4, EN, B4, EN, D5, EN, G5, EN, D5, EN, B4, EN, G4, QN
loop_arpeggio:
        db VOL, 9, MARK
        db C5, EN, E5, EN, G5, EN, E5, EN, C5, EN, E5, EN, G5, EN, E5, EN
        db B4, EN, D5, EN, G5, EN, D5, EN, B4, EN, D5, EN, G5, EN, D5, EN
        db A4, EN, C5, EN, E5, EN, C5, EN, A4, EN, C5, EN, E5, EN, C5, EN
        db B4, EN, D5, EN, G5, EN, D5, EN, B4, EN, D5, EN, G5, EN, D5, EN
        db A4, EN, C5, EN, F5, EN, C5, EN, A4, EN, C5, EN, F5, EN, C5, EN
        db C5, EN, E5, EN, G5, EN, E5, EN, C5, EN, E5, EN, G5, EN, E5, EN
        db B4, EN, D5, EN, G5, EN, D5, EN, B4, EN, D5, EN, G5, EN, D5, EN
        db C5, EN, E5, EN, G5, EN, E5, EN, C5, HN
        db LOOP

over_lead:
        db G5, EN, E5, EN, C5, EN, G4, EN, C5, HN, FIN
over_bass:
        db C3, QN, G2, QN, C2, HN, FIN

; FM voices, 25 bytes: DT/MUL, TL, KS/AR, AM/DR, SR, SL/RR for operators
; 1, 3, 2, 4 each, then feedback and algorithm.
fm_voices:
        ; V_LEAD: algorithm 4, two modulator-carrier pairs, the upper one an octave up
        db 01h, 02h, 01h, 01h
        db 1Ch, 2Ah, 14h, 14h
        db 1Fh, 1Fh, 1Fh, 1Fh
        db 06h, 08h, 04h, 04h
        db 02h, 02h, 01h, 01h
        db 26h, 26h, 17h, 17h
        db 2Ch
        ; V_BASS: algorithm 4, plucked
        db 01h, 01h, 01h, 01h
        db 18h, 24h, 0Ch, 10h
        db 5Fh, 5Fh, 5Fh, 5Fh
        db 0Ah, 0Ah, 08h, 08h
        db 03h, 03h, 03h, 03h
        db 46h, 46h, 37h, 37h
        db 34h

; F-numbers of C to B in block 4 (the chip at 7.9872 MHz, 55467 samples a
; second): f x 2^20 / (55467 x 8). Other octaves take the same number in
; another block.
fm_fnumbers:
        dw 618, 655, 694, 735, 779, 825, 874, 926, 981, 1040, 1102, 1167
; SSG tone periods of C1 to B1: 124800 / f; an octave up halves them.
ssg_periods:
        dw 3816, 3602, 3400, 3209, 3029, 2859, 2698, 2547, 2404, 2269, 2142, 2022

; Effects on SSG C, one step a tick: kind (1 tone, 2 noise, 0 end), the
; period (16 bits; noise: 0-31), the volume.
sfx_table:
        dw sfx_catch, sfx_crash
sfx_catch:                              ; C6 E6 G6 C7, rising
        db 1
        dw 119
        db 13
        db 1
        dw 119
        db 13
        db 1
        dw 94
        db 13
        db 1
        dw 94
        db 12
        db 1
        dw 79
        db 12
        db 1
        dw 79
        db 11
        db 1
        dw 60
        db 11
        db 1
        dw 60
        db 10
        db 1
        dw 60
        db 8
        db 0
sfx_crash:                              ; noise, falling in pitch and volume
        db 2
        dw 6
        db 15
        db 2
        dw 8
        db 14
        db 2
        dw 10
        db 13
        db 2
        dw 12
        db 12
        db 2
        dw 14
        db 11
        db 2
        dw 16
        db 10
        db 2
        dw 18
        db 9
        db 2
        dw 20
        db 8
        db 2
        dw 22
        db 7
        db 2
        dw 24
        db 6
        db 2
        dw 26
        db 5
        db 2
        dw 28
        db 4
        db 2
        dw 30
        db 3
        db 2
        dw 31
        db 2
        db 2
        dw 31
        db 1
        db 2
        dw 31
        db 1
        db 0
