; The sound program both games upload to the sound processor: a four-channel
; music sequencer (voices 0-3; voice 3 plays noise drums) and two sound-effect
; channels (voice 6 tones, voice 7 noise), ticked at 100 Hz by timer 0.
;
; Commands from the main processor: port 1 holds the command, port 0 a
; sequence number that changes with every command; the program echoes the
; number on its port 0 once the command is taken. Port 1 reads $5A once the
; program runs.
;   $01-$0F  play song n      $10-$2F  sound effect n - $10
;   $80      stop the music   $81 / $82  mute / unmute the music
;
; Song data (each game's own): song_table holds per song four channel
; pointers (0: channel unused). A channel is a byte stream:
;   $00 d        rest for d ticks
;   $01-$5F d    note n (12 x octave + semitone, A4 = 57) held for d ticks;
;                on channel 3 the note picks drum n instead
;   $F0 i        instrument i          $FE   loop point
;   $FF          back to the loop point (the channel stops when it has none)
; Sound effects: sfx_table holds pointers to {channel 0/1, instrument, then
; note/noise-rate and duration pairs, 0 ends}.

.include "spc700.inc"

.export spc_entry
.import song_table, sfx_table
.import brr_square, brr_triangle, brr_pulse, brr_sine, pitch_top

CONTROL = $F1
DSPADDR = $F2
DSPDATA = $F3
PORT0   = $F4
PORT1   = $F5
T0DIV   = $FA
T0OUT   = $FD

; DSP registers
D_VOLL  = $00
D_VOLR  = $01
D_PL    = $02
D_PH    = $03
D_SRCN  = $04
D_ADSR1 = $05
D_ADSR2 = $06
D_GAIN  = $07
D_MVOLL = $0C
D_MVOLR = $1C
D_EVOLL = $2C
D_EVOLR = $3C
D_KON   = $4C
D_KOF   = $5C
D_FLG   = $6C
D_ENDX  = $7C
D_EFB   = $0D
D_PMON  = $2D
D_NON   = $3D
D_EON   = $4D
D_DIR   = $5D
D_ESA   = $6D
D_EDL   = $7D

; direct page
tmp      = $00          ; word
tmp2     = $02          ; word
last_seq = $04
ticks    = $05
song_on  = $06
kon_mask = $07
kof_mask = $08
muted    = $09
note     = $0A
shift    = $0B
chan     = $0C
ch_ptr   = $10          ; 4 words, indexed by channel x 2
ch_loop  = $18          ; 4 words
ch_wait  = $20          ; bytes at channel x 2
ch_gate  = $28
ch_inst  = $30
sfx_ptr  = $40          ; 2 words, indexed by slot x 2
sfx_wait = $44

; The sample directory, first in the uploaded block so that it starts the
; page the block is loaded at.
.segment "SPCDIR"
spc_dir:
  .word brr_square, brr_square
  .word brr_triangle, brr_triangle
  .word brr_pulse, brr_pulse
  .word brr_sine, brr_sine
spc_dir_page = >spc_dir

.segment "SPCCODE"
spc_entry:
  sclrp
  smov_x_i $EF
  smov_sp_x
  smov_d_i CONTROL, $30         ; timers off, clear the input ports, boot area off
  smov_x_i 0
  smov_a_i 0
@clear:                          ; our direct page
  smov_dx_a 0
  sinc_x
  scmp_x_i $E0
  sbne @clear

  smov_x_i 0
@init:                           ; DSP set-up pairs
  smov_a_ax dsp_init
  scmp_a_i $FF
  sbeq @init_done
  smov_d_a DSPADDR
  smov_a_ax dsp_init+1
  smov_d_a DSPDATA
  sinc_x
  sinc_x
  sbra @init
@init_done:
  smov_d_i T0DIV, 80            ; 8000 Hz / 80 = 100 ticks a second
  smov_d_i CONTROL, $01
  smov_d_i PORT0, 0
  smov_d_i PORT1, $5A           ; running

main_loop:
  smov_a_d T0OUT                ; ticks since the last read
  sbeq @commands
  smov_d_a ticks
@tick:
  scall music_tick
  scall sfx_tick
  smov_a_d kof_mask             ; key-offs before key-ons
  sdsp_a D_KOF
  smov_a_d kon_mask
  sdsp_a D_KON
  smov_d_i kof_mask, 0
  smov_d_i kon_mask, 0
  sdbnz_d ticks, @tick
@commands:
  smov_a_d PORT0
  scmp_a_d last_seq
  sbeq main_loop
  smov_d_a last_seq
  smov_a_d PORT1
  scall command
  smov_a_d last_seq
  smov_d_a PORT0
  sjmp main_loop

; A = command
command:
  scmp_a_i $80
  sbeq @stop
  scmp_a_i $81
  sbeq @mute
  scmp_a_i $82
  sbeq @unmute
  scmp_a_i $10
  sbcs @sfx
  sjmp start_song
@stop:
  smov_d_i song_on, 0
  sdsp D_KOF, $0F
  sret
@mute:
  smov_d_i muted, 1
  sdsp D_KOF, $0F
  sret
@unmute:
  smov_d_i muted, 0
  sret
@sfx:
  ssbc_a_i $10                  ; carry is set
  sjmp start_sfx

; A = song number (1-based)
start_song:
  sdec_a
  sasl_a
  sasl_a
  sasl_a                        ; 8 bytes a song
  smov_y_a
  smov_x_i 0
@ch:
  smov_a_ay song_table
  smov_dx_a ch_ptr
  smov_a_ay song_table+1
  smov_dx_a ch_ptr+1
  smov_a_i 0
  smov_dx_a ch_loop
  smov_dx_a ch_loop+1
  smov_dx_a ch_gate
  smov_dx_a ch_inst
  smov_a_i 1
  smov_dx_a ch_wait
  sinc_y
  sinc_y
  sinc_x
  sinc_x
  scmp_x_i 8
  sbne @ch
  sdsp D_KOF, $0F
  smov_d_i song_on, 1
  sret

; Next byte of channel x / 2's stream.
ch_read:
  smov_a_idx ch_ptr
  sinc_dx ch_ptr
  sbne @done
  sinc_dx ch_ptr+1
@done:
  sret

music_tick:
  smov_a_d song_on
  sbne @run
  sret
@run:
  smov_x_i 0
@ch:
  smov_a_dx ch_ptr+1
  sbne @live
  sjmp @next
@live:
  smov_a_dx ch_gate
  sbeq @nogate
  sdec_dx ch_gate
  sbne @nogate
  scall voice_bit
  sor_a_d kof_mask
  smov_d_a kof_mask
@nogate:
  sdec_dx ch_wait
  sbeq @read
  sjmp @next
@read:
  scall ch_read
  scmp_a_i $F0
  sbcc @note
  sbne @not_inst
  scall ch_read
  smov_dx_a ch_inst
  sbra @read
@not_inst:
  scmp_a_i $FE
  sbne @not_mark
  smov_a_dx ch_ptr
  smov_dx_a ch_loop
  smov_a_dx ch_ptr+1
  smov_dx_a ch_loop+1
  sbra @read
@not_mark:
  scmp_a_i $FF
  sbne @read                    ; unknown command bytes are skipped
  smov_a_dx ch_loop
  smov_dx_a ch_ptr
  smov_a_dx ch_loop+1
  smov_dx_a ch_ptr+1
  sbne @read
  sjmp @next                    ; no loop point: the channel ends
@note:
  smov_d_a note
  scall ch_read
  smov_dx_a ch_wait
  sdec_a                        ; gate: a tick short of the note
  sbne @gate
  sinc_a
@gate:
  smov_dx_a ch_gate
  smov_a_d note
  sbeq @next                    ; a rest
  smov_a_d muted
  sbne @next
  smov_d_x chan
  smov_a_x
  scmp_a_i 6                    ; channel 3: drums
  sbne @pitched
  smov_a_d note
  sclrc
  sadc_a_i 7                    ; drum n is instrument 7 + n
  sbra @voice
@pitched:
  smov_a_d note
  scall set_pitch
  smov_x_d chan
  smov_a_dx ch_inst
@voice:
  scall set_instrument
  smov_x_d chan
  scall voice_bit
  sor_a_d kon_mask
  smov_d_a kon_mask
@next:
  sinc_x
  sinc_x
  scmp_x_i 8
  sbeq @done
  sjmp @ch
@done:
  sret

; A := 1 << (X / 2)
voice_bit:
  smov_a_x
  slsr_a
  smov_y_a
  smov_a_i 1
  scmp_y_i 0
  sbeq @done
@shift:
  sasl_a
  sdec_y
  sbne @shift
@done:
  sret

; Pitch of note A into the voice X / 2 (X kept in chan).
set_pitch:
  smov_y_i 0
  smov_x_i 12
  sdiv_ya_x                     ; A = octave, Y = semitone
  seor_a_i 7                    ; 7 - octave (octaves 0-7)
  sand_a_i 7
  smov_d_a shift
  smov_a_y
  sasl_a
  smov_y_a
  smov_a_ay pitch_top
  smov_d_a tmp
  smov_a_ay pitch_top+1
  smov_d_a tmp+1
  smov_a_d shift
  sbeq @write
@halve:
  slsr_d tmp+1
  sror_d tmp
  sdec_d shift
  sbne @halve
@write:
  smov_x_d chan
  smov_a_x
  sasl_a
  sasl_a
  sasl_a                        ; voice x 16
  sor_a_i D_PL
  smov_d_a DSPADDR
  smov_a_d tmp
  smov_d_a DSPDATA
  sinc_d DSPADDR
  smov_a_d tmp+1
  smov_d_a DSPDATA
  sret

; Instrument A into voice chan / 2: source, envelope, volume, noise rate.
set_instrument:
  smov_y_a
  smov_a_i 5
  smul_ya                       ; five bytes an instrument
  smov_y_a
  smov_x_d chan
  smov_a_x
  sasl_a
  sasl_a
  sasl_a
  sor_a_i D_SRCN
  smov_d_a DSPADDR
  smov_a_ay instruments
  smov_d_a DSPDATA
  sinc_d DSPADDR                ; ADSR(1)
  smov_a_ay instruments+1
  smov_d_a DSPDATA
  sinc_d DSPADDR                ; ADSR(2)
  smov_a_ay instruments+2
  smov_d_a DSPDATA
  smov_a_x
  sasl_a
  sasl_a
  sasl_a
  smov_d_a DSPADDR              ; VOL(L)
  smov_a_ay instruments+3
  smov_d_a DSPDATA
  sinc_d DSPADDR                ; VOL(R)
  smov_d_a DSPDATA
  smov_a_ay instruments+4
  sbeq @done
  sand_a_i $1F                  ; noise rate, echo left on
  sdsp_a D_FLG
@done:
  sret

; A = effect number
start_sfx:
  sasl_a
  smov_y_a
  smov_a_ay sfx_table
  smov_d_a tmp
  smov_a_ay sfx_table+1
  smov_d_a tmp+1
  smov_y_i 0
  smov_a_idy tmp                ; slot 0 or 1
  sasl_a
  smov_d_a tmp2
  sclrc
  sadc_a_i 12                   ; slots 0/1 play on voices 6/7
  smov_d_a chan
  sinc_y
  smov_a_idy tmp                ; instrument
  scall set_instrument
  smov_x_d tmp2
  smov_a_d tmp
  sclrc
  sadc_a_i 2
  smov_dx_a sfx_ptr
  smov_a_d tmp+1
  sadc_a_i 0
  smov_dx_a sfx_ptr+1
  smov_a_i 1
  smov_dx_a sfx_wait
  sret

sfx_read:
  smov_a_idx sfx_ptr
  sinc_dx sfx_ptr
  sbne @done
  sinc_dx sfx_ptr+1
@done:
  sret

sfx_tick:
  smov_x_i 0
@slot:
  smov_d_x tmp2
  smov_a_dx sfx_ptr+1
  sbeq @next
  sdec_dx sfx_wait
  sbne @next
  scall sfx_read
  smov_d_a note
  smov_a_x
  sclrc
  sadc_a_i 12
  smov_d_a chan
  smov_a_d note
  sbne @play
  smov_dx_a sfx_ptr+1           ; the end: stop the slot
  smov_x_d chan
  scall voice_bit
  sor_a_d kof_mask
  smov_d_a kof_mask
  sbra @restore
@play:
  scall sfx_read
  smov_dx_a sfx_wait
  smov_a_d chan
  scmp_a_i 14                   ; slot 1: voice 7, the note is a noise rate
  sbne @tone
  smov_a_d note
  sand_a_i $1F
  sdsp_a D_FLG
  sbra @key
@tone:
  smov_a_d note
  scall set_pitch
@key:
  smov_x_d chan
  scall voice_bit
  sor_a_d kon_mask
  smov_d_a kon_mask
@restore:
  smov_x_d tmp2
@next:
  sinc_x
  sinc_x
  scmp_x_i 4
  sbne @slot
  sret

dsp_init:
  .byte D_FLG, $20              ; echo off while it is set up
  .byte D_KOF, $FF
  .byte D_MVOLL, $50, D_MVOLR, $50
  .byte D_EVOLL, $00, D_EVOLR, $00
  .byte D_PMON, $00, D_NON, $88, D_EON, $01
  .byte D_DIR, spc_dir_page
  .byte D_ESA, $80, D_EDL, $02, D_EFB, $30
  .byte $0F, $7F, $1F, $00, $2F, $00, $3F, $00
  .byte $4F, $00, $5F, $00, $6F, $00, $7F, $00
  .byte D_EVOLL, $20, D_EVOLR, $20
  .byte D_FLG, $00
  .byte D_KOF, $00
  .byte D_ENDX, $00
  .byte $FF

; source, ADSR(1), ADSR(2), volume, noise rate (0: tonal)
instruments:
  .byte 0, $FF, $EA, $50, 0     ; 0 lead square
  .byte 1, $FF, $EC, $70, 0     ; 1 bass triangle
  .byte 2, $FF, $B4, $38, 0     ; 2 pulse arpeggio
  .byte 3, $FD, $EC, $50, 0     ; 3 soft sine pad
  .byte 0, $FF, $8F, $40, 0     ; 4 pluck
  .byte 3, $FF, $F0, $60, 0     ; 5 sine bell for effects
  .byte 2, $FF, $F0, $50, 0     ; 6 pulse for effects
  .byte 0, $FF, $F0, $50, 0     ; 7 square for effects
  .byte 0, $FF, $3E, $70, $0E   ; 8 drum 1: kick (low noise)
  .byte 0, $FF, $5D, $40, $1A   ; 9 drum 2: snare
  .byte 0, $FF, $1F, $20, $1E   ; 10 drum 3: hat
  .byte 0, $FF, $3C, $58, $10   ; 11 noise burst for effects
