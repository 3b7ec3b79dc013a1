; Sound test cartridge. The main processor uploads a small sound driver and a
; sample through the sound unit's boot protocol (ready $AA/$BB, the $CC kick,
; the counted transfer with echo, a second block, the final jump), then, at
; fixed frames, asks the driver to key a note on and off. Before it starts,
; the driver checks that the boot area begins as every boot program must
; (MOV X,#$EF, byte $CD at $FFC0), as public sound test programs do; when it
; does not, the driver stops and says so. The driver plays a
; square wave from a two-block BRR loop on voice 0 at pitch $070A (a 32-sample
; period at about 14 kHz: close to 440 Hz), with an ADSR envelope that holds
; full level until the key-off, echo off. While the note is held the driver
; counts timer 0's periods and reports the count at the key-off. Progress and
; the driver's reports go to work RAM (see note_results.h).

.p816
.smart +
.include "spc700.inc"

; Work RAM results (DB = 0: $0000-$1FFF is low work RAM).
RES_MAGIC       = $1000
RES_STAGE       = $1004
RES_FRAMES      = $1006
RES_UPLOADED    = $1008
RES_KEYON       = $100A
RES_KEYON_ACK   = $100C
RES_KEYOFF      = $100E
RES_KEYOFF_ACK  = $1010
RES_TICKS       = $1012
RES_BOOT_WRONG  = $1014
ENVX_LOG        = $1100

STAGE_READY     = 1
STAGE_UPLOADED  = 2
STAGE_DRIVER    = 3
STAGE_KEYON     = 4
STAGE_KEYOFF    = 5

KEYON_FRAME     = 40
KEYOFF_FRAME    = 130

; Scratch (direct page 0).
ptr             = $00           ; 24-bit source of the block being sent
len             = $04           ; its length

; The driver's protocol: main writes a command to port 1, the driver answers
; in port 2; port 3 carries voice 0's ENVX all the time; after the key-off
; ports 0-1 hold the timer count.
DRIVER_ADDR     = $0200
SAMPLE_DIR      = $0300
DRV_READY       = $A5
DRV_WRONG_BOOT  = $EE
CMD_KEYON       = $01
CMD_KEYOFF      = $02
PITCH           = $070A
TIMER0_DIV      = 80            ; timer 0 period: 80 x 128 sound cycles
ticks           = $10           ; driver's 16-bit timer count (direct page)

.segment "CODE"

; ---- main program -------------------------------------------------------------
reset:
        sei
        clc
        xce                     ; native mode
        rep     #$30
        ldx     #$1FFF
        txs
        lda     #$0000
        tcd
        sep     #$20
        pha
        plb                     ; DB = 0
        stz     $4200
        lda     #$8F
        sta     $2100           ; forced blank: nothing to show

        ldx     #0
:       stz     $1000,x
        inx
        cpx     #$0200
        bne     :-
        lda     #'N'
        sta     RES_MAGIC
        lda     #'O'
        sta     RES_MAGIC+1
        lda     #'T'
        sta     RES_MAGIC+2
        lda     #'E'
        sta     RES_MAGIC+3
        lda     #$80
        sta     $4200           ; NMI on: it counts frames

        ; The boot program says it is ready.
:       lda     $2140
        cmp     #$AA
        bne     :-
:       lda     $2141
        cmp     #$BB
        bne     :-
        lda     #STAGE_READY
        sta     RES_STAGE

        ; Block 1: the driver.
        ldx     #.loword(driver_rom)
        stx     ptr
        lda     #^driver_rom
        sta     ptr+2
        ldx     #DRIVER_SIZE
        stx     len
        ldx     #DRIVER_ADDR
        stx     $2142
        lda     #1              ; a block follows
        sta     $2141
        lda     #$CC
        jsr     send_block
        ; Block 2: the sample directory and the sample.
        pha
        ldx     #.loword(samples_rom)
        stx     ptr
        lda     #^samples_rom
        sta     ptr+2
        ldx     #SAMPLES_SIZE
        stx     len
        ldx     #SAMPLE_DIR
        stx     $2142
        lda     #1
        sta     $2141
        pla
        jsr     send_block
        ; Jump to the driver.
        ldx     #DRIVER_ADDR
        stx     $2142
        stz     $2141           ; zero: jump
        sta     $2140
:       cmp     $2140
        bne     :-
        ldx     RES_FRAMES
        stx     RES_UPLOADED
        lda     #STAGE_UPLOADED
        sta     RES_STAGE

:       lda     $2142
        cmp     #DRV_READY
        beq     :+
        cmp     #DRV_WRONG_BOOT
        bne     :-
        sta     RES_BOOT_WRONG
        jmp     idle
:       lda     #STAGE_DRIVER
        sta     RES_STAGE

        ; Key on, then key off, at fixed frames.
        ldy     #KEYON_FRAME
        jsr     wait_frame
        ldx     RES_FRAMES
        stx     RES_KEYON
        lda     #CMD_KEYON
        sta     $2141
:       lda     $2142
        cmp     #CMD_KEYON
        bne     :-
        ldx     RES_FRAMES
        stx     RES_KEYON_ACK
        lda     #STAGE_KEYON
        sta     RES_STAGE

        ldy     #KEYOFF_FRAME
        jsr     wait_frame
        ldx     RES_FRAMES
        stx     RES_KEYOFF
        lda     #CMD_KEYOFF
        sta     $2141
:       lda     $2142
        cmp     #CMD_KEYOFF
        bne     :-
        ldx     RES_FRAMES
        stx     RES_KEYOFF_ACK
        ldx     $2140
        stx     RES_TICKS
        lda     #STAGE_KEYOFF
        sta     RES_STAGE

idle:   wai
        bra     idle

; Waits until the frame count reaches Y. A 8-bit, X/Y 16-bit.
wait_frame:
:       cpy     RES_FRAMES
        beq     :+
        bcs     :-
:       rts

; Sends `len` bytes from [ptr] as one block. The destination address and a
; non-zero command are already in ports 2, 3 and 1; A holds the kick value.
; Returns the kick value for what comes next (two above the last index,
; never 0) in A. A 8-bit, X/Y 16-bit.
send_block:
        sta     $2140
:       cmp     $2140           ; the kick echoed
        bne     :-
        ldy     #0
@byte:  lda     [ptr],y
        sta     $2141           ; the byte first, then its index
        tya
        sta     $2140
:       cmp     $2140
        bne     :-
        iny
        cpy     len
        bne     @byte
        tya                     ; length = last index + 1
        inc     a
        bne     :+
        inc     a
:       rts

; Counts frames and logs the ENVX the driver reports in port 3.
nmi_entry:
        rep     #$30
        pha
        phx
        sep     #$20
        lda     $4210           ; acknowledge
        ldx     RES_FRAMES
        cpx     #$0100
        bcs     :+
        lda     $2143
        sta     ENVX_LOG,x
:       inx
        stx     RES_FRAMES
        rep     #$30
        plx
        pla
        rti

unused_vector:
        rti

; ---- the sound driver, run at DRIVER_ADDR in sound RAM ------------------------
driver_rom:
.org DRIVER_ADDR
driver:
        smov_a_a $FFC0                  ; the boot area's first byte
        scmp_a_i $CD                    ; MOV X,#imm
        sbeq boot_ok
wrong_boot:
        smov_d_i $F6, DRV_WRONG_BOOT
        sbra wrong_boot
boot_ok:
        sdsp $6C, $20                   ; FLG: echo off, noise rate 0
        sdsp $0C, 127                   ; MVOL(L)
        sdsp $1C, 127                   ; MVOL(R)
        sdsp $2C, 0                     ; EVOL(L)
        sdsp $3C, 0                     ; EVOL(R)
        sdsp $2D, 0                     ; PMON
        sdsp $3D, 0                     ; NON
        sdsp $4D, 0                     ; EON
        sdsp $5D, >SAMPLE_DIR           ; DIR
        sdsp $00, 127                   ; voice 0 VOL(L)
        sdsp $01, 64                    ; VOL(R): half the left
        sdsp $02, <PITCH                ; P(L)
        sdsp $03, >PITCH                ; P(H)
        sdsp $04, 0                     ; SRCN: directory entry 0
        sdsp $05, $8F                   ; ADSR(1): ADSR, decay rate 0, attack rate 15
        sdsp $06, $E0                   ; ADSR(2): sustain level 7, sustain rate 0 (hold)
        sdsp $07, 0                     ; GAIN
        smov_d_i $F6, DRV_READY
wait_on:
        smov_d_i $F2, $08               ; report ENVX(0) in port 3
        smov_a_d $F3
        smov_d_a $F7
        scmp_d_i $F5, CMD_KEYON
        sbne wait_on
        sdsp $4C, $01                   ; KON voice 0
        smov_d_i $FA, TIMER0_DIV
        smov_d_i $F1, $01               ; timer 0 on (and the boot area off)
        smov_d_i $F6, CMD_KEYON
wait_off:
        smov_d_i $F2, $08
        smov_a_d $F3
        smov_d_a $F7
        smov_a_d $FD                    ; periods since the last read
        sclrc
        sadc_a_d ticks
        smov_d_a ticks
        sadc_d_i ticks+1, 0
        scmp_d_i $F5, CMD_KEYOFF
        sbne wait_off
        sdsp $5C, $01                   ; KOF voice 0
        smovw_ya_d ticks
        smov_d_a $F4
        smov_d_y $F5
        smov_d_i $F6, CMD_KEYOFF
report:
        smov_d_i $F2, $08
        smov_a_d $F3
        smov_d_a $F7
        sbra report
driver_end:
.reloc
DRIVER_SIZE = driver_end - driver

; ---- sample directory and sample, at SAMPLE_DIR -------------------------------
samples_rom:
.org SAMPLE_DIR
directory:
        .word square, square            ; entry 0: start, loop
square:
        ; Filter 0, shift 12: nibble +4 is +16384, nibble -4 ($C) is -16384.
        .byte $C2                       ; loop flag
        .repeat 8
          .byte $44
        .endrepeat
        .byte $C3                       ; end and loop flags: back to the start
        .repeat 8
          .byte $CC
        .endrepeat
samples_end:
.reloc
SAMPLES_SIZE = samples_end - directory

; ---- header and vectors ---------------------------------------------------------
.segment "HEADER"
        .byte "SOUND TEST CART      "       ; 21 bytes
        .byte $20                           ; LoROM
        .byte $00                           ; ROM only
        .byte $05                           ; 32 KB
        .byte $00                           ; no battery RAM
        .byte $00, $00, $00
        .word $FFFF, $0000                  ; checksum pair, filled by the build
        ; native vectors $FFE0
        .word 0, 0
        .word .loword(unused_vector)        ; COP
        .word .loword(unused_vector)        ; BRK
        .word .loword(unused_vector)        ; ABORT
        .word .loword(nmi_entry)            ; NMI
        .word 0
        .word .loword(unused_vector)        ; IRQ
        ; emulation vectors $FFF0
        .word 0, 0
        .word .loword(unused_vector)        ; COP
        .word 0
        .word .loword(unused_vector)        ; ABORT
        .word .loword(unused_vector)        ; NMI
        .word .loword(reset)                ; RESET
        .word .loword(unused_vector)        ; IRQ/BRK
