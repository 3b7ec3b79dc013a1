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

; entities (E_NONE and E_BOOM in game.inc)
E_WISP    = 1
E_ROCK    = 2
E_CRYSTAL = 3
E_PRIZE   = E_CRYSTAL

OPT_NO_CLOUDS = OPT_SWITCH      ; L and R change the hull (OPT_COLOURS)

PAD_ROW   = 28
PUSH_ROW  = 20
PAUSE_ROW = 14
OVER_ROW  = 13

PLAYER_LEFT   = 8
PLAYER_RIGHT  = 232
PLAYER_TOP    = 24
PLAYER_BOTTOM = 208
A_PLAYER      = A_SHIP
SHOT_TILE     = T_BOLT
SHOT_ATTR     = A_BOLT

apply_switch    = apply_clouds
player_tile     = ship_tile
colour_variants = ship_variants

.segment "ZEROPAGE"
bg1y:        .res 2
bg2y:        .res 2
bombs:       .res 1
shown_score: .res 2
flash:       .res 1
ts_shadow:   .res 1
angle:       .res 1

.segment "RODATA"
sram_magic: .byte "MRLN"

s_title:    .asciiz "ARVEL IV"
s_plays:    .asciiz "PLAYS"
s_help1:    .asciiz "L R HULL   X CLOUDS"
s_help2:    .asciiz "A BOMB  SELECT MUSIC"

; The title's split: mode 1 text above and below a band of mode 7.
title_modes:  .byte 33, $09, 64, $07, 64, $07, 1, $09, 0
title_layers: .byte 33, $14, 64, $11, 64, $11, 1, $14, 0

; Sprites by entity type: none, wisp, rock, crystal, burst.
actor_tiles:  .byte 0, T_WISP, T_ROCK, T_CRYSTAL, T_BOOM
actor_attrs:  .byte 0, A_WISP, A_ROCK, A_CRYSTAL, A_BOOM
actor_frames: .byte 0, 1, 1, 0, 1

.segment "CODE"
.a8
.i16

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

.proc copy_palette                ; ptr0 = 512 bytes of colours
  ldy #0
:
  lda [ptr0],y
  sta palette,y
  iny
  cpy #512
  bne :-
  jmp apply_colours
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
  jsr title_music
  jsr screen_on

loop:
  jsr title_frame
  inc angle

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

  jsr play_reset
  ldx #$FFFF
  stx shown_score
  ldx #120
  stx px
  ldx #200
  stx py
  lda #3
  sta bombs
  stz flash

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
  stz flash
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
  jsr fire_slot
  bcs free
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
  lda #20
  jsr add_score
  .a8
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
  lda #20
  jsr spawn_slot
  bcs free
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

  jmp player_hits               ; the ship against everything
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
  jmp icons
.endproc

.proc draw_all
  jsr oam_begin
  jsr draw_actors
  jmp oam_finish
.endproc
