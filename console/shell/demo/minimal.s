; The stand-in game each title embeds until its demo game exists: a backdrop
; that is green, red while pad 1's A button is held, with the picture's last two
; lines blue (merlin crops them); a steady 1 kHz tone from the sound processor;
; battery RAM filled with byte i = i & $FF.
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

    jsr UploadSound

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

; Hands the sound program to the sound unit's boot program: wait for $BBAA,
; announce a block at $0200, send each byte with its index, then start at $0300.
UploadSound:
@ready:
    ldx $2140
    cpx #$BBAA
    bne @ready
    ldx #$0200
    stx $2142
    lda #$CC
    sta $2141
    sta $2140
@ack:
    cmp $2140
    bne @ack
    ldy #$0000
@byte:
    lda SoundImage,y
    sta $2141
    tya
    sta $2140
@echo:
    cmp $2140
    bne @echo
    iny
    cpy #(SoundImageEnd - SoundImage)
    bne @byte
    ldx #$0300
    stx $2142
    stz $2141                   ; no further block: run
    tya
    inc a                       ; the last index + 2, never 0
    bne @kick
    inc a
@kick:
    sta $2140
@go:
    cmp $2140
    bne @go
    rts

; Loaded at $0200 of sound RAM: the sample directory, a one-block square wave
; that loops (16 samples: 2 kHz at pitch $1000), and the program at $0300.
SoundImage:
    .word $0210, $0210          ; $0200: sample 0 starts and loops at $0210
    .res 12
    .byte $C3                   ; $0210: shift 12, filter 0, loop, end
    .byte $77, $77, $77, $77, $88, $88, $88, $88
    .res $0300 - $0219
    ; $0300: DSP register writes (MOV $F2,#reg; MOV $F3,#value), then wait.
    .byte $8F, $6C, $F2, $8F, $20, $F3  ; FLG: no reset, not muted, no echo writes
    .byte $8F, $0C, $F2, $8F, $7F, $F3  ; main volume left
    .byte $8F, $1C, $F2, $8F, $7F, $F3  ; main volume right
    .byte $8F, $2C, $F2, $8F, $00, $F3  ; echo volume left
    .byte $8F, $3C, $F2, $8F, $00, $F3  ; echo volume right
    .byte $8F, $5D, $F2, $8F, $02, $F3  ; sample directory at $0200
    .byte $8F, $00, $F2, $8F, $40, $F3  ; voice 0 volume left
    .byte $8F, $01, $F2, $8F, $40, $F3  ; voice 0 volume right
    .byte $8F, $02, $F2, $8F, $00, $F3  ; voice 0 pitch $0800: 1 kHz
    .byte $8F, $03, $F2, $8F, $08, $F3
    .byte $8F, $04, $F2, $8F, $00, $F3  ; voice 0 plays sample 0
    .byte $8F, $05, $F2, $8F, $00, $F3  ; envelope by gain
    .byte $8F, $07, $F2, $8F, $7F, $F3  ; gain: full, direct
    .byte $8F, $3D, $F2, $8F, $00, $F3  ; no noise
    .byte $8F, $4D, $F2, $8F, $00, $F3  ; no echo
    .byte $8F, $2D, $F2, $8F, $00, $F3  ; no pitch modulation
    .byte $8F, $5C, $F2, $8F, $00, $F3  ; key off: none
    .byte $8F, $4C, $F2, $8F, $01, $F3  ; key on: voice 0
    .byte $2F, $FE                      ; wait here
SoundImageEnd:

HdmaTemplate:
    .byte 120, 0, 0, <GREEN, >GREEN
    .byte LINES - 1 - 120, 0, 0, <GREEN, >GREEN  ; picture line n is drawn on scanline n + 1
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
    .word $FFFF, $0000          ; checksum pair, filled in by the build (cartsum)

.segment "VECTORS"
    .word 0, 0, Vblank, Vblank, Vblank, Vblank, 0, Vblank   ; native
    .word 0, 0, Vblank, Vblank, Vblank, Vblank, Reset, Vblank ; emulation
