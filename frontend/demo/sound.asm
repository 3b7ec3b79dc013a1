; STARFALL sound: a small driver for the YM2608 on ports 44h/45h.
;
; Timer B of the chip interrupts (level 4 of the interrupt controller)
; about sixty times a second; each interrupt is one tick of the music and
; of the sound effects. The music has five channels: FM 1-3 and SSG A-B;
; SSG C is the effects'. The main program only starts tunes and effects;
; everything else that touches the chip runs in the interrupt.
;
; A channel's data is a byte stream:
;   00h-5Fh  a note (octave x 12 + semitone), then its length in ticks
;   80h      a rest, then its length
;   0F0h     the SSG volume (0-15) for the notes after it
;   0FDh     the place LOOP goes back to
;   0FEh     LOOP
;   0FFh     the end: the channel falls silent
; A tune: timer B's value (the tempo), five channel pointers (0: unused)
; and the voices of FM 1-3.

REST:           equ 80h
VOL:            equ 0F0h
MARK:           equ 0FDh
LOOP:           equ 0FEh
FIN:            equ 0FFh

CHANNELS:       equ 5
CH_SIZE:        equ 8
CH_PTR:         equ 0                   ; 2: the next event
CH_LOOP:        equ 2                   ; 2: where LOOP goes
CH_WAIT:        equ 4                   ; ticks to the next event
CH_GATE:        equ 5                   ; ticks to the note's release (0: none)
CH_LEVEL:       equ 6                   ; SSG: the volume sounding now
CH_VOLUME:      equ 7                   ; SSG: the volume a note starts with
channels:       equ sound
sfx_ptr:        equ sound + CHANNELS * CH_SIZE  ; 2: the effect's next step (0: none)

SSG_MIXER:      equ 38h                 ; tones on, noise off, I/O ports in (the joystick)
SSG_MIXER_NOISE_C: equ 1Ch              ; ... and channel C noise instead of its tone
TIMER_CONTROL:  equ 2Ah                 ; timer B running, its flag on, the flag cleared
SFX_CATCH:      equ 0
SFX_CRASH:      equ 1

; Writes E to register D of the chip's first half.
opn_out:
        in a, (P_OPN_ADDR)              ; busy?
        rlca
        jr c, opn_out
        ld a, d
        out (P_OPN_ADDR), a
        ld a, e
        out (P_OPN_DATA), a
        ret

; The chip at start-up (interrupts are off): quiet, timer B interrupting.
sound_init:
        ld hl, 0
        ld (sfx_ptr), hl
        call sound_silence
        ld de, 2983h                    ; six FM channels, timer interrupts on
        call opn_out
        ld de, 2600h + 200
        call opn_out
        ld de, 2700h + TIMER_CONTROL
        jp opn_out

; Keys every FM channel off and turns the SSG down.
sound_silence:
        ld de, 0700h + SSG_MIXER
        call opn_out
        ld de, 0800h
        call opn_out
        ld de, 0900h
        call opn_out
        ld de, 0A00h
        call opn_out
        ld de, 2800h
        call opn_out
        ld de, 2801h
        call opn_out
        ld de, 2802h
        jp opn_out

; Starts the tune at HL.
music_start:
        di
        push hl
        ld de, 0800h                    ; the music's SSG channels and FM quiet first
        call opn_out
        ld de, 0900h
        call opn_out
        ld de, 2800h
        call opn_out
        ld de, 2801h
        call opn_out
        ld de, 2802h
        call opn_out
        pop hl
        ld e, (hl)                      ; tempo
        inc hl
        ld d, 26h
        call opn_out
        ld ix, channels
        ld b, CHANNELS
ms_channel:
        ld e, (hl)
        inc hl
        ld d, (hl)
        inc hl
        ld (ix + CH_PTR), e
        ld (ix + CH_PTR + 1), d
        ld (ix + CH_LOOP), e
        ld (ix + CH_LOOP + 1), d
        ld (ix + CH_WAIT), 1
        ld (ix + CH_GATE), 0
        ld (ix + CH_LEVEL), 0
        ld (ix + CH_VOLUME), 8
        ld de, CH_SIZE
        add ix, de
        djnz ms_channel
        ld c, 0
ms_voice:
        ld a, (hl)
        inc hl
        push hl
        call load_voice
        pop hl
        inc c
        ld a, c
        cp 3
        jr c, ms_voice
        ei
        ret

; Starts effect A (SFX_*) on SSG channel C.
sfx_start:
        add a, a
        ld l, a
        ld h, 0
        ld de, sfx_table
        add hl, de
        ld a, (hl)
        inc hl
        ld h, (hl)
        ld l, a
        di
        ld (sfx_ptr), hl
        ei
        ret

; Level 4: timer B. One tick of the music and the effects.
irq_sound:
        push af
        push bc
        push de
        push hl
        push ix
        ld de, 2700h + TIMER_CONTROL    ; clear the flag; the timer runs on
        call opn_out
        call music_tick
        call sfx_tick
        pop ix
        pop hl
        pop de
        pop bc
        pop af
        jp irq_none

music_tick:
        ld ix, channels
        ld c, 0
mt_channel:
        ld a, (ix + CH_PTR)
        or (ix + CH_PTR + 1)
        jr z, mt_next
        ld a, (ix + CH_GATE)
        or a
        jr z, mt_decay
        dec a
        ld (ix + CH_GATE), a
        call z, note_off
mt_decay:
        ld a, c                         ; SSG notes fade a little after they start
        cp 3
        jr c, mt_wait
        ld a, (ix + CH_VOLUME)
        sub 4
        jr nc, mt_floor
        xor a
mt_floor:
        cp (ix + CH_LEVEL)
        jr nc, mt_wait
        dec (ix + CH_LEVEL)
        call ssg_level
mt_wait:
        dec (ix + CH_WAIT)
        call z, channel_events
mt_next:
        ld de, CH_SIZE
        add ix, de
        inc c
        ld a, c
        cp CHANNELS
        jr c, mt_channel
        ret

; Reads channel C's events up to its next note or rest.
channel_events:
        ld l, (ix + CH_PTR)
        ld h, (ix + CH_PTR + 1)
ce_event:
        ld a, (hl)
        inc hl
        cp FIN
        jr z, ce_end
        cp LOOP
        jr z, ce_loop
        cp MARK
        jr z, ce_mark
        cp VOL
        jr z, ce_volume
        cp REST
        jr z, ce_rest
        ld b, a                         ; a note
        ld a, (hl)
        inc hl
        ld (ix + CH_WAIT), a
        dec a                           ; released a tick before the next event
        ld (ix + CH_GATE), a
        push hl
        ld a, b
        call note_on
        pop hl
        jr ce_store
ce_rest:
        ld a, (hl)
        inc hl
        ld (ix + CH_WAIT), a
        ld (ix + CH_GATE), 0
        push hl
        call note_off
        pop hl
ce_store:
        ld (ix + CH_PTR), l
        ld (ix + CH_PTR + 1), h
        ret
ce_volume:
        ld a, (hl)
        inc hl
        ld (ix + CH_VOLUME), a
        jr ce_event
ce_mark:
        ld (ix + CH_LOOP), l
        ld (ix + CH_LOOP + 1), h
        jr ce_event
ce_loop:
        ld l, (ix + CH_LOOP)
        ld h, (ix + CH_LOOP + 1)
        jr ce_event
ce_end:
        call note_off
        ld (ix + CH_PTR), 0
        ld (ix + CH_PTR + 1), 0
        ret

; Note A on channel C (0-2 FM, 3-4 SSG A-B). Keeps C, IX.
note_on:
        ld b, 0                         ; B = octave, A = semitone
no_octave:
        cp 12
        jr c, no_split
        sub 12
        inc b
        jr no_octave
no_split:
        add a, a
        ld e, a
        ld d, 0
        ld a, c
        cp 3
        jr nc, no_ssg
        ld hl, fm_fnumbers
        add hl, de
        push bc
        ld d, 28h                       ; key off, so the note starts again
        ld e, c
        call opn_out
        pop bc
        ld a, b                         ; block (the octave) and the number's top bits
        rlca
        rlca
        rlca
        inc hl
        or (hl)
        ld e, a
        ld a, 0A4h
        add a, c
        ld d, a
        call opn_out                    ; the high byte is latched first
        dec hl
        ld e, (hl)
        ld a, 0A0h
        add a, c
        ld d, a
        call opn_out
        ld a, 0F0h                      ; all four operators on
        or c
        ld e, a
        ld d, 28h
        jp opn_out
no_ssg: ld hl, ssg_periods
        add hl, de
        ld e, (hl)
        inc hl
        ld d, (hl)                      ; the period of octave 1
        ex de, hl
        ld a, b
no_shift:
        cp 2
        jr c, no_period
        srl h
        rr l
        dec a
        jr no_shift
no_period:
        ld a, c                         ; registers 0/1 (A) or 2/3 (B)
        sub 3
        add a, a
        ld d, a
        ld e, l
        push hl
        call opn_out
        pop hl
        inc d
        ld e, h
        call opn_out
        ld a, (ix + CH_VOLUME)
        ld (ix + CH_LEVEL), a
        ; falls into ssg_level

; Channel C's SSG volume register from its level.
ssg_level:
        ld a, c
        add a, 8 - 3
        ld d, a
        ld e, (ix + CH_LEVEL)
        jp opn_out

; Releases channel C's note.
note_off:
        ld a, c
        cp 3
        jr nc, nf_ssg
        ld d, 28h
        ld e, c
        jp opn_out
nf_ssg: ld (ix + CH_LEVEL), 0
        jr ssg_level

; Loads FM voice A into channel C: its 24 operator registers (30h-8Fh,
; operators 1, 3, 2, 4 at +0, +4, +8, +0Ch), feedback and algorithm, both
; speakers. Keeps C.
load_voice:
        ld l, a                         ; HL = voices + 25 A
        ld h, 0
        ld e, l
        ld d, h
        add hl, hl
        add hl, hl
        add hl, hl
        push hl
        add hl, hl
        pop de
        add hl, de
        ld e, a
        ld d, 0
        add hl, de
        ld de, fm_voices
        add hl, de
        ld b, 30h
lv_register:
        ld a, b
        add a, c
        ld d, a
        ld e, (hl)
        inc hl
        push bc
        call opn_out
        pop bc
        ld a, b
        add a, 4
        ld b, a
        cp 90h
        jr c, lv_register
        ld a, 0B0h
        add a, c
        ld d, a
        ld e, (hl)
        call opn_out
        ld a, 0B4h
        add a, c
        ld d, a
        ld e, 0C0h
        jp opn_out

sfx_tick:
        ld hl, (sfx_ptr)
        ld a, h
        or l
        ret z
        ld a, (hl)
        or a
        jr z, st_end
        inc hl
        ld c, (hl)
        inc hl
        ld b, (hl)
        inc hl
        push af
        ld a, (hl)                      ; volume
        inc hl
        ld (sfx_ptr), hl
        ld l, a
        pop af
        cp 2
        jr z, st_noise
        ld d, 04h                       ; channel C's period
        ld e, c
        call opn_out
        ld d, 05h
        ld e, b
        call opn_out
        ld e, SSG_MIXER
        jr st_volume
st_noise:
        ld d, 06h
        ld e, c
        call opn_out
        ld e, SSG_MIXER_NOISE_C
st_volume:
        ld d, 07h
        call opn_out
        ld d, 0Ah
        ld e, l
        jp opn_out
st_end: ld hl, 0
        ld (sfx_ptr), hl
        ld de, 0A00h
        call opn_out
        ld de, 0700h + SSG_MIXER
        jp opn_out
