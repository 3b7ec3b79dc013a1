; kestrel - "Sandveil": fly a kestrel over the desert, collect gems, shoot
; vultures, dodge dust devils.
;
; Mode 1 with three layers: BG1 the near dunes (scrolling fast), BG2 the far
; mesas (slow), BG3 the score line and the pad display (fixed, in front). The
; sky is the backdrop plus a fixed colour that two HDMA channels change line
; by line (colour maths), so the sky is a gradient.
;
; Pad: the D-pad flies, B or Y fires, A boosts, X switches day and dusk, L
; and R change the kestrel's plumage, SELECT turns the music off and on, START
; starts and pauses. The bottom line lights each button while it is held.
; Battery RAM keeps the high score, the number of flights and the plumage and
; sky chosen; the title shows them.

.p816
.include "engine.inc"
.include "header.inc"
.include "sfx.inc"
.include "art.inc"

.export game_main, sram_magic
.import font_2bpp, font_2bpp_end

cart_header "ARVEL V SANDVEIL", $01

; VRAM word addresses
VRAM_BG_TILES = $0000
VRAM_FONT     = $3000
VRAM_SPRITES  = $4000
VRAM_BG1_MAP  = $6000
VRAM_BG2_MAP  = $6800
VRAM_TEXT_MAP = $7000

; sprite tiles (16 x 16 sprite k at (k % 8) x 2 + (k / 8) x 32)
T_KESTREL  = 0
T_KESTREL2 = 2
T_GEM      = 4
T_VULTURE  = 6
T_VULTURE2 = 8
T_SHOT     = 10
T_BOOM     = 12
T_BOOM2    = 14
T_DEVIL    = 32
T_DEVIL2   = 34
T_SUN      = 64

; sprite attributes: priority 2 in front of the dunes, palette in bits 1-3
A_KESTREL  = $20
A_GEM      = $22
A_VULTURE  = $24
A_SHOT     = $26
A_DEVIL    = $28
A_SUN      = $0A                ; priority 0: behind the mesas

; entities
E_NONE    = 0
E_GEM     = 1
E_VULTURE = 2
E_DEVIL   = 3
E_BOOM    = 4
MAX_ENT   = 12
MAX_SHOTS = 4

OPT_PLUMAGE = $03
OPT_DUSK    = $04

PAD_ROW = 26

.segment "ZEROPAGE"
px:          .res 2
py:          .res 2
bg1x:        .res 2
bg2x:        .res 2             ; 8.8 fixed point
speed:       .res 2
lives:       .res 1
score:       .res 2
invuln:      .res 1
shot_cd:     .res 1
paused:      .res 1
muted:       .res 1
spawn_timer: .res 1
timer:       .res 2
new_hi:      .res 1
demo_x:      .res 2
title_mode:  .res 1             ; bit 7 set on the title

.segment "BSS"
ent_type:    .res MAX_ENT * 2
ent_x:       .res MAX_ENT * 2
ent_y:       .res MAX_ENT * 2
ent_base:    .res MAX_ENT * 2
ent_t:       .res MAX_ENT * 2
shot_x:      .res MAX_SHOTS * 2
shot_y:      .res MAX_SHOTS * 2

.segment "RODATA"
sram_magic: .byte "KSTR"

s_arvel:    .asciiz "ARVEL V"
s_push:     .asciiz "PUSH START"
s_blank10:  .asciiz "          "
s_hiscore:  .asciiz "HI-SCORE"
s_flights:  .asciiz "FLIGHTS"
s_help1:    .asciiz "L R PLUMAGE   X SKY"
s_help2:    .asciiz "SELECT MUSIC"
s_score:    .asciiz "SCORE"
s_hi:       .asciiz "HI"
s_over:     .asciiz "GAME OVER"
s_newhi:    .asciiz "NEW HIGH SCORE!"
s_blank9:   .asciiz "         "

bob: .byte 0, 1, 2, 3, 3, 3, 2, 1, 0, $FF, $FE, $FD, $FD, $FD, $FE, $FF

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

; Loads everything a screen needs with the screen off; A16 pointer to the
; BG1 map in tmp1 (bank of the art).
.proc load_scene
  jsr screen_off
  dma_to_vram bg_tiles, VRAM_BG_TILES, bg_tiles_end - bg_tiles
  dma_to_vram font_2bpp, VRAM_FONT, font_2bpp_end - font_2bpp
  dma_to_vram sprite_tiles, VRAM_SPRITES, sprite_tiles_end - sprite_tiles
  ldx tmp1
  stx ptr0
  lda #^dune_map
  sta ptr0+2
  ldx #VRAM_BG1_MAP
  ldy #4096
  jsr dma_vram
  dma_to_vram mesa_map, VRAM_BG2_MAP, 4096

  ldx #0
:
  lda f:palette_init,x
  sta palette,x
  inx
  cpx #512
  bne :-
  jsr apply_plumage

  lda #$09                      ; mode 1, BG3 in front
  sta BGMODE
  lda #.lobyte(VRAM_BG1_MAP >> 8) | 1
  sta BG1SC
  lda #.lobyte(VRAM_BG2_MAP >> 8) | 1
  sta BG2SC
  lda #.lobyte(VRAM_TEXT_MAP >> 8)
  sta BG3SC
  lda #(VRAM_BG_TILES >> 12) | (VRAM_BG_TILES >> 8)
  sta BG12NBA
  lda #VRAM_FONT >> 12
  sta BG34NBA
  lda #$60 | (VRAM_SPRITES >> 13)  ; 16 x 16 and 32 x 32 sprites
  sta OBSEL
  lda #$17                      ; BG1, BG2, BG3, sprites
  sta TM
  stz TS
  lda #$02                      ; colour maths with the fixed colour
  sta CGWSEL
  stz CGWSEL
  lda #$20                      ; add it to the backdrop only
  sta CGADSUB
  stz SETINI

  lda #$02                      ; HDMA 1: COLDATA red and green, two writes a line
  sta DMAP0 + $10
  lda #$32
  sta BBAD0 + $10
  stz DMAP0 + $20               ; HDMA 2: COLDATA blue
  sta BBAD0 + $20
  lda #^sky_day_rg
  sta A1B0 + $10
  sta A1B0 + $20
  jsr apply_sky
  lda #$06
  sta hdmaen_shadow

  ldx #VRAM_TEXT_MAP
  stx text_vram
  ldx #0
  stx bg1x
  stx bg2x
  stx scroll
  stx scroll+4
  stx scroll+8
  ldx #VSCROLL_BIAS
  stx scroll+2
  stx scroll+6
  stx scroll+10
  lda #NMI_SCROLL | NMI_PALETTE
  sta nmi_flags
  jsr text_clear
  ldx #PAD_ROW * 32
  jmp pad_display_init
.endproc

; Plumage colours of the option into sprite palette 0.
.proc apply_plumage
  lda sram_option
  and #OPT_PLUMAGE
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
  lda f:kestrel_variants,x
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

; Sky gradient tables of the option into HDMA channels 1 and 2.
.proc apply_sky
  lda sram_option
  and #OPT_DUSK
  bne dusk
  ldx #.loword(sky_day_rg)
  stx A1T0L + $10
  ldx #.loword(sky_day_b)
  stx A1T0L + $20
  rts
dusk:
  ldx #.loword(sky_dusk_rg)
  stx A1T0L + $10
  ldx #.loword(sky_dusk_b)
  stx A1T0L + $20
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
  eor #OPT_DUSK
  sta sram_option
  jsr apply_sky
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
  jsr set_plumage
no_l:
  A16
  lda pad_new
  A8
  bit #.lobyte(PAD_R)
  beq no_r
  lda sram_option
  inc a
  jsr set_plumage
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

; A = option with a new plumage in bits 0-1.
.proc set_plumage
  and #OPT_PLUMAGE
  sta tmp0
  lda sram_option
  and #.lobyte(~OPT_PLUMAGE)
  ora tmp0
  sta sram_option
  jsr apply_plumage
  jsr sram_save
  lda #SND_SFX + SFX_BLIP
  jmp sound_cmd
.endproc

; ---------------------------------------------------------------- title

.proc title
  ldx #.loword(title_map)
  stx tmp1
  jsr load_scene
  print 12, 2, TX_GOLD, s_arvel
  print 9, 15, TX_WHITE, s_hiscore
  print 9, 16, TX_WHITE, s_flights
  number 18, 15, TX_GOLD, sram_hi, 5
  number 18, 16, TX_GOLD, sram_plays, 5
  print 6, 19, TX_DIM, s_help1
  print 10, 21, TX_DIM, s_help2
  ldx #.loword(-16)
  stx demo_x
  lda #$80
  sta title_mode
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

  ; blink PUSH START
  lda frame_count
  and #$1F
  bne no_blink
  lda frame_count
  and #$20
  beq show_push
  print 11, 12, TX_WHITE, s_blank10
  bra no_blink
show_push:
  print 11, 12, TX_WHITE, s_push
no_blink:

  A16
  lda bg2x                      ; the mesas drift
  clc
  adc #$0040
  sta bg2x
  xba
  and #$00FF
  sta scroll+4
  lda demo_x                    ; a kestrel flies across
  inc a
  cmp #280
  bmi :+
  lda #.loword(-24)
:
  sta demo_x
  A8
  lda #NMI_SCROLL
  tsb nmi_flags

  jsr oam_begin
  jsr draw_sun
  ldx demo_x
  stx spr_x
  lda frame_count
  lsr a
  lsr a
  and #$0F
  tax
  lda bob,x
  clc
  adc #112
  sta spr_y
  jsr kestrel_frame
  sta spr_tile
  lda #A_KESTREL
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

; The sun: behind the mesas on the title, high in the sky in flight.
.proc draw_sun
  ldx #196
  lda #20
  bit title_mode
  bpl :+
  ldx #210
  lda #66
:
  stx spr_x
  sta spr_y
  lda #T_SUN
  sta spr_tile
  lda #A_SUN
  sta spr_attr
  lda #1
  sta spr_big
  jsr oam_put
  stz spr_big
  rts
.endproc

; A = the kestrel's tile of this frame (wings beat every 8 frames).
.proc kestrel_frame
  lda frame_count
  and #$08
  beq :+
  lda #T_KESTREL2
  rts
:
  lda #T_KESTREL
  rts
.endproc

; ---------------------------------------------------------------- play

.proc play
  stz title_mode
  ldx #.loword(dune_map)
  stx tmp1
  jsr load_scene
  print 1, 1, TX_WHITE, s_score
  print 14, 1, TX_WHITE, s_hi
  number 17, 1, TX_GOLD, sram_hi, 5

  ldx #0
  stx score
  ldx #40
  stx px
  ldx #96
  stx py
  lda #3
  sta lives
  lda #60
  sta invuln
  sta spawn_timer
  stz shot_cd
  stz paused
  ldx #0
:
  stz ent_type,x
  inx
  cpx #MAX_ENT * 2
  bne :-
  ldx #0
:
  stz shot_x+1,x                ; x high byte $FF-free: 0 means free when y is 0
  stz shot_y,x
  inx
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
  ldx #13 * 32 + 13
  jsr pause_check
  sta paused
  bne draw

  jsr move_player
  jsr scroll_world
  jsr fire
  jsr move_shots
  jsr move_entities
  jsr spawn
  jsr hit_tests
  jsr hud
  lda invuln
  beq draw
  dec invuln
draw:
  jsr draw_all
  lda lives
  bne loop
  jmp game_over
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
  lda px                        ; keep it on the screen
  cmp #8
  bpl :+
  lda #8
:
  cmp #225
  bmi :+
  lda #224
:
  sta px
  lda py
  cmp #20
  bpl :+
  lda #20
:
  cmp #181
  bmi :+
  lda #180
:
  sta py
  A8
  rts
.endproc

.proc scroll_world
  ldx #2
  A16
  lda pad
  and #PAD_A
  beq :+
  ldx #4
:
  stx speed
  lda pad_new
  and #PAD_A
  A8
  beq :+
  lda #SND_SFX + SFX_WHOOSH
  jsr sound_cmd
:
  A16
  lda bg1x
  clc
  adc speed
  sta bg1x
  sta scroll
  lda speed
  asl a
  asl a
  asl a
  asl a
  asl a
  asl a
  clc
  adc bg2x
  sta bg2x
  xba
  and #$00FF
  sta scroll+4
  A8
  lda #NMI_SCROLL
  tsb nmi_flags
  rts
.endproc

; B or Y fires, one shot every 10 frames while held.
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
  clc
  adc #10
  sta shot_x,x
  lda py
  sta shot_y,x
  A8
  lda #10
  sta shot_cd
  lda #SND_SFX + SFX_SHOT
  jmp sound_cmd
.endproc

.proc move_shots
  ldx #0
loop:
  lda shot_y,x
  beq next
  A16
  lda shot_x,x
  clc
  adc #6
  sta shot_x,x
  cmp #256
  A8
  bcc next
  stz shot_y,x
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
  lda ent_x,x
  sec
  sbc speed
  sta ent_x,x
  A8
  lda ent_type,x
  cmp #E_GEM
  bne not_gem
  lda ent_t,x                   ; gems bob
  lsr a
  lsr a
  and #$0F
  tay
  lda bob,y
  clc
  adc ent_base,x
  sta ent_y,x
  bra check_x
not_gem:
  cmp #E_VULTURE
  bne not_vulture
  A16
  dec ent_x,x                   ; vultures fly at you
  A8
  lda ent_t,x
  and #1
  bne check_x
  lda ent_y,x
  cmp py
  beq check_x
  bcc down
  dec ent_y,x
  bra check_x
down:
  inc ent_y,x
  bra check_x
not_vulture:
  cmp #E_DEVIL
  bne not_devil
  A16
  inc ent_x,x                   ; dust devils drift slower than the ground
  A8
  lda ent_t,x
  lsr a
  lsr a
  lsr a
  and #$0F
  tay
  lda bob,y
  clc
  adc ent_base,x
  sta ent_y,x
  bra check_x
not_devil:
  lda ent_t,x                   ; explosions fade
  cmp #20
  bcc check_x
  stz ent_type,x
  bra next
check_x:
  A16
  lda ent_x,x
  bpl on
  cmp #.loword(-24)
  bcs on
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
  adc #28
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
  lda #264
  sta ent_x,x
  A8
  stz ent_t,x
  stz ent_t+1,x
  jsr rand
  cmp #120
  bcc gem
  cmp #200
  bcc vulture
  lda #E_DEVIL
  sta ent_type,x
  jsr rand
  and #$0F
  clc
  adc #156
  sta ent_base,x
  sta ent_y,x
  rts
vulture:
  lda #E_VULTURE
  bra place
gem:
  lda #E_GEM
place:
  sta ent_type,x
  jsr rand
  and #$7F
  clc
  adc #32
  sta ent_base,x
  sta ent_y,x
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
  and #$00FF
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

.proc hit_tests
  ; shots against vultures and dust devils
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
  cmp #E_VULTURE
  beq test
  cmp #E_DEVIL
  bne next_target
test:
  jsr near
  bcc next_target
  lda #0
  sta shot_y,y
  lda ent_type,x
  cmp #E_DEVIL
  beq next_shot                 ; dust devils swallow shots
  lda #E_BOOM
  sta ent_type,x
  stz ent_t,x
  A16
  lda score
  clc
  adc #50
  bcc :+
  lda #$FFFF
:
  sta score
  A8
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

  ; the kestrel against everything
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
  cmp #E_GEM
  bne hurt
  stz ent_type,x
  A16
  lda score
  clc
  adc #10
  bcc :+
  lda #$FFFF
:
  sta score
  A8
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

.proc hud
  number 7, 1, TX_GOLD, score, 5
  ldx #(1 * 32 + 25) * 2
  stz tmp0
:
  lda tmp0                      ; a heart per life, then blanks
  cmp lives
  lda #0
  bcs :+
  lda #'@' - 32
:
  sta text_map,x
  lda #TX_RED
  sta text_map+1,x
  inx
  inx
  inc tmp0
  lda tmp0
  cmp #5
  bne :--
  rts
.endproc

.proc draw_all
  jsr oam_begin
  lda #A_KESTREL                ; the kestrel, blinking while hurt
  sta spr_attr
  stz spr_big
  lda invuln
  and #$04
  bne no_kestrel
  ldx px
  stx spr_x
  lda py
  sta spr_y
  jsr kestrel_frame
  sta spr_tile
  jsr oam_put
no_kestrel:
  ldy #0
shots:
  lda shot_y,y
  beq next_shot
  sta spr_y
  ldx shot_x,y
  stx spr_x
  lda #T_SHOT
  sta spr_tile
  lda #A_SHOT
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
  sta tmp0                      ; animation phase: 0 or 8
  lda ent_type,y
  cmp #E_GEM
  bne :+
  lda #T_GEM
  ldx #A_GEM
  bra put
:
  cmp #E_VULTURE
  bne :+
  lda #T_VULTURE
  ldx #A_VULTURE
  bra animated
:
  cmp #E_DEVIL
  bne :+
  lda #T_DEVIL
  ldx #A_DEVIL
  bra animated
:
  lda #T_BOOM
  ldx #A_SHOT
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

  jsr draw_sun
  jmp oam_finish
.endproc

; ---------------------------------------------------------------- over

.proc game_over
  lda #SND_STOP
  jsr sound_cmd
  lda #SND_SFX + SFX_OVER
  jsr sound_cmd
  stz new_hi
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
  print 11, 12, TX_WHITE, s_over
  lda new_hi
  beq :+
  print 8, 14, TX_GOLD, s_newhi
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
  jmp title
.endproc
