; The play both games share: the game's start, the option buttons, the
; title's frame, the player and its hits, the lives display, the sprites of
; the actors and the game-over screen. What each game gives it is listed in
; game.inc.

.p816
.include "engine.inc"
.include "game.inc"
.include "sfx.inc"

.export game_main
.import title, move_entities, draw_all, apply_switch, player_tile
.import colour_variants, actor_tiles, actor_attrs, actor_frames
; byte values
.importzp PUSH_ROW, PAUSE_ROW, OVER_ROW
.importzp PLAYER_LEFT, PLAYER_RIGHT, PLAYER_TOP, PLAYER_BOTTOM
.importzp E_PRIZE, A_PLAYER, SHOT_TILE, SHOT_ATTR

.segment "ZEROPAGE"
px:          .res 2
py:          .res 2
score:       .res 2
lives:       .res 1
invuln:      .res 1
shot_cd:     .res 1
spawn_timer: .res 1
paused:      .res 1
muted:       .res 1
new_hi:      .res 1
timer:       .res 2

.segment "BSS"
ent_type:    .res MAX_ENT * 2
ent_x:       .res MAX_ENT * 2
ent_y:       .res MAX_ENT * 2
ent_base:    .res MAX_ENT * 2
ent_t:       .res MAX_ENT * 2
shot_x:      .res MAX_SHOTS * 2
shot_y:      .res MAX_SHOTS * 2

.segment "RODATA"
s_push:     .asciiz "PUSH START"
s_blank10:  .asciiz "          "
s_hiscore:  .asciiz "HI-SCORE"
s_score:    .asciiz "SCORE"
s_hi:       .asciiz "HI"
s_over:     .asciiz "GAME OVER"
s_newhi:    .asciiz "NEW HIGH SCORE!"
s_blank9:   .asciiz "         "

.segment "CODE"
.a8
.i16

.proc game_main
  jsr sram_load
  jsr sound_boot
  jmp title
.endproc

; ---------------------------------------------------------------- options

; X, L, R and SELECT do the same on every screen.
.proc option_buttons
  A16
  lda pad_new
  A8
  bit #.lobyte(PAD_X)
  beq no_x
  lda sram_option
  eor #OPT_SWITCH
  sta sram_option
  jsr apply_switch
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
  jsr set_colours
no_l:
  A16
  lda pad_new
  A8
  bit #.lobyte(PAD_R)
  beq no_r
  lda sram_option
  inc a
  jsr set_colours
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

; A = option with new colours in bits 0-1.
.proc set_colours
  and #OPT_COLOURS
  sta tmp0
  lda sram_option
  and #.lobyte(~OPT_COLOURS)
  ora tmp0
  sta sram_option
  jsr apply_colours
  jsr sram_save
  lda #SND_SFX + SFX_BLIP
  jmp sound_cmd
.endproc

.proc apply_colours
  lda sram_option
  and #OPT_COLOURS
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
  lda f:colour_variants,x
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

; ---------------------------------------------------------------- title

.proc title_music
  lda #1
  jsr sound_cmd
  lda muted
  beq :+
  jsr music_off
:
  rts
.endproc

.proc title_frame
  jsr wait_frame
  jsr option_buttons
  jsr pad_display
  lda frame_count               ; PUSH START blinks
  and #$1F
  bne done
  lda #TX_WHITE
  sta text_attr
  ldx #.loword(s_push)
  lda frame_count
  and #$20
  beq :+
  ldx #.loword(s_blank10)
:
  stx ptr0
  lda #^s_push
  sta ptr0+2
  ldx #PUSH_ROW * 32 + 11
  jsr text_print
done:
  rts
.endproc

; ---------------------------------------------------------------- play

.proc play_reset
  ldx #0
  stx score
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
  stz shot_x,x
  stz shot_y,x
  inx
  cpx #MAX_SHOTS * 2
  bne :-
  rts
.endproc

.proc play_frame
  jsr wait_frame
  jsr option_buttons
  jsr pad_display
  lda paused
  ldx #PAUSE_ROW * 32 + 13
  jsr pause_check
  sta paused                    ; flags from pause_check
  rts
.endproc

; B or Y fires while held, one shot per cool-down: carry set and X = a free
; shot slot when a shot goes now (the caller places it and sets shot_cd).
.proc fire_slot
  lda shot_cd
  beq :+
  dec shot_cd
  clc
  rts
:
  A16
  lda pad
  and #PAD_B | PAD_Y
  A8
  beq none
  ldx #0
find:
  lda shot_y,x
  beq free
  inx
  inx
  cpx #MAX_SHOTS * 2
  bne find
none:
  clc
  rts
free:
  sec
  rts
.endproc

; A = least frames between two entities: when the next one is due, the
; time after it is set (A plus a random 0-31) and, when a slot is free,
; carry is set with X = that slot.
.proc spawn_slot
  dec spawn_timer
  bne none
  pha
  jsr rand
  and #$1F
  clc
  adc 1,s
  sta spawn_timer
  pla
  ldx #0
find:
  lda ent_type,x
  beq free
  inx
  inx
  cpx #MAX_ENT * 2
  bne find
none:
  clc
  rts
free:
  sec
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
  lda px                        ; keep it on the screen
  cmp #PLAYER_LEFT
  bpl :+
  lda #PLAYER_LEFT
:
  cmp #PLAYER_RIGHT + 1
  bmi :+
  lda #PLAYER_RIGHT
:
  sta px
  lda py
  cmp #PLAYER_TOP
  bpl :+
  lda #PLAYER_TOP
:
  cmp #PLAYER_BOTTOM + 1
  bmi :+
  lda #PLAYER_BOTTOM
:
  sta py
  A8
  rts
.endproc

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

.proc add_score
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

.proc player_hits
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
  cmp #E_PRIZE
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

; Only the cells that change are sent.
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

; Between oam_begin and oam_finish.
.proc draw_actors
  stz spr_big
  lda invuln
  and #$04
  bne no_player
  ldx px
  stx spr_x
  lda py
  sta spr_y
  jsr player_tile
  sta spr_tile
  lda #A_PLAYER
  sta spr_attr
  jsr oam_put
no_player:
  ldy #0
shots:
  lda shot_y,y
  beq next_shot
  sta spr_y
  ldx shot_x,y
  stx spr_x
  lda #SHOT_TILE
  sta spr_tile
  lda #SHOT_ATTR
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
  A16
  and #$00FF
  tax
  A8
  lda f:actor_attrs,x
  sta spr_attr
  lda f:actor_tiles,x
  sta spr_tile
  lda f:actor_frames,x
  beq put
  lda tmp0
  beq put
  inc spr_tile
  inc spr_tile
put:
  phy
  jsr oam_put
  ply
next_ent:
  iny
  iny
  cpy #MAX_ENT * 2
  bne ents
  rts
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
  print 11, OVER_ROW, TX_WHITE, s_over
  lda new_hi
  beq :+
  print 8, OVER_ROW + 2, TX_GOLD, s_newhi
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
  ldx #.loword(rts_only)        ; the title sets its own
  stx vblank_hook
  jmp title
.endproc
