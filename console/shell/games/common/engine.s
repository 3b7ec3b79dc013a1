; The engine both games share: reset, the V-blank handler with its uploads,
; pad reading, sprites, the text layer, numbers, random numbers, battery RAM
; and the sound processor's boot and command queue.

.p816
.include "engine.inc"
.include "sfx.inc"

.export reset, nmi, irq
.import game_main, sram_magic, spc_entry
.import __SPCDIR_LOAD__, __SPCDIR_RUN__, __SPCSONG_LOAD__, __SPCSONG_SIZE__

.segment "ZEROPAGE"
frame_count: .res 2
pad:         .res 2
pad_new:     .res 2
ptr0:        .res 3
tmp0:        .res 2
tmp1:        .res 2
tmp2:        .res 2
tmp3:        .res 2
text_attr:   .res 1
text_font:   .res 1             ; 0, or 64 for the glyphs on a background
spr_x:       .res 2
spr_y:       .res 1
spr_tile:    .res 1
spr_attr:    .res 1
spr_big:     .res 1
rng:         .res 2
nmi_ready:   .res 1
oam_index:   .res 2
sound_ok:    .res 1
snd_seq:     .res 1
snd_head:    .res 2           ; words with a zero high byte, for 16-bit X
snd_tail:    .res 2
timeout:     .res 2

.segment "BSS"
oam_buf:        .res 544
text_map:       .res 2048
palette:        .res 512
scroll:         .res 12
sram_hi:        .res 2
sram_plays:     .res 2
sram_option:    .res 1
nmi_flags:      .res 1
text_vram:      .res 2
inidisp_shadow: .res 1
hdmaen_shadow:  .res 1
vblank_hook:    .res 2
pad_base:       .res 2
shown_pad:      .res 2
text_rows:      .res 4          ; rows of the text map to upload, bit n = row n
snd_queue:      .res 8

SRAM_SIZE_USED = 12

.segment "CODE"
.a8
.i16

.proc reset
  sei
  clc
  xce
  rep #$38
  .a16
  .i16
  ldx #$1FFF
  txs
  lda #$0000
  tcd
  A8
  phk
  plb
  lda #$8F
  sta INIDISP
  stz NMITIMEN
  stz HDMAEN
  stz MEMSEL

  ; work RAM $0000-$1FFF := 0 through the work-RAM port
  stz $2181
  stz $2182
  stz $2183
  lda #$08                      ; fixed source, one register
  sta DMAP0
  lda #$80
  sta BBAD0
  ldx #.loword(zero_byte)
  stx A1T0L
  lda #^zero_byte
  sta A1B0
  ldx #$2000
  stx DAS0L
  lda #$01
  sta MDMAEN

  ; VRAM := 0
  lda #$80
  sta VMAIN
  ldx #0
  stx VMADDL
  lda #$09                      ; fixed source, two registers
  sta DMAP0
  lda #$18
  sta BBAD0
  ldx #0
  stx DAS0L                     ; 0: 65536 bytes
  lda #$01
  sta MDMAEN

  ; CGRAM := 0
  stz CGADD
  lda #$08
  sta DMAP0
  lda #$22
  sta BBAD0
  ldx #512
  stx DAS0L
  lda #$01
  sta MDMAEN

  ldx #.loword(rts_only)
  stx vblank_hook
  lda #$0F
  sta inidisp_shadow
  ldx #$ACE1
  stx rng
  jsr oam_begin
  jsr oam_finish
  jmp game_main
.endproc

.proc rts_only
  rts
.endproc

.proc irq
  rti
.endproc

.proc nmi
  rep #$30
  pha
  phx
  phy
  phb
  phd
  .a16
  .i16
  lda #$0000
  tcd
  A8
  phk
  plb
  lda RDNMI
  lda nmi_ready
  bne :+
  jmp late
:
  ; registers first, so they are in place before the first line
  lda nmi_flags
  bit #NMI_SCROLL
  beq no_scroll
  ldx #0
  ldy #0
:
  lda scroll,x                  ; each register takes two writes, low byte first
  sta BG1HOFS,y
  lda scroll+1,x
  sta BG1HOFS,y
  inx
  inx
  iny
  cpy #6
  bne :-
no_scroll:
  ldx #0
  jsr (vblank_hook,x)
  lda hdmaen_shadow
  sta HDMAEN
  lda inidisp_shadow
  sta INIDISP

  lda nmi_flags
  bit #NMI_OAM
  beq no_oam
  stz OAMADDL
  stz OAMADDH
  stz DMAP0
  lda #$04
  sta BBAD0
  ldx #.loword(oam_buf)
  stx A1T0L
  stz A1B0
  ldx #544
  stx DAS0L
  lda #$01
  sta MDMAEN
no_oam:
  lda nmi_flags
  bit #NMI_PALETTE
  beq no_palette
  stz CGADD
  stz DMAP0
  lda #$22
  sta BBAD0
  ldx #.loword(palette)
  stx A1T0L
  stz A1B0
  ldx #512
  stx DAS0L
  lda #$01
  sta MDMAEN
no_palette:
  lda nmi_flags
  bit #NMI_TEXT
  beq no_text
  jsr upload_rows
no_text:
  stz nmi_flags
  stz nmi_ready
late:
  rep #$30
  inc frame_count
  pld
  plb
  ply
  plx
  pla
  rti
.endproc

zero_byte: .byte 0

; The text rows marked in text_rows, 64 bytes each.
.proc upload_rows
  lda #$80
  sta VMAIN
  lda #$01
  sta DMAP0
  lda #$18
  sta BBAD0
  stz A1B0
  A16
  ldy #0
loop:
  lsr text_rows+2
  ror text_rows
  bcc next
  tya
  asl a
  asl a
  asl a
  asl a
  asl a
  clc
  adc text_vram
  sta VMADDL
  tya
  asl a
  asl a
  asl a
  asl a
  asl a
  asl a
  clc
  adc #.loword(text_map)
  sta A1T0L
  lda #64
  sta DAS0L
  A8
  lda #$01
  sta MDMAEN
  A16
next:
  iny
  cpy #30
  bne loop
  stz text_rows
  stz text_rows+2
  A8
  rts
.endproc

; Marks the text row of map byte offset X for upload (keeps X and Y).
.proc text_touch
  phx
  phy
  A16
  txa
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  and #31
  tay
  lda #1
  ldx #0
  cpy #16
  bcc :+
  ldx #2
  tya
  sec
  sbc #16
  tay
  lda #1
:
  cpy #0
  beq :+
  asl a
  dey
  bra :-
:
  ora text_rows,x
  sta text_rows,x
  A8
  lda #NMI_TEXT
  tsb nmi_flags
  ply
  plx
  rts
.endproc

; Waits for the next V-blank to upload the frame, then reads pad 1 and feeds
; the sound processor one queued command.
.proc wait_frame
  lda #1
  sta nmi_ready
:
  wai
  lda nmi_ready
  bne :-
  A16
  lda pad
  eor #$FFFF
  and JOY1L
  sta pad_new
  lda JOY1L
  sta pad
  A8
  jmp sound_update
.endproc

.proc screen_off
  lda #$8F
  sta INIDISP
  stz NMITIMEN
  stz HDMAEN
  rts
.endproc

.proc screen_on
  jsr upload_now
  lda #$0F
  sta inidisp_shadow
  lda #$81                      ; NMI and pad auto-read
  sta NMITIMEN
  jmp wait_frame
.endproc

; With the screen off: the palette and the text map go up at once rather
; than over the next V-blanks.
.proc upload_now
  stz CGADD
  stz DMAP0
  lda #$22
  sta BBAD0
  ldx #.loword(palette)
  stx A1T0L
  stz A1B0
  ldx #512
  stx DAS0L
  lda #$01
  sta MDMAEN
  ldx text_vram
  beq :+
  lda #$80
  sta VMAIN
  stx VMADDL
  lda #$01
  sta DMAP0
  lda #$18
  sta BBAD0
  ldx #.loword(text_map)
  stx A1T0L
  stz A1B0
  ldx #2048
  stx DAS0L
  lda #$01
  sta MDMAEN
:
  ldx #0
  stx text_rows
  stx text_rows+2
  lda nmi_flags
  and #.lobyte(~(NMI_PALETTE | NMI_TEXT))
  sta nmi_flags
  rts
.endproc

; ptr0 = source, X = VRAM word address, Y = byte count.
.proc dma_vram
  lda #$80
  sta VMAIN
  stx VMADDL
  lda #$01
  sta DMAP0
  lda #$18
  sta BBAD0
  ldx ptr0
  stx A1T0L
  lda ptr0+2
  sta A1B0
  sty DAS0L
  lda #$01
  sta MDMAEN
  rts
.endproc

; X = VRAM word address, Y = byte count, A = fill byte for both bytes.
.proc dma_vram_fill
  sta tmp3
  lda #$80
  sta VMAIN
  stx VMADDL
  lda #$09
  sta DMAP0
  lda #$18
  sta BBAD0
  ldx #tmp3
  stx A1T0L
  stz A1B0
  sty DAS0L
  lda #$01
  sta MDMAEN
  rts
.endproc

; Sprites: oam_begin, then oam_put per sprite (spr_x signed, spr_y screen row,
; spr_tile, spr_attr, spr_big 0/1), then oam_finish hides the rest.
.proc oam_begin
  ldx #0
  stx oam_index
  A16
  ldx #0
:
  stz oam_buf+512,x
  inx
  inx
  cpx #32
  bne :-
  A8
  rts
.endproc

.proc oam_put
  ldx oam_index
  cpx #512
  bcs done
  A16
  lda spr_x
  cmp #256
  bcc visible
  cmp #.loword(-64)
  bcs visible
  A8
done:
  rts
  .a16
visible:
  A8
  sta oam_buf,x
  lda spr_y
  clc
  adc #OAM_Y_BIAS
  sta oam_buf+1,x
  lda spr_tile
  sta oam_buf+2,x
  lda spr_attr
  sta oam_buf+3,x
  ; high bits: x bit 8 and size, at byte $200 + n / 4, bits 2 x (n & 3)
  lda spr_big
  and #1
  asl a
  sta tmp3
  lda spr_x+1
  and #1
  ora tmp3
  sta tmp3
  A16
  txa
  lsr a
  lsr a
  pha
  and #3
  tay
  pla
  lsr a
  lsr a
  tax
  A8
  lda tmp3
  cpy #0
  beq :++
:
  asl a
  asl a
  dey
  bne :-
:
  ora oam_buf+512,x
  sta oam_buf+512,x
  A16
  lda oam_index
  clc
  adc #4
  sta oam_index
  A8
  rts
.endproc

.proc oam_finish
  ldx oam_index
  lda #$F0
:
  cpx #512
  bcs :+
  sta oam_buf+1,x
  inx
  inx
  inx
  inx
  bra :-
:
  lda nmi_flags
  ora #NMI_OAM
  sta nmi_flags
  rts
.endproc

.proc text_clear
  A16
  ldx #0
:
  stz text_map,x
  inx
  inx
  cpx #2048
  bne :-
  lda #$FFFF
  sta text_rows
  sta text_rows+2
  A8
  lda nmi_flags
  ora #NMI_TEXT
  sta nmi_flags
  rts
.endproc

; X = map word index (row x 32 + column), ptr0 = NUL-ended text.
.proc text_print
  A16
  txa
  asl a
  tax
  A8
  jsr text_touch
  ldy #0
loop:
  lda [ptr0],y
  beq done
  sec
  sbc #32
  clc
  adc text_font
  sta text_map,x
  lda text_attr
  sta text_map+1,x
  inx
  inx
  iny
  bra loop
done:
  lda nmi_flags
  ora #NMI_TEXT
  sta nmi_flags
  rts
.endproc

; tmp0 = value, X = map word index of the first digit, Y = digit count.
.proc text_num
  sty tmp1
  A16
  txa
  clc
  adc tmp1
  dec a
  asl a
  tax                           ; the last digit's byte offset
  lda tmp0
  sta tmp2
  A8
  jsr text_touch
loop:
  ldy tmp2
  sty WRDIVL
  lda #10
  sta WRDIVB
  nop                           ; the divider's result time
  nop
  nop
  nop
  ldy RDDIVL
  sty tmp2
  lda RDMPYL
  clc
  adc #'0' - 32
  sta text_map,x
  lda text_attr
  sta text_map+1,x
  dex
  dex
  dec tmp1
  bne loop
  lda nmi_flags
  ora #NMI_TEXT
  sta nmi_flags
  rts
.endproc

; Starts a play: counts it in battery RAM, then the flight song and the start
; sound. A nonzero A (the music muted) mutes it again.
.proc game_start
  pha
  A16
  inc sram_plays
  A8
  jsr sram_save
  lda #2
  jsr sound_cmd
  lda #SND_SFX + SFX_START
  jsr sound_cmd
  pla
  beq :+
  jsr music_off
:
  rts
.endproc

; Mutes the music and says so in the top line.
.proc music_off
  lda #SND_MUTE
  jsr sound_cmd
  lda #TX_RED
  sta text_attr
  ldx #.loword(s_musicoff)
  stx ptr0
  lda #^s_musicoff
  sta ptr0+2
  ldx #2 * 32 + 22
  jmp text_print
.endproc

; START toggles the pause: the screen dims and "PAUSED" shows at text map
; index X. A = the pause flag in, the new flag out (flags set from it).
.proc pause_check
  pha
  A16
  lda pad_new
  and #PAD_START
  A8
  beq keep
  pla
  eor #1
  pha
  beq resume
  lda #$08
  sta inidisp_shadow
  ldy #.loword(s_paused)
  bra show
resume:
  lda #$0F
  sta inidisp_shadow
  ldy #.loword(s_blank6)
show:
  lda #TX_WHITE
  sta text_attr
  sty ptr0
  lda #^s_paused
  sta ptr0+2
  jsr text_print
  lda #SND_SFX + SFX_PAUSE
  jsr sound_cmd
keep:
  pla
  rts
.endproc

s_musicoff: .asciiz "MUSIC OFF"
s_paused:   .asciiz "PAUSED"
s_blank6:   .asciiz "      "

; The pad display: a line of button names, each lit while its button is held.
s_padline: .asciiz "   < > ^ _ A B X Y L R ST SL    "
; column offset, button, cells
pad_cells:
  .word 0,  PAD_LEFT,   1
  .word 2,  PAD_RIGHT,  1
  .word 4,  PAD_UP,     1
  .word 6,  PAD_DOWN,   1
  .word 8,  PAD_A,      1
  .word 10, PAD_B,      1
  .word 12, PAD_X,      1
  .word 14, PAD_Y,      1
  .word 16, PAD_L,      1
  .word 18, PAD_R,      1
  .word 20, PAD_START,  2
  .word 23, PAD_SELECT, 2
pad_cells_end:

; X = map word index of the display's row; the buttons start at column 3.
.proc pad_display_init
  stx pad_base
  lda #TX_DIM
  sta text_attr
  lda #64
  sta text_font
  ldx #.loword(s_padline)
  stx ptr0
  lda #^s_padline
  sta ptr0+2
  ldx pad_base
  jsr text_print
  stz text_font
  A16
  lda pad_base
  clc
  adc #3
  sta pad_base
  A8
  ldx #$FFFF
  stx shown_pad
  rts
.endproc

.proc pad_display
  ldx pad
  cpx shown_pad
  bne :+
  rts
:
  stx shown_pad
  ldy #0
cell:
  A16
  lda pad_cells+2,y
  and pad
  A8
  beq off
  lda #TX_LIT
  bra set
off:
  lda #TX_DIM
set:
  sta tmp1
  A16
  lda pad_cells,y
  clc
  adc pad_base
  asl a
  tax
  lda pad_cells+4,y
  sta tmp0
  A8
:
  lda tmp1
  sta text_map+1,x
  inx
  inx
  dec tmp0
  bne :-
  A16
  tya
  clc
  adc #6
  tay
  A8
  cpy #pad_cells_end - pad_cells
  bne cell
  jmp text_touch

.endproc

; Returns a random byte in A (xorshift of rng).
.proc rand
  A16
  lda rng
  asl a
  asl a
  asl a
  asl a
  asl a
  asl a
  asl a
  eor rng
  sta rng
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  eor rng
  sta rng
  xba
  and #$FF00
  eor rng
  sta rng
  A8
  rts
.endproc

; Battery RAM: magic (4 bytes), high score, plays, option, check word.
.proc sram_check
  A16
  lda sram_option
  and #$00FF
  clc
  adc sram_hi
  clc
  adc sram_plays
  eor #$5AA5
  rts                           ; A 16-bit on return
.endproc

.proc sram_load
  ldx #0
:
  lda f:SRAM,x
  cmp sram_magic,x
  bne bad
  inx
  cpx #4
  bne :-
  A16
  lda f:SRAM+4
  sta sram_hi
  lda f:SRAM+6
  sta sram_plays
  A8
  lda f:SRAM+8
  sta sram_option
  jsr sram_check
  .a16
  cmp f:SRAM+10
  A8
  bne bad
  rts
bad:
  ldx #0
  stx sram_hi
  stx sram_plays
  stz sram_option
  jmp sram_save
.endproc

.proc sram_save
  ldx #0
:
  lda sram_magic,x
  sta f:SRAM,x
  inx
  cpx #4
  bne :-
  A16
  lda sram_hi
  sta f:SRAM+4
  lda sram_plays
  sta f:SRAM+6
  A8
  lda sram_option
  sta f:SRAM+8
  jsr sram_check
  .a16
  sta f:SRAM+10
  A8
  rts
.endproc

; Waits until port 0 reads A, at most about 65536 tries; carry set on time-out.
.proc wait_port0
  ldx #0
  stx timeout
:
  cmp APUIO0
  beq ok
  dec timeout
  bne :-
  dec timeout+1
  bne :-
  sec
  rts
ok:
  clc
  rts
.endproc

SPC_BLOCK_SIZE = __SPCSONG_LOAD__ + __SPCSONG_SIZE__ - __SPCDIR_LOAD__

; Uploads the sound program through the boot program's protocol and starts it.
.proc sound_boot
  stz sound_ok
  ldx #0
  stx timeout
wait_ready:                     ; ports 0 and 1 read $AA, $BB
  A16
  lda APUIO0
  cmp #$BBAA
  A8
  beq ready
  dec timeout
  bne wait_ready
  dec timeout+1
  bne wait_ready
  rts
ready:
  ldx #.loword(__SPCDIR_LOAD__)
  stx ptr0
  lda #^__SPCDIR_LOAD__
  sta ptr0+2
  ldx #__SPCDIR_RUN__
  stx APUIO2
  lda #$01
  sta APUIO1
  lda #$CC
  sta APUIO0
  jsr wait_port0
  bcs fail
  ldy #0
byte:
  lda [ptr0],y
  sta APUIO1
  tya
  sta APUIO0
  jsr wait_port0
  bcs fail
  iny
  cpy #SPC_BLOCK_SIZE
  bne byte
  ldx #spc_entry                ; the jump: command 0 and a kick two past the last index
  stx APUIO2
  stz APUIO1
  tya
  inc a
  bne :+
  inc a
:
  sta APUIO0
  jsr wait_port0
  bcs fail
  ldx #0                        ; the program says it runs
  stx timeout
:
  lda APUIO1
  cmp #$5A
  beq running
  dec timeout
  bne :-
  dec timeout+1
  bne :-
fail:
  rts
running:
  lda APUIO0
  sta snd_seq
  ldx #0
  stx snd_head
  stx snd_tail
  lda #1
  sta sound_ok
  rts
.endproc

; A = command; kept in an eight-entry queue, sent one a frame. Keeps X and Y.
.proc sound_cmd
  phx
  pha
  lda snd_tail
  inc a
  and #7
  cmp snd_head
  beq full
  ldx snd_tail
  pla
  sta snd_queue,x
  lda snd_tail
  inc a
  and #7
  sta snd_tail
  plx
  rts
full:
  pla
  plx
  rts
.endproc

.proc sound_update
  lda sound_ok
  beq done
  lda snd_head
  cmp snd_tail
  beq done
  lda APUIO0
  cmp snd_seq
  bne done                      ; the previous command is not taken yet
  ldx snd_head
  lda snd_queue,x
  sta APUIO1
  inc snd_seq
  lda snd_seq
  sta APUIO0
  lda snd_head
  inc a
  and #7
  sta snd_head
done:
  rts
.endproc
