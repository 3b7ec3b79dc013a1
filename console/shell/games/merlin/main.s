; merlin - "ARVEL IV": fly north over the forest river, shoot the wisps and
; the falling rocks, catch the crystals.
;
; The picture is 240 lines tall (overscan); the shell crops its last two.
; The title splits the picture with HDMA: mode 1 text at the top and bottom,
; a mode 7 emblem that turns and breathes in between, over a sky gradient of
; colour maths. In flight, mode 1: BG1 the land scrolling down, BG2 the
; clouds on the sub screen, blended half over the land (colour maths), BG3
; the score line and the pad display.
;
; Pad: the D-pad flies, B or Y fires, A drops a bomb (three a game; the
; screen flashes), X turns the clouds off and on, L and R change the hull
; colour, SELECT turns the music off and on, START starts and pauses. The
; bottom line lights each button while it is held. Battery RAM keeps the
; high score, the number of plays and the hull and cloud choice.

.p816
.include "engine.inc"
.include "header.inc"
.include "sfx.inc"
.include "art.inc"

.export game_main, sram_magic
.import font_2bpp, font_2bpp_end

cart_header "ARVEL IV", $01

; VRAM word addresses in flight
VRAM_BG_TILES = $0000
VRAM_SPRITES  = $2000
VRAM_FONT     = $4000
VRAM_TEXT_MAP = $5000
VRAM_BG1_MAP  = $5800
VRAM_BG2_MAP  = $6000
; on the title: mode 7 in $0000-$3FFF, sprites here
VRAM_TITLE_SPRITES = $6000

; sprite tiles (16 x 16 sprite k at (k % 8) x 2 + (k / 8) x 32)
T_SHIP    = 0
T_SHIP2   = 2
T_BOLT    = 4
T_WISP    = 6
T_WISP2   = 8
T_ROCK    = 10
T_ROCK2   = 12
T_CRYSTAL = 14
T_BOOM    = 32
T_BOOM2   = 34

A_SHIP    = $30                 ; priority 3, palette 0
A_BOLT    = $32
A_WISP    = $34
A_ROCK    = $36
A_CRYSTAL = $38
A_BOOM    = $3A

E_NONE    = 0
E_WISP    = 1
E_ROCK    = 2
E_CRYSTAL = 3
E_BOOM    = 4
MAX_ENT   = 12
MAX_SHOTS = 4

OPT_HULL      = $03
OPT_NO_CLOUDS = $04

PAD_ROW = 28

.segment "ZEROPAGE"
px:          .res 2
py:          .res 2
bg1y:        .res 2
bg2y:        .res 2
lives:       .res 1
bombs:       .res 1
score:       .res 2
shown_score: .res 2
invuln:      .res 1
shot_cd:     .res 1
paused:      .res 1
muted:       .res 1
spawn_timer: .res 1
timer:       .res 2
new_hi:      .res 1
flash:       .res 1
ts_shadow:   .res 1
angle:       .res 1

.segment "BSS"
ent_type:    .res MAX_ENT * 2
ent_x:       .res MAX_ENT * 2
ent_y:       .res MAX_ENT * 2
ent_base:    .res MAX_ENT * 2
ent_t:       .res MAX_ENT * 2
shot_x:      .res MAX_SHOTS * 2
shot_y:      .res MAX_SHOTS * 2

.segment "RODATA"
sram_magic: .byte "MRLN"

s_title:    .asciiz "ARVEL IV"
s_push:     .asciiz "PUSH START"
s_blank10:  .asciiz "          "
s_hiscore:  .asciiz "HI-SCORE"
s_plays:    .asciiz "PLAYS"
s_help1:    .asciiz "L R HULL   X CLOUDS"
s_help2:    .asciiz "A BOMB  SELECT MUSIC"
s_score:    .asciiz "SCORE"
s_hi:       .asciiz "HI"
s_over:     .asciiz "GAME OVER"
s_newhi:    .asciiz "NEW HIGH SCORE!"
s_blank9:   .asciiz "         "

; The title's split: mode 1 text above and below a band of mode 7.
title_modes:  .byte 33, $09, 64, $07, 64, $07, 1, $09, 0
title_layers: .byte 33, $14, 64, $11, 64, $11, 1, $14, 0

.macro print col, row, attr, str
  lda #attr
  sta text_attr
  ldx #.loword(str)
  stx ptr0
  lda #^str
  sta ptr0+2
  ldx #(row) * 32 + (col)
  jsr text_print
.endmacro

.macro number col, row, attr, var, digits
  lda #attr
  sta text_attr
  ldx var
  stx tmp0
  ldx #(row) * 32 + (col)
  ldy #digits
  jsr text_num
.endmacro

.macro dma_to_vram src, dest, bytes
  ldx #.loword(src)
  stx ptr0
  lda #^src
  sta ptr0+2
  ldx #dest
  ldy #bytes
  jsr dma_vram
.endmacro

.segment "CODE"
.a8
.i16

.proc game_main
  jsr sram_load
  jsr sound_boot
  jmp title
.endproc

; Hull colours of the option into sprite palette 0.
.proc apply_hull
  lda sram_option
  and #OPT_HULL
  A16
  and #$00FF
  asl a
  asl a
  asl a
  asl a
  asl a
  tax
  A8
  ldy #0
:
  lda f:ship_variants,x
  sta palette + 256,y
  inx
  iny
  cpy #32
  bne :-
  lda nmi_flags
  ora #NMI_PALETTE
  sta nmi_flags
  rts
.endproc

.proc apply_clouds
  lda sram_option
  and #OPT_NO_CLOUDS
  beq :+
  stz ts_shadow
  rts
:
  lda #$02
  sta ts_shadow
  rts
.endproc

; X, L, R and SELECT do the same on every screen.
.proc option_buttons
  A16
  lda pad_new
  A8
  bit #.lobyte(PAD_X)
  beq no_x
  lda sram_option
  eor #OPT_NO_CLOUDS
  sta sram_option
  jsr apply_clouds
  jsr sram_save
  lda #SND_SFX + SFX_BLIP
  jsr sound_cmd
no_x:
  A16
  lda pad_new
  A8
  bit #.lobyte(PAD_L)
  beq no_l
  lda sram_option
  dec a
  jsr set_hull
no_l:
  A16
  lda pad_new
  A8
  bit #.lobyte(PAD_R)
  beq no_r
  lda sram_option
  inc a
  jsr set_hull
no_r:
  A16
  lda pad_new
  and #PAD_SELECT
  A8
  beq no_select
  lda muted
  eor #1
  sta muted
  beq unmute
  jsr music_off
  bra no_select
unmute:
  lda #SND_UNMUTE
  jsr sound_cmd
  print 22, 2, TX_RED, s_blank9
no_select:
  rts
.endproc

.proc set_hull
  and #OPT_HULL
  sta tmp0
  lda sram_option
  and #.lobyte(~OPT_HULL)
  ora tmp0
  sta sram_option
  jsr apply_hull
  jsr sram_save
  lda #SND_SFX + SFX_BLIP
  jmp sound_cmd
.endproc

.proc copy_palette                ; ptr0 = 512 bytes of colours
  ldy #0
:
  lda [ptr0],y
  sta palette,y
  iny
  cpy #512
  bne :-
  jmp apply_hull
.endproc

; ---------------------------------------------------------------- title

.proc title
  jsr screen_off
  lda #$04                      ; 240 lines
  sta SETINI

  ldx #0                        ; mode 7: clear map and tiles, then the emblem
  ldy #0
  lda #0
  jsr dma_vram_fill
  stz VMAIN                     ; map cells: low bytes, one row of 16 at a time
  stz DMAP0
  lda #$18
  sta BBAD0
  lda #^m7_cells
  sta A1B0
  ldx #0
cells:
  stx tmp0
  A16
  txa
  xba
  lsr a                         ; row x 128
  sta VMADDL
  lda tmp0
  asl a
  asl a
  asl a
  asl a
  clc
  adc #.loword(m7_cells)
  sta A1T0L
  lda #16
  sta DAS0L
  A8
  lda #$01
  sta MDMAEN
  ldx tmp0
  inx
  cpx #16
  bne cells
  lda #$80                      ; tiles: high bytes
  sta VMAIN
  ldx #0
  stx VMADDL
  lda #$19
  sta BBAD0
  ldx #.loword(m7_tiles)
  stx A1T0L
  ldx #m7_tiles_end - m7_tiles
  stx DAS0L
  lda #$01
  sta MDMAEN

  dma_to_vram font_2bpp, VRAM_FONT, font_2bpp_end - font_2bpp
  dma_to_vram sprite_tiles, VRAM_TITLE_SPRITES, sprite_tiles_end - sprite_tiles
  ldx #.loword(palette_title)
  stx ptr0
  lda #^palette_title
  sta ptr0+2
  jsr copy_palette

  lda #$09
  sta BGMODE
  lda #$80                      ; nothing outside the playfield
  sta M7SEL
  lda #.lobyte(VRAM_TEXT_MAP >> 8)
  sta BG3SC
  lda #VRAM_FONT >> 12
  sta BG34NBA
  lda #$60 | (VRAM_TITLE_SPRITES >> 13)
  sta OBSEL
  lda #$14
  sta TM
  stz TS
  lda #$02
  sta CGWSEL
  stz CGWSEL
  lda #$20                      ; the fixed colour over the backdrop
  sta CGADSUB

  lda #$02                      ; HDMA 1, 2: the sky into COLDATA
  sta DMAP0 + $10
  lda #$32
  sta BBAD0 + $10
  stz DMAP0 + $20
  sta BBAD0 + $20
  lda #^sky_rg
  sta A1B0 + $10
  sta A1B0 + $20
  ldx #.loword(sky_rg)
  stx A1T0L + $10
  ldx #.loword(sky_b)
  stx A1T0L + $20
  stz DMAP0 + $30               ; HDMA 3, 4: BGMODE and TM per band
  lda #$05
  sta BBAD0 + $30
  stz DMAP0 + $40
  lda #$2C
  sta BBAD0 + $40
  lda #^title_modes
  sta A1B0 + $30
  sta A1B0 + $40
  ldx #.loword(title_modes)
  stx A1T0L + $30
  ldx #.loword(title_layers)
  stx A1T0L + $40
  lda #$1E
  sta hdmaen_shadow

  ldx #VRAM_TEXT_MAP
  stx text_vram
  ldx #.loword(-64)             ; the emblem's centre at (128, row 96)
  stx scroll
  ldx #.loword(-34)
  stx scroll+2
  ldx #0
  stx scroll+8
  ldx #VSCROLL_BIAS
  stx scroll+10
  lda #NMI_SCROLL
  tsb nmi_flags
  ldx #.loword(title_vblank)
  stx vblank_hook

  jsr text_clear
  ldx #PAD_ROW * 32
  jsr pad_display_init
  print 12, 1, TX_GOLD, s_title
  print 9, 22, TX_WHITE, s_hiscore
  print 9, 23, TX_WHITE, s_plays
  number 18, 22, TX_GOLD, sram_hi, 5
  number 18, 23, TX_GOLD, sram_plays, 5
  print 6, 25, TX_DIM, s_help1
  print 6, 26, TX_DIM, s_help2
  lda #1
  jsr sound_cmd
  lda muted
  beq :+
  jsr music_off
:
  jsr screen_on

loop:
  jsr wait_frame
  jsr option_buttons
  jsr pad_display
  inc angle

  lda frame_count               ; blink PUSH START
  and #$1F
  bne no_blink
  lda frame_count
  and #$20
  beq show_push
  print 11, 20, TX_WHITE, s_blank10
  bra no_blink
show_push:
  print 11, 20, TX_WHITE, s_push
no_blink:

  jsr oam_begin                 ; the ship circles the emblem
  lda angle
  A16
  and #$00FF
  tax
  A8
  lda f:orbit_x,x
  sta spr_x
  stz spr_x+1
  lda f:orbit_y,x
  sta spr_y
  jsr ship_tile
  sta spr_tile
  lda #A_SHIP
  sta spr_attr
  stz spr_big
  jsr oam_put
  jsr oam_finish

  A16
  lda pad_new
  and #PAD_START
  A8
  bne :+
  jmp loop
:
  jmp play
.endproc

; The emblem's matrix for this frame, in V-blank.
.proc title_vblank
  lda angle
  A16
  and #$00FF
  asl a
  asl a
  asl a
  tax
  A8
  lda f:m7_rotation,x
  sta M7A
  lda f:m7_rotation+1,x
  sta M7A
  lda f:m7_rotation+2,x
  sta M7B
  lda f:m7_rotation+3,x
  sta M7B
  lda f:m7_rotation+4,x
  sta M7C
  lda f:m7_rotation+5,x
  sta M7C
  lda f:m7_rotation+6,x
  sta M7D
  lda f:m7_rotation+7,x
  sta M7D
  lda #64
  sta M7X
  stz M7X
  sta M7Y
  stz M7Y
  rts
.endproc

; A = the ship's tile of this frame (the flame flickers).
.proc ship_tile
  lda frame_count
  and #$04
  beq :+
  lda #T_SHIP2
  rts
:
  lda #T_SHIP
  rts
.endproc

; ---------------------------------------------------------------- play

.proc play
  jsr screen_off
  dma_to_vram bg_tiles, VRAM_BG_TILES, bg_tiles_end - bg_tiles
  dma_to_vram land_map, VRAM_BG1_MAP, 4096
  dma_to_vram cloud_map, VRAM_BG2_MAP, 4096
  dma_to_vram sprite_tiles, VRAM_SPRITES, sprite_tiles_end - sprite_tiles
  ldx #.loword(palette_game)
  stx ptr0
  lda #^palette_game
  sta ptr0+2
  jsr copy_palette

  lda #$09
  sta BGMODE
  lda #.lobyte(VRAM_BG1_MAP >> 8) | 2   ; 32 x 64
  sta BG1SC
  lda #.lobyte(VRAM_BG2_MAP >> 8) | 2
  sta BG2SC
  stz BG12NBA
  lda #$60 | (VRAM_SPRITES >> 13)
  sta OBSEL
  lda #$15                      ; BG1, BG3, sprites on the main screen
  sta TM
  jsr apply_clouds
  lda #$02                      ; maths with the sub screen: the clouds
  sta CGWSEL
  lda #$41                      ; half the sum over BG1
  sta CGADSUB
  stz hdmaen_shadow
  ldx #.loword(play_vblank)
  stx vblank_hook

  ldx #0
  stx bg1y
  stx bg2y
  stx scroll
  stx scroll+4
  stx scroll+8
  ldx #VSCROLL_BIAS
  stx scroll+2
  stx scroll+6
  stx scroll+10
  lda #NMI_SCROLL
  tsb nmi_flags

  jsr text_clear
  ldx #PAD_ROW * 32
  jsr pad_display_init
  print 1, 1, TX_WHITE, s_score
  print 14, 1, TX_WHITE, s_hi
  number 17, 1, TX_GOLD, sram_hi, 5

  ldx #0
  stx score
  ldx #$FFFF
  stx shown_score
  ldx #120
  stx px
  ldx #200
  stx py
  lda #3
  sta lives
  sta bombs
  lda #60
  sta invuln
  sta spawn_timer
  stz shot_cd
  stz paused
  stz flash
  ldx #0
:
  stz ent_type,x
  inx
  cpx #MAX_ENT * 2
  bne :-
  ldx #0
:
  stz shot_y,x
  inx
  cpx #MAX_SHOTS * 2
  bne :-

  lda muted
  jsr game_start
  jsr hud
  jsr screen_on

loop:
  jsr wait_frame
  jsr option_buttons
  jsr pad_display
  lda paused
  ldx #14 * 32 + 13
  jsr pause_check
  sta paused
  bne draw

  jsr move_player
  jsr scroll_world
  jsr fire
  jsr bomb
  jsr move_shots
  jsr move_entities
  jsr spawn
  jsr hit_tests
  jsr hud
  lda invuln
  beq :+
  dec invuln
:
  lda flash
  beq draw
  dec flash
draw:
  jsr draw_all
  lda lives
  beq :+
  jmp loop
:
  jmp game_over
.endproc

; Clouds on the sub screen, and the bomb's flash: while it lasts, every
; layer gets a fixed white added that fades out.
.proc play_vblank
  lda ts_shadow
  sta TS
  lda flash
  beq calm
  stz CGWSEL
  lda #$3F
  sta CGADSUB
  lda flash
  asl a
  dec a
  ora #$E0
  sta COLDATA
  rts
calm:
  lda #$02
  sta CGWSEL
  lda #$41
  sta CGADSUB
  lda #$E0
  sta COLDATA
  rts
.endproc

.proc move_player
  A16
  lda pad
  bit #PAD_LEFT
  beq :+
  dec px
  dec px
:
  bit #PAD_RIGHT
  beq :+
  inc px
  inc px
:
  bit #PAD_UP
  beq :+
  dec py
  dec py
:
  bit #PAD_DOWN
  beq :+
  inc py
  inc py
:
  lda px
  cmp #8
  bpl :+
  lda #8
:
  cmp #233
  bmi :+
  lda #232
:
  sta px
  lda py
  cmp #24
  bpl :+
  lda #24
:
  cmp #209
  bmi :+
  lda #208
:
  sta py
  A8
  rts
.endproc

.proc scroll_world
  A16
  dec bg1y                      ; the land comes down a pixel a frame
  lda bg1y
  clc
  adc #VSCROLL_BIAS
  sta scroll+2
  dec bg2y                      ; the clouds, nearer, twice as fast
  dec bg2y
  lda bg2y
  clc
  adc #VSCROLL_BIAS
  sta scroll+6
  lda frame_count               ; and drift with the wind
  lsr a
  lsr a
  lsr a
  sta scroll+4
  A8
  lda #NMI_SCROLL
  tsb nmi_flags
  rts
.endproc

.proc fire
  lda shot_cd
  beq :+
  dec shot_cd
  rts
:
  A16
  lda pad
  and #PAD_B | PAD_Y
  A8
  bne :+
  rts
:
  ldx #0
find:
  lda shot_y,x
  beq free
  inx
  inx
  cpx #MAX_SHOTS * 2
  bne find
  rts
free:
  A16
  lda px
  sta shot_x,x
  lda py
  sec
  sbc #10
  sta shot_y,x
  A8
  lda #8
  sta shot_cd
  lda #SND_SFX + SFX_SHOT
  jmp sound_cmd
.endproc

; A: every wisp and rock on the screen bursts, and the screen flashes.
.proc bomb
  A16
  lda pad_new
  and #PAD_A
  A8
  bne :+
  rts
:
  lda bombs
  bne :+
  rts
:
  dec bombs
  lda #16
  sta flash
  ldx #0
loop:
  lda ent_type,x
  cmp #E_WISP
  beq burst
  cmp #E_ROCK
  bne next
burst:
  lda #E_BOOM
  sta ent_type,x
  stz ent_t,x
  A16
  lda score
  clc
  adc #20
  bcc :+
  lda #$FFFF
:
  sta score
  A8
next:
  inx
  inx
  cpx #MAX_ENT * 2
  bne loop
  lda #SND_SFX + SFX_EXPLODE
  jmp sound_cmd
.endproc

.proc move_shots
  ldx #0
loop:
  lda shot_y,x
  beq next
  sec
  sbc #6
  cmp #8
  bcs :+
  lda #0
:
  sta shot_y,x
next:
  inx
  inx
  cpx #MAX_SHOTS * 2
  bne loop
  rts
.endproc

.proc move_entities
  ldx #0
loop:
  lda ent_type,x
  bne :+
  jmp next
:
  A16
  inc ent_t,x
  A8
  lda ent_type,x
  cmp #E_WISP
  bne not_wisp
  A16                           ; wisps weave down
  inc ent_y,x
  lda ent_t,x
  lsr a
  and #$003F
  phx
  tax
  lda f:wobble,x
  plx
  and #$00FF
  cmp #$0080
  bcc :+
  ora #$FF00
:
  clc
  adc ent_base,x
  sta ent_x,x
  A8
  bra check_y
not_wisp:
  cmp #E_ROCK
  bne not_rock
  A16                           ; rocks fall fast
  inc ent_y,x
  inc ent_y,x
  A8
  bra check_y
not_rock:
  cmp #E_CRYSTAL
  bne not_crystal
  A16
  inc ent_y,x
  A8
  bra check_y
not_crystal:
  lda ent_t,x                   ; explosions fade
  cmp #20
  bcc check_y
  stz ent_type,x
  bra next
check_y:
  A16
  lda ent_y,x
  bmi on
  cmp #240
  bcc on
  A8
  stz ent_type,x
  bra next
on:
  A8
next:
  inx
  inx
  cpx #MAX_ENT * 2
  beq :+
  jmp loop
:
  rts
.endproc

.proc spawn
  dec spawn_timer
  beq :+
  rts
:
  jsr rand
  and #$1F
  clc
  adc #20
  sta spawn_timer
  ldx #0
find:
  lda ent_type,x
  beq free
  inx
  inx
  cpx #MAX_ENT * 2
  bne find
  rts
free:
  A16
  lda #.loword(-16)
  sta ent_y,x
  A8
  stz ent_t,x
  stz ent_t+1,x
  jsr rand
  and #$7F
  clc
  adc #32
  sta ent_base,x
  stz ent_base+1,x
  sta ent_x,x
  stz ent_x+1,x
  jsr rand
  cmp #90
  bcc wisp
  cmp #180
  bcc rock
  lda #E_CRYSTAL
  bra place
wisp:
  lda #E_WISP
  bra place
rock:
  lda #E_ROCK
place:
  sta ent_type,x
  rts
.endproc

; Carry set when the entity X is within 12 pixels of (tmp0, tmp1) both ways.
.proc near
  A16
  lda ent_x,x
  sec
  sbc tmp0
  bpl :+
  eor #$FFFF
  inc a
:
  cmp #12
  bcs no
  lda ent_y,x
  sec
  sbc tmp1
  bpl :+
  eor #$FFFF
  inc a
:
  cmp #12
  bcs no
  A8
  sec
  rts
no:
  A8
  clc
  rts
.endproc

.proc add_score                 ; A16 = points
  .a16
  clc
  adc score
  bcc :+
  lda #$FFFF
:
  sta score
  A8
  rts
.endproc

.proc hit_tests
  ldy #0
shot:
  lda shot_y,y
  beq next_shot
  A16
  lda shot_x,y
  sta tmp0
  lda shot_y,y
  and #$00FF
  sta tmp1
  A8
  ldx #0
target:
  lda ent_type,x
  cmp #E_WISP
  beq test
  cmp #E_ROCK
  bne next_target
test:
  jsr near
  bcc next_target
  lda #0
  sta shot_y,y
  lda ent_type,x
  pha
  lda #E_BOOM
  sta ent_type,x
  stz ent_t,x
  pla
  cmp #E_WISP
  A16
  beq :+
  lda #20
  bra :++
:
  lda #30
:
  jsr add_score
  .a8
  lda #SND_SFX + SFX_EXPLODE
  jsr sound_cmd
  bra next_shot
next_target:
  inx
  inx
  cpx #MAX_ENT * 2
  bne target
next_shot:
  iny
  iny
  cpy #MAX_SHOTS * 2
  bne shot

  ldx px
  stx tmp0
  ldx py
  stx tmp1
  ldx #0
ent:
  lda ent_type,x
  beq next_ent
  cmp #E_BOOM
  beq next_ent
  jsr near
  bcc next_ent
  lda ent_type,x
  cmp #E_CRYSTAL
  bne hurt
  stz ent_type,x
  A16
  lda #10
  jsr add_score
  .a8
  lda #SND_SFX + SFX_GEM
  jsr sound_cmd
  bra next_ent
hurt:
  lda invuln
  bne next_ent
  lda #E_BOOM
  sta ent_type,x
  stz ent_t,x
  dec lives
  lda #90
  sta invuln
  lda #SND_SFX + SFX_HURT
  jsr sound_cmd
next_ent:
  inx
  inx
  cpx #MAX_ENT * 2
  bne ent
  rts
.endproc

; Score, lives and bombs, rewritten when they change.
.proc hud
  ldx score
  cpx shown_score
  beq :+
  stx shown_score
  number 7, 1, TX_GOLD, score, 5
:
  ldx #(1 * 32 + 25) * 2
  lda lives
  ldy #'@' - 32
  jsr icons
  ldx #(2 * 32 + 25) * 2
  lda bombs
  ldy #'*' - 32
  ; fall through
.endproc

; A = count, Y = icon tile, X = byte offset of five cells.
.proc icons
  sta tmp1
  sty tmp2
  stz tmp0
loop:
  lda tmp0
  cmp tmp1
  lda #0
  bcs :+
  lda tmp2
:
  cmp text_map,x
  beq same
  sta text_map,x
  jsr text_touch
same:
  lda #TX_RED
  sta text_map+1,x
  inx
  inx
  inc tmp0
  lda tmp0
  cmp #5
  bne loop
  rts
.endproc

.proc draw_all
  jsr oam_begin
  stz spr_big
  lda invuln
  and #$04
  bne no_ship
  ldx px
  stx spr_x
  lda py
  sta spr_y
  jsr ship_tile
  sta spr_tile
  lda #A_SHIP
  sta spr_attr
  jsr oam_put
no_ship:
  ldy #0
shots:
  lda shot_y,y
  beq next_shot
  sta spr_y
  ldx shot_x,y
  stx spr_x
  lda #T_BOLT
  sta spr_tile
  lda #A_BOLT
  sta spr_attr
  phy
  jsr oam_put
  ply
next_shot:
  iny
  iny
  cpy #MAX_SHOTS * 2
  bne shots

  ldy #0
ents:
  lda ent_type,y
  beq next_ent
  ldx ent_x,y
  stx spr_x
  lda ent_y,y
  sta spr_y
  lda ent_t,y
  and #$08
  sta tmp0
  lda ent_type,y
  cmp #E_WISP
  bne :+
  lda #T_WISP
  ldx #A_WISP
  bra animated
:
  cmp #E_ROCK
  bne :+
  lda #T_ROCK
  ldx #A_ROCK
  bra animated
:
  cmp #E_CRYSTAL
  bne :+
  lda #T_CRYSTAL
  ldx #A_CRYSTAL
  bra put
:
  lda #T_BOOM
  ldx #A_BOOM
animated:
  pha
  lda tmp0
  beq :+
  pla
  inc a
  inc a
  bra put
:
  pla
put:
  sta spr_tile
  txa
  sta spr_attr
  phy
  jsr oam_put
  ply
next_ent:
  iny
  iny
  cpy #MAX_ENT * 2
  bne ents
  jmp oam_finish
.endproc

; ---------------------------------------------------------------- over

.proc game_over
  lda #SND_STOP
  jsr sound_cmd
  lda #SND_SFX + SFX_OVER
  jsr sound_cmd
  stz new_hi
  stz flash
  A16
  lda score
  cmp sram_hi
  A8
  beq :+
  bcc :+
  ldx score
  stx sram_hi
  jsr sram_save
  lda #1
  sta new_hi
:
  print 11, 13, TX_WHITE, s_over
  lda new_hi
  beq :+
  print 8, 15, TX_GOLD, s_newhi
  number 17, 1, TX_GOLD, sram_hi, 5
:
  ldx #240
  stx timer
loop:
  jsr wait_frame
  jsr pad_display
  jsr move_entities
  jsr draw_all
  ldx timer
  dex
  stx timer
  beq done
  cpx #180
  bcs loop
  A16
  lda pad_new
  and #PAD_START
  A8
  beq loop
done:
  ldx #.loword(rts_only)
  stx vblank_hook
  jmp title
.endproc
