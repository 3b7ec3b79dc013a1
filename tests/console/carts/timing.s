; Timing and I/O test cartridge. Built twice: as a LoROM image and, with
; HIROM defined, as a HiROM image. It switches to native mode and FastROM,
; checks multiply/divide, the mode-7 product and the work-RAM port, moves data
; by DMA (to VRAM, to work RAM, a whole bank), runs six HDMA channels every
; frame, counts NMIs and IRQs, reads the pads by auto-read and serially and
; writes battery RAM. Every result is left in work RAM (see timing_results.h).

.p816
.smart +

.ifdef HIROM
  FAST_BANK = $C0        ; code and tables run from $C0:8000 on
  SRAM      = $306000    ; battery RAM offset 0
  LAYOUT    = 1
.else
  FAST_BANK = $80
  SRAM      = $700000
  LAYOUT    = 0
.endif

; Results (work RAM; the program keeps DB = $80, where $0000-$1FFF is work RAM).
RES_MAGIC       = $1000
RES_LAYOUT      = $1004
RES_NMI_COUNT   = $1006
RES_IRQ_COUNT   = $1008
RES_VIRQ_COUNT  = $100A
RES_HVIRQ_COUNT = $100C
RES_VIRQ_HOK    = $100E
RES_HVIRQ_HOK   = $1010
RES_IRQ_V       = $1012
RES_NMI_V       = $1014
RES_4211        = $1016
RES_MUL         = $1018
RES_DIV_Q       = $101A
RES_DIV_R       = $101C
RES_DIV0_Q      = $101E
RES_DIV0_R      = $1020
RES_M7          = $1022
RES_PORT_LONG   = $1026
RES_PORT_READ   = $102A
RES_WMADD       = $102E
RES_VRAM        = $1032
RES_PAD_AUTO    = $103A
RES_PAD_SERIAL  = $103E
RES_SERIAL_REST = $1042
RES_4016_AUTO   = $1043
RES_NLTR        = $1044
RES_CH4_TABLE   = $1048
RES_PORT_MARK   = $104A
RES_CH4_EXPECT  = $104C
RES_PAD_MISMATCH = $1050
RING_AUTO       = $1200
RING_SERIAL     = $1400

; Scratch (direct page 0).
nmitimen   = $00
ser1       = $02           ; serial words: high byte first 8 reads, low byte next 8
ser2       = $04
hcount     = $06

HTIME_HV   = 200
VTIME_IRQ  = 100
MARK       = $5A

.segment "CODE"

; ---- reset: emulation mode, bank 0 --------------------------------------------
reset:
        sei
        clc
        xce                     ; native mode
        jml     fast_start      ; into the FastROM banks
fast_start:
        rep     #$30
        ldx     #$1FFF
        txs
        lda     #$0000
        tcd
        sep     #$20
        lda     #$80
        pha
        plb                     ; DB = $80: I/O and low work RAM
        lda     #$01
        sta     $420D           ; FastROM
        stz     $4200
        stz     nmitimen
        lda     #$8F
        sta     $2100           ; forced blank

        ; Results area to zero: DMA from a fixed zero byte through the WRAM port.
        ldx     #$1000
        stx     $2181
        stz     $2183
        lda     #$08
        sta     $4370
        lda     #$80
        sta     $4371
        ldx     #.loword(zero)
        stx     $4372
        lda     #^zero
        sta     $4374
        ldx     #$1000
        stx     $4375
        lda     #$80
        sta     $420B

        ; Multiply and divide.
        lda     #$12
        sta     $4202
        lda     #$34
        sta     $4203
        nop
        nop
        nop
        nop
        ldx     $4216
        stx     RES_MUL
        ldx     #500
        stx     $4204
        lda     #7
        sta     $4206
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        ldx     $4214
        stx     RES_DIV_Q
        ldx     $4216
        stx     RES_DIV_R
        ldx     #500
        stx     $4204
        stz     $4206
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        ldx     $4214
        stx     RES_DIV0_Q
        ldx     $4216
        stx     RES_DIV0_R

        ; Mode-7 product: $1000 x -2.
        stz     $211B
        lda     #$10
        sta     $211B
        lda     #$55
        sta     $211C
        lda     #$FE
        sta     $211C
        lda     $2134
        sta     RES_M7
        lda     $2135
        sta     RES_M7+1
        lda     $2136
        sta     RES_M7+2

        ; Work-RAM port: "PORT" at $7F:8000, read back long and through the port.
        stz     $2181
        lda     #$80
        sta     $2182
        lda     #$01
        sta     $2183
        ldx     #0
:       lda     f:port_text,x
        sta     $2180
        inx
        cpx     #4
        bne     :-
        ldx     #0
:       lda     f:$7F8000,x
        sta     RES_PORT_LONG,x
        inx
        cpx     #4
        bne     :-
        stz     $2181
        lda     #$80
        sta     $2182
        ldx     #0
:       lda     $2180
        sta     RES_PORT_READ,x
        inx
        cpx     #4
        bne     :-
        lda     $2181
        sta     RES_WMADD
        lda     $2182
        sta     RES_WMADD+1
        lda     $2183
        sta     RES_WMADD+2

        ; DMA 16 ROM bytes to VRAM word $1000 ($2118/$2119), then read back.
        lda     #$80
        sta     $2115
        ldx     #$1000
        stx     $2116
        lda     #$01
        sta     $4370
        lda     #$18
        sta     $4371
        ldx     #.loword(vram_src)
        stx     $4372
        lda     #^vram_src
        sta     $4374
        ldx     #16
        stx     $4375
        lda     #$80
        sta     $420B
        ldx     #$1000
        stx     $2116
        ldy     #0
:       lda     $2139
        sta     RES_VRAM,y
        iny
        lda     $213A
        sta     RES_VRAM,y
        iny
        cpy     #8
        bne     :-

        ; 32 KB of ROM into $7F:0000 twice through the port, then the whole
        ; 64 KB bank to VRAM in one transfer (count 0).
        stz     $2181
        stz     $2182
        lda     #$01
        sta     $2183
        lda     #$00
        sta     $4370
        lda     #$80
        sta     $4371
        ldx     #.loword(big_data)
        stx     $4372
        lda     #^big_data
        sta     $4374
        ldx     #$8000
        stx     $4375
        lda     #$80
        sta     $420B
        ldx     #.loword(big_data)
        stx     $4372
        ldx     #$8000
        stx     $4375
        lda     #$80
        sta     $420B
        ldx     #$0000
        stx     $2116
        lda     #$01
        sta     $4370
        lda     #$18
        sta     $4371
        ldx     #$0000
        stx     $4372
        lda     #$7F
        sta     $4374
        stx     $4375           ; 0: 65536 bytes
        lda     #$80
        sta     $420B

        ; HDMA channels 0-5 (enabled at the first V-blank).
        ldx     #0
:       lda     f:hdma_setup,x
        sta     $4300,x
        inx
        cpx     #$60
        bne     :-

        ; Timer IRQ line and H position.
        lda     #VTIME_IRQ
        sta     $4209
        stz     $420A
        lda     #<HTIME_HV
        sta     $4207
        lda     #>HTIME_HV
        sta     $4208

        lda     #'T'
        sta     RES_MAGIC
        lda     #'I'
        sta     RES_MAGIC+1
        lda     #'M'
        sta     RES_MAGIC+2
        lda     #'G'
        sta     RES_MAGIC+3
        lda     #LAYOUT
        sta     RES_LAYOUT

        lda     #$0F
        sta     $2100
        lda     #$A1            ; NMI, V-IRQ, auto-read
        sta     nmitimen
        sta     $4200
        cli
main:
        wai
        bra     main

; ---- NMI ----------------------------------------------------------------------
nmi_entry:
        jml     nmi_fast
nmi_fast:
        rep     #$30
        pha
        phx
        phy
        phb
        phd
        lda     #$0000
        tcd
        sep     #$20
        lda     #$80
        pha
        plb
        lda     $4210
        lda     $2137
        lda     $213D
        sta     RES_NMI_V
        lda     $213D
        and     #$01
        sta     RES_NMI_V+1
        rep     #$20
        inc     RES_NMI_COUNT
        sep     #$20

        jsr     read_pads
        jsr     copy_hdma_results
        jsr     write_battery

        ; Alternate the IRQ: V-IRQ on odd counts, H-and-V on even ones.
        lda     RES_NMI_COUNT
        and     #$01
        beq     :+
        lda     #$A1
        bra     :++
:       lda     #$B1
:       sta     nmitimen
        sta     $4200
        lda     #$3F
        sta     $420C
        rep     #$30
        pld
        plb
        ply
        plx
        pla
        rti

read_pads:
        lda     $4016           ; auto-read on: reads 1
        sta     RES_4016_AUTO
:       lda     $4212           ; wait for the auto-read to finish
        and     #$01
        bne     :-
        ldx     $4218
        stx     RES_PAD_AUTO
        ldx     $421A
        stx     RES_PAD_AUTO+2
        rep     #$30
        lda     RES_NMI_COUNT
        and     #$00FF
        asl
        tay
        lda     $4218
        sta     RING_AUTO,y
        sep     #$20

        lda     nmitimen        ; auto-read off for the serial ports
        and     #$FE
        sta     $4200
        lda     #$01
        sta     $4016
        stz     $4016
        ldx     #8
:       lda     $4016
        lsr
        rol     ser1+1
        lda     $4017
        lsr
        rol     ser2+1
        dex
        bne     :-
        ldx     #8
:       lda     $4016
        lsr
        rol     ser1
        lda     $4017
        lsr
        rol     ser2
        dex
        bne     :-
        ldx     #16             ; the other half of the 32-read cycle is zero
        lda     #0
:       ora     $4016
        ora     $4017
        dex
        bne     :-
        sta     RES_SERIAL_REST
        lda     nmitimen
        sta     $4200

        rep     #$30
        lda     ser1
        sta     RES_PAD_SERIAL
        sta     RING_SERIAL,y
        cmp     RING_AUTO,y
        beq     :+
        inc     RES_PAD_MISMATCH
:       lda     ser2
        sta     RES_PAD_SERIAL+2
        cmp     RES_PAD_AUTO+2
        beq     :+
        inc     RES_PAD_MISMATCH
:       sep     #$20
        rts

; CGRAM and OAM as this frame's HDMA left them go to $7E:2000 and $7E:2400;
; then both are refilled with the marker for the next frame.
copy_hdma_results:
        stz     $2121
        lda     #$80            ; B to A, mode 0
        sta     $4370
        lda     #$3B
        sta     $4371
        ldx     #$2000
        stx     $4372
        lda     #$7E
        sta     $4374
        ldx     #512
        stx     $4375
        lda     #$80
        sta     $420B
        stz     $2102
        stz     $2103
        lda     #$38
        sta     $4371
        ldx     #$2400
        stx     $4372
        ldx     #544
        stx     $4375
        lda     #$80
        sta     $420B

        lda     $431A           ; channels whose table ended read 0
        sta     RES_NLTR
        lda     $433A
        sta     RES_NLTR+1
        lda     $434A
        sta     RES_NLTR+2
        lda     $435A
        sta     RES_NLTR+3
        ldx     $4348
        stx     RES_CH4_TABLE
        ldx     #.loword(vram_table) + 3   ; after its 0x00 byte
        stx     RES_CH4_EXPECT
        lda     f:$7E3000       ; HDMA to $2180 must not have written here
        sta     RES_PORT_MARK

        stz     $2121
        lda     #$08            ; A to B, fixed source
        sta     $4370
        lda     #$22
        sta     $4371
        ldx     #.loword(marker)
        stx     $4372
        lda     #^marker
        sta     $4374
        ldx     #512
        stx     $4375
        lda     #$80
        sta     $420B
        stz     $2102
        stz     $2103
        lda     #$04
        sta     $4371
        ldx     #544
        stx     $4375
        lda     #$80
        sta     $420B

        lda     #MARK
        sta     f:$7E3000
        stz     $2181
        lda     #$30
        sta     $2182
        stz     $2183
        rts

write_battery:
        ldx     #0
:       lda     f:sram_text,x
        sta     f:SRAM,x
        inx
        cpx     #4
        bne     :-
        ldx     RES_NMI_COUNT
        rep     #$20
        txa
        sta     f:SRAM+4
        sep     #$20
        rts

; ---- IRQ ----------------------------------------------------------------------
irq_entry:
        jml     irq_fast
irq_fast:
        rep     #$30
        pha
        phx
        phy
        phb
        phd
        lda     #$0000
        tcd
        sep     #$20
        lda     #$80
        pha
        plb
        lda     $4211
        and     #$80
        sta     RES_4211
        lda     $2137
        lda     $213C
        sta     hcount
        lda     $213C
        and     #$01
        sta     hcount+1
        lda     $213D
        sta     RES_IRQ_V
        lda     $213D
        and     #$01
        sta     RES_IRQ_V+1
        rep     #$20
        inc     RES_IRQ_COUNT
        lda     nmitimen
        and     #$0030
        cmp     #$0030
        beq     @hv
        inc     RES_VIRQ_COUNT
        lda     hcount
        cmp     #150
        bcs     @done
        inc     RES_VIRQ_HOK
        bra     @done
@hv:    inc     RES_HVIRQ_COUNT
        lda     hcount
        cmp     #HTIME_HV
        bcc     @done
        cmp     #HTIME_HV+150
        bcs     @done
        inc     RES_HVIRQ_HOK
@done:  rep     #$30
        pld
        plb
        ply
        plx
        pla
        rti

unused_vector:
        rti

; ---- tables -------------------------------------------------------------------
zero:       .byte 0
marker:     .byte MARK
port_text:  .byte "PORT"
sram_text:  .byte "SRAM"
vram_src:   .byte $10, $11, $12, $13, $14, $15, $16, $17
            .byte $18, $19, $1A, $1B, $1C, $1D, $1E, $1F

; Channel registers $43x0-$43x7 for channels 0-5 (16 bytes each).
.macro channel dmap, bbad, table, indirect_bank
        .byte dmap, bbad
        .word .loword(table)
        .byte ^table
        .byte 0, 0
        .byte indirect_bank
        .res 8, 0
.endmacro
hdma_setup:
        channel $00, $21, cgadd_table, 0          ; 0: direct, CGADD = line
        channel $42, $22, cg_table, ^cg_data      ; 1: indirect, CGRAM word
        channel $01, $02, oamadd_table, 0         ; 2: direct, OAMADD = line
        channel $02, $04, oam_table, 0            ; 3: direct, OAM word
        channel $00, $18, vram_table, 0           ; 4: aimed at VRAM: skipped
        channel $00, $80, wram_table, 0           ; 5: aimed at the WRAM port: skipped

; Line numbers 0-224 in two repeat entries (127 + 98 lines).
cgadd_table:
        .byte $FF
        .repeat 127, I
          .byte I
        .endrepeat
        .byte $E2
        .repeat 98, I
          .byte 127 + I
        .endrepeat
        .byte $00
oamadd_table:
        .byte $FF
        .repeat 127, I
          .byte I, 0
        .endrepeat
        .byte $E2
        .repeat 98, I
          .byte 127 + I, 0
        .endrepeat
        .byte $00

; Indirect CGRAM entries: 3 lines once, 3 lines repeated, 0x80 (128 lines
; once), 5 lines repeated, end: words at lines 0, 3-5, 6 and 134-138.
cg_table:
        .byte $03
        .word .loword(cg_data)
        .byte $83
        .word .loword(cg_data + 2)
        .byte $80
        .word .loword(cg_data + 8)
        .byte $85
        .word .loword(cg_data + 10)
        .byte $00
cg_data:
        .word $0101, $0202, $0303, $0404, $0505, $0606, $0707, $0808, $0909, $0A0A

; Direct OAM entries: lines 0-1 once, 2-4 repeated, 0x80 (lines 5-132 once),
; line 133, end: words at lines 0, 2-4, 5 and 133.
oam_table:
        .byte $02
        .word $1111
        .byte $83
        .word $2121, $2222, $2323
        .byte $80
        .word $3131
        .byte $01
        .word $4141
        .byte $00

vram_table:
        .byte $03, $77, $00
wram_table:
        .byte $84, $66, $66, $66, $66, $00

; ---- header and vectors ------------------------------------------------------
.segment "HEADER"
        .byte "TIMING TEST CART     "       ; 21 bytes
.ifdef HIROM
        .byte $31                           ; HiROM, FastROM
.else
        .byte $30                           ; LoROM, FastROM
.endif
        .byte $02                           ; ROM, RAM, battery
        .byte $07                           ; 128 KB
        .byte $03                           ; 8 KB battery RAM
        .byte $00, $00, $00
        .word $FFFF, $0000                  ; checksum pair, filled by the build
        ; native vectors $FFE0
        .word 0, 0
        .word .loword(unused_vector)        ; COP
        .word .loword(unused_vector)        ; BRK
        .word .loword(unused_vector)        ; ABORT
        .word .loword(nmi_entry)            ; NMI
        .word 0
        .word .loword(irq_entry)            ; IRQ
        ; emulation vectors $FFF0
        .word 0, 0
        .word .loword(unused_vector)        ; COP
        .word 0
        .word .loword(unused_vector)        ; ABORT
        .word .loword(nmi_entry)            ; NMI
        .word .loword(reset)                ; RESET
        .word .loword(unused_vector)        ; IRQ/BRK

; ---- a ROM bank of pattern data for the large transfers ----------------------
.segment "BIGDATA"
big_data:
        .repeat 128, H
          .repeat 256, L
            .byte <(L * 3 + H * 5 + (L >> 4))
          .endrepeat
        .endrepeat
