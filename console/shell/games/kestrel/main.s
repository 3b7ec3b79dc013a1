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
.include "game.inc"
.include "header.inc"
.include "sfx.inc"
.include "art.inc"

.export title, sram_magic
.import font_2bpp, font_2bpp_end

; What the shared play takes from this game (game.inc).
.export move_entities, draw_all, apply_switch, player_tile
.export colour_variants, actor_tiles, actor_attrs, actor_frames
.exportzp PUSH_ROW, PAUSE_ROW, OVER_ROW
.exportzp PLAYER_LEFT, PLAYER_RIGHT, PLAYER_TOP, PLAYER_BOTTOM
.exportzp E_PRIZE, A_PLAYER, SHOT_TILE, SHOT_ATTR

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

; entities (E_NONE and E_BOOM in game.inc)
E_GEM     = 1
E_VULTURE = 2
E_DEVIL   = 3
E_PRIZE   = E_GEM

OPT_DUSK = OPT_SWITCH           ; the sky; L and R change the plumage (OPT_COLOURS)

PAD_ROW   = 26
PUSH_ROW  = 12
PAUSE_ROW = 13
OVER_ROW  = 12

PLAYER_LEFT   = 8
PLAYER_RIGHT  = 224
PLAYER_TOP    = 20
PLAYER_BOTTOM = 180
A_PLAYER      = A_KESTREL
SHOT_TILE     = T_SHOT
SHOT_ATTR     = A_SHOT

apply_switch    = apply_sky
player_tile     = kestrel_frame
colour_variants = kestrel_variants

.segment "ZEROPAGE"
bg1x:        .res 2
bg2x:        .res 2             ; 8.8 fixed point
speed:       .res 2
demo_x:      .res 2
title_mode:  .res 1             ; bit 7 set on the title

.segment "RODATA"
sram_magic: .byte "KSTR"

s_arvel:    .asciiz "ARVEL V"
s_flights:  .asciiz "FLIGHTS"
s_help1:    .asciiz "L R PLUMAGE   X SKY"
s_help2:    .asciiz "SELECT MUSIC"

bob: .byte 0, 1, 2, 3, 3, 3, 2, 1, 0, $FF, $FE, $FD, $FD, $FD, $FE, $FF

; Sprites by entity type: none, gem, vulture, dust devil, burst.
actor_tiles:  .byte 0, T_GEM, T_VULTURE, T_DEVIL, T_BOOM
actor_attrs:  .byte 0, A_GEM, A_VULTURE, A_DEVIL, A_SHOT
actor_frames: .byte 0, 0, 1, 1, 1

.segment "CODE"
.a8
.i16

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
  jsr apply_colours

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
  jsr title_music
  jsr screen_on

loop:
  jsr title_frame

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

  jsr play_reset
  ldx #40
  stx px
  ldx #96
  stx py

  lda muted
  jsr game_start
  jsr hud
  jsr screen_on

loop:
  jsr play_frame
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
  jsr fire_slot
  bcs free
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
  lda #28
  jsr spawn_slot
  bcs free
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
  lda #50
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

  jmp player_hits               ; the kestrel against everything
.endproc

.proc hud
  number 7, 1, TX_GOLD, score, 5
  ldx #(1 * 32 + 25) * 2          ; a heart per life
  lda lives
  ldy #'@' - 32
  jmp icons
.endproc

.proc draw_all
  jsr oam_begin
  jsr draw_actors
  jsr draw_sun
  jmp oam_finish
.endproc
