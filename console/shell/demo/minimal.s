; The stand-in game each title embeds until its demo game exists: a backdrop
; that is green, red while pad 1's A button is held, with the picture's last two
; lines blue (merlin crops them); battery RAM filled with byte i = i & $FF.
; Assemble with -D MERLIN=1 for the 240-line picture.
.p816
.smart

.ifdef MERLIN
LINES = 240
.else
LINES = 224
.endif

GREEN = $03E0
RED   = $001F
BLUE  = $7C00
TABLE = $0200                   ; HDMA table in work RAM (bank 0 mirror)

.segment "CODE"
Reset:
    sei
    clc
    xce                         ; native mode
    rep #$10
    sep #$20
    .a8
    .i16
    ldx #$1FFF
    txs
    lda #$8F
    sta $2100                   ; forced blank
    stz $4200
    stz $420C

    ldx #$0000                  ; battery RAM pattern
@fill:
    txa
    sta $700000,x
    inx
    cpx #$2000
    bne @fill

    stz $212C                   ; no layers: the backdrop (colour 0) fills the picture
    stz $212D
    stz $2130
    stz $2131
.ifdef MERLIN
    lda #$04                    ; overscan: 240 lines
.else
    lda #$00
.endif
    sta $2133

    ldx #$0000
@copy:
    lda HdmaTemplate,x
    sta TABLE,x
    inx
    cpx #(HdmaTemplateEnd - HdmaTemplate)
    bne @copy
    lda #$03                    ; HDMA mode 3: $2121 twice, then $2122 twice
    sta $4300
    lda #$21
    sta $4301
    ldx #TABLE
    stx $4302
    stz $4304
    lda #$01
    sta $420C

    lda #$0F
    sta $2100                   ; screen on, full brightness
    lda #$01
    sta $4200                   ; automatic pad reading

Main:
@leave:
    lda $4212                   ; out of the V-blank first
    bmi @leave
@blank:
    lda $4212
    bpl @blank
@pads:
    lda $4212
    and #$01
    bne @pads
    ldx #GREEN
    lda $4218                   ; bit 7: A
    bpl @store
    ldx #RED
@store:
    stx TABLE + 3
    stx TABLE + 8
    bra Main

Vblank:
    rti

HdmaTemplate:
    .byte 120, 0, 0, <GREEN, >GREEN
    .byte LINES - 2 - 120, 0, 0, <GREEN, >GREEN
    .byte 1, 0, 0, <BLUE, >BLUE
    .byte 0
HdmaTemplateEnd:

.segment "HEADER"
.ifdef MERLIN
    .byte "MERLIN STAND-IN      "
.else
    .byte "KESTREL STAND-IN     "
.endif
    .byte $20                   ; LoROM
    .byte $02                   ; ROM, RAM and battery
    .byte $05                   ; 32 KB of ROM
    .byte $03                   ; 8 KB of battery RAM
    .byte $00, $00, $00         ; region, maker, version
    .word $FFFF, $0000          ; checksum complement and checksum (a consistent pair)

.segment "VECTORS"
    .word 0, 0, Vblank, Vblank, Vblank, Vblank, 0, Vblank   ; native
    .word 0, 0, Vblank, Vblank, Vblank, Vblank, Reset, Vblank ; emulation
