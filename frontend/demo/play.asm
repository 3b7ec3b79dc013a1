; STARFALL play: the player's ship moves along the bottom of a night sky;
; stars and meteors fall. A caught star scores 10, a meteor that reaches
; the ground scores 1, a meteor that hits the ship costs a life. The more
; stars caught, the more and faster things fall. After the third hit the
; game is over; a new high score goes to the disk.

FIELD_TOP:      equ 8                   ; graphics lines: the sky starts under the score row
GROUND:         equ 184                 ; the ground starts here
LEAVE_Y:        equ GROUND - SPRITE_ROWS ; a falling object lower than this has landed
PLAYER_TOP:     equ 124
PLAYER_BOTTOM:  equ GROUND - SPRITE_ROWS - 2
PLAYER_MAX_X:   equ 640 - 24            ; the sprite's three bytes stay on the line
PLAYER_STEP:    equ 4
PLAYER_SLOT:    equ SLOTS - 1           ; drawn last, over the falling objects
HIT_X:          equ 12                  ; how close counts as a catch or a hit
HIT_Y:          equ 10
START_LIVES:    equ 3

play_palette:
        db 0, 0, 0                      ; 0 black
        db 0, 0, 2                      ; 1 night sky
        db 1, 1, 4                      ; 2 the sky near the horizon
        db 2, 1, 3                      ; 3 mountains and ground
        db 7, 2, 1                      ; 4 meteors
        db 1, 6, 7                      ; 5 the ship
        db 7, 7, 1                      ; 6 stars
        db 7, 7, 7                      ; 7 white

play_text:
        db 0, 2, AT_YELLOW, AT_PLAIN
        db "SCORE", 0
        db 0, 8, AT_WHITE, AT_PLAIN
        db "000000", 0
        db 0, 30, AT_GREEN, AT_PLAIN
        db "HI-SCORE", 0
        db 0, 39, AT_WHITE, AT_PLAIN
        db "000000", 0
        db 0, 64, AT_CYAN, AT_PLAIN
        db "SHIPS", 0
        db 0, 70, AT_RED, AT_PLAIN
        db "   ", 0
        db 0FFh
SCORE_COLUMN:   equ 8
HISCORE_COLUMN: equ 39
LIVES_COLUMN:   equ 70

; Mountain peaks: x, the peak's line; the slopes fall one line every two
; pixels. 0FFFFh ends.
peaks:
        dw 40
        db 150
        dw 150
        db 138
        dw 290
        db 156
        dw 410
        db 136
        dw 540
        db 148
        dw 660
        db 142
        dw 0FFFFh

play_init:
        ld a, ST_PLAY
        call set_state
        call clear_slots
        call gv_clear
        call text_clear
        ld hl, play_palette
        call set_palette
        call draw_field
        ld hl, play_text
        call print_items
        xor a
        ld hl, score
        ld (hl), a
        inc hl
        ld (hl), a
        inc hl
        ld (hl), a
        ld (caught), a
        ld hl, objects
        ld b, OBJECTS * OBJ_SIZE
pi_clear:
        ld (hl), a
        inc hl
        djnz pi_clear
        ld a, START_LIVES
        ld (lives), a
        ld hl, (PLAYER_MAX_X / 2) & 0FFF8h
        ld (player_x), hl
        ld a, PLAYER_BOTTOM
        ld (player_y), a
        ld a, 30
        ld (spawn_wait), a
        ld a, 1
        ld (score_dirty), a
        call show_status
        ld hl, game_tune
        jp music_start

play_frame:
        call restore_sprites
        ld a, (pressed)
        and BTN_ESC
        jp nz, title_init
        call move_player
        call spawn_object
        call move_objects
        call draw_sprites
        call show_status
        ld a, (lives)
        or a
        ret nz
        jp over_init

; The sky (dithered towards the horizon), a few fixed stars, the mountains
; and the ground.
draw_field:
        call alu_logic
        ld c, FIELD_TOP
df_line:
        ld a, c
        call line_addr
        ld a, 1
        call alu_colour
        push bc
        push hl
        ld b, 80
        ld c, 0FFh
        call fill_bytes
        pop hl
        pop bc
        ld a, c                         ; below line 96: a quarter more of colour 2 every 22 lines
        sub 96
        jr c, df_next
        ld e, 0
df_level:
        inc e
        sub 22
        jr nc, df_level
        ld a, e                         ; 1-4
        cp 4
        jr c, df_pattern
        ld a, 3
df_pattern:
        add a, a
        bit 0, c
        jr z, df_even
        inc a
df_even:
        push bc
        push hl
        ld hl, dither
        ld e, a
        ld d, 0
        add hl, de
        ld c, (hl)
        ld a, 2
        call alu_colour
        pop hl
        ld b, 80
        call fill_bytes
        pop bc
df_next:
        inc c
        ld a, c
        cp GROUND
        jr c, df_line
        ; The ground.
        ld a, 3
        call alu_colour
        ld a, GROUND
        call line_addr
        ld bc, (200 - GROUND) * 80
df_ground:
        ld (hl), 0FFh
        inc hl
        dec bc
        ld a, b
        or c
        jr nz, df_ground
        call draw_stars
        jp draw_mountains

; Quarter steps of the dither: pattern on even lines, on odd lines.
dither:
        db 00h, 00h, 88h, 22h, 0AAh, 55h, 77h, 0DDh

; Sixty stars, the same every game.
draw_stars:
        ld hl, (seed)
        push hl
        ld hl, 2718h
        ld (seed), hl
        ld b, 60
dst_star:
        push bc
        call random
        ld a, h                         ; x: 0-639
        and 03h
        ld h, a
        ld de, 640
        or a
        sbc hl, de
        jr nc, dst_star_x
        add hl, de
        jr dst_have_x
dst_star_x:
        srl h                           ; 384-1023 went past: halve what is over
        rr l
dst_have_x:
        push hl
        call random
        ld a, l
        and 07h
        cp 5
        ld a, 7                         ; white, or yellow now and then
        jr c, dst_colour
        ld a, 6
dst_colour:
        call alu_colour
        ld a, h                         ; line: 8-135
        and 7Fh
        add a, FIELD_TOP
        pop hl
        call plot
        pop bc
        djnz dst_star
        pop hl
        ld (seed), hl
        ret

; Each pixel column x gets mountain from the highest slope over it down to
; the ground.
draw_mountains:
        ld a, 3
        call alu_colour
        ld hl, 0
dm_column:
        push hl
        ld c, GROUND                    ; the top line found so far
        ld ix, peaks
dm_peak:
        ld e, (ix + 0)
        ld d, (ix + 1)
        ld a, d
        cp 0FFh
        jr z, dm_have
        push hl
        or a
        sbc hl, de
        jr nc, dm_distance
        ex de, hl                       ; negative: |x - peak| = peak - x
        ld hl, 0
        or a
        sbc hl, de
dm_distance:
        srl h
        rr l
        ld a, h
        or a
        jr nz, dm_far
        ld a, l
        add a, (ix + 2)
        jr c, dm_far
        cp c
        jr nc, dm_far
        ld c, a
dm_far: pop hl
        inc ix
        inc ix
        inc ix
        jr dm_peak
dm_have:
        ld a, c
        cp GROUND
        jr nc, dm_next
        ld a, l                         ; the column's bit
        and 7
        ld b, a
        ld a, 80h
        jr z, dm_bit
dm_shift:
        rrca
        djnz dm_shift
dm_bit: ld (scratch), a
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        ex de, hl
        ld a, c
        call line_addr
        add hl, de
        ld a, GROUND
        sub c
        ld b, a
        ld a, (scratch)
        ld de, 80
dm_down:
        ld (hl), a
        add hl, de
        djnz dm_down
dm_next:
        pop hl
        inc hl
        ld de, 640
        ld a, l
        cp e
        jr nz, dm_column
        ld a, h
        cp d
        jr nz, dm_column
        ret

move_player:
        ld a, (buttons)
        ld b, a
        ld hl, (player_x)
        ld de, PLAYER_STEP
        bit 0, b                        ; BTN_LEFT
        jr z, mp_right
        or a
        sbc hl, de
        jr nc, mp_right
        ld hl, 0
mp_right:
        bit 1, b                        ; BTN_RIGHT
        jr z, mp_x
        add hl, de
        push hl
        ld de, PLAYER_MAX_X + 1
        or a
        sbc hl, de
        pop hl
        jr c, mp_x
        ld hl, PLAYER_MAX_X
mp_x:   ld (player_x), hl
        ld a, (player_y)
        bit 2, b                        ; BTN_UP
        jr z, mp_down
        sub 2
        cp PLAYER_TOP
        jr nc, mp_down
        ld a, PLAYER_TOP
mp_down:
        bit 3, b                        ; BTN_DOWN
        jr z, mp_y
        add a, 2
        cp PLAYER_BOTTOM + 1
        jr c, mp_y
        ld a, PLAYER_BOTTOM
mp_y:   ld (player_y), a
        ret

; The pace: every eight stars caught, one level more (up to 5).
level:  ld a, (caught)
        rrca
        rrca
        rrca
        and 1Fh
        cp 5
        ret c
        ld a, 5
        ret

spawn_object:
        ld hl, spawn_wait
        dec (hl)
        ret nz
        call level
        ld c, a
        add a, a
        add a, a
        neg
        add a, 28                       ; 28 frames apart at first, 8 at level 5
        ld (spawn_wait), a
        ld ix, objects
        ld b, OBJECTS
        ld de, OBJ_SIZE
so_find:
        ld a, (ix + OBJ_TYPE)
        or a
        jr z, so_found
        add ix, de
        djnz so_find
        ret
so_found:
        call random
        ld a, l                         ; a meteor one time in four, at level 3 and up one in two
        and 03h
        ld b, SPR_METEOR
        jr z, so_type
        dec a
        jr nz, so_star
        ld a, c
        cp 3
        jr nc, so_type
so_star:
        ld b, SPR_STAR
so_type:
        ld (ix + OBJ_TYPE), b
        ld a, h                         ; speed 1-2, faster with the level
        and 01h
        inc a
        srl c
        add a, c
        ld (ix + OBJ_SPEED), a
        call random                     ; x: 0-616
        ld a, h
        and 03h
        ld h, a
so_x:   push hl
        ld de, PLAYER_MAX_X + 1
        or a
        sbc hl, de
        pop hl
        jr c, so_have_x
        ld de, -408
        add hl, de
        jr so_x
so_have_x:
        ld (ix + OBJ_X), l
        ld (ix + OBJ_X + 1), h
        ld (ix + OBJ_Y), FIELD_TOP
        ret

move_objects:
        ld ix, objects
        ld b, OBJECTS
mo_object:
        push bc
        ld a, (ix + OBJ_TYPE)
        or a
        jr z, mo_next
        ld a, (ix + OBJ_Y)
        add a, (ix + OBJ_SPEED)
        ld (ix + OBJ_Y), a
        cp LEAVE_Y + 1
        jr c, mo_near
        ld a, (ix + OBJ_TYPE)           ; landed: a meteor dodged scores 1
        ld (ix + OBJ_TYPE), 0
        cp SPR_METEOR
        jr nz, mo_next
        ld a, 01h
        call add_score
        jr mo_next
mo_near:
        ld hl, player_y
        sub (hl)
        jr nc, mo_dy
        neg
mo_dy:  cp HIT_Y
        jr nc, mo_next
        ld l, (ix + OBJ_X)
        ld h, (ix + OBJ_X + 1)
        ld de, (player_x)
        or a
        sbc hl, de
        jr nc, mo_dx
        ex de, hl
        ld hl, 0
        or a
        sbc hl, de
mo_dx:  ld a, h
        or a
        jr nz, mo_next
        ld a, l
        cp HIT_X
        jr nc, mo_next
        ld a, (ix + OBJ_TYPE)
        ld (ix + OBJ_TYPE), 0
        cp SPR_STAR
        jr nz, mo_hit
        ld a, 10h                       ; BCD 10
        call add_score
        ld hl, caught                   ; counted up to 255, where the pace stays
        inc (hl)
        jr nz, mo_caught
        dec (hl)
mo_caught:
        ld a, SFX_CATCH
        call sfx_start
        jr mo_next
mo_hit: ld hl, lives
        dec (hl)
        ld a, 1
        ld (score_dirty), a
        ld a, SFX_CRASH
        call sfx_start
mo_next:
        ld de, OBJ_SIZE
        add ix, de
        pop bc
        dec b
        jp nz, mo_object
        ret

; Adds the BCD number A to the score.
add_score:
        ld hl, score + 2
        add a, (hl)
        daa
        ld (hl), a
        dec hl
        ld a, (hl)
        adc a, 0
        daa
        ld (hl), a
        dec hl
        ld a, (hl)
        adc a, 0
        daa
        ld (hl), a
        ld a, 1
        ld (score_dirty), a
        ret

draw_sprites:
        ld ix, objects
        ld b, 0
dsp_object:
        ld a, (ix + OBJ_TYPE)
        or a
        jr z, dsp_next
        push bc
        ld l, (ix + OBJ_X)
        ld h, (ix + OBJ_X + 1)
        ld c, (ix + OBJ_Y)
        call draw_sprite
        pop bc
dsp_next:
        ld de, OBJ_SIZE
        add ix, de
        inc b
        ld a, b
        cp OBJECTS
        jr c, dsp_object
        ld hl, (player_x)
        ld a, (player_y)
        ld c, a
        ld b, PLAYER_SLOT
        ld a, SPR_PLAYER
        jp draw_sprite

; The score row: score, high score and ships left, when they changed.
show_status:
        call alu_off
        ld a, (score_dirty)
        or a
        ret z
        xor a
        ld (score_dirty), a
        ld b, 0
        ld c, SCORE_COLUMN
        call text_addr
        ex de, hl
        ld hl, score
        call put_bcd
        ld b, 0
        ld c, HISCORE_COLUMN
        call text_addr
        ex de, hl
        ld hl, hiscore
        call put_bcd
        ld b, 0
        ld c, LIVES_COLUMN
        call text_addr
        ld a, (lives)
        ld b, START_LIVES
ss_ship:
        ld c, ' '
        or a
        jr z, ss_put
        ld c, '*'
        dec a
ss_put: ld (hl), c
        inc hl
        djnz ss_ship
        ret

; ---- game over ----

over_text:
        db 11, 35, AT_RED, AT_REVERSE
        db " GAME OVER ", 0
        db 0FFh
record_text:
        db 13, 33, AT_YELLOW, AT_BLINK
        db "NEW HI-SCORE!", 0
        db 0FFh
saved_text:
        db 15, 31, AT_GREEN, AT_PLAIN
        db "SAVED ON THE DISK", 0
        db 0FFh
unsaved_text:
        db 15, 26, AT_RED, AT_PLAIN
        db "THE DISK COULD NOT BE WRITTEN", 0
        db 0FFh

over_init:
        ld a, ST_OVER
        call set_state
        ld hl, over_tune
        call music_start
        ld hl, over_text
        call print_items
        xor a
        ld (new_record), a
        ld hl, score                    ; better than the high score?
        ld de, hiscore
        ld b, 3
oi_compare:
        ld a, (de)
        cp (hl)
        jr c, oi_record
        ret nz
        inc hl
        inc de
        djnz oi_compare
        ret
oi_record:
        ld hl, score
        ld de, hiscore
        ld bc, 3
        ldir
        ld a, 1
        ld (new_record), a
        ld (score_dirty), a
        call show_status
        ld hl, record_text
        call print_items
        call hiscore_save
        ld hl, saved_text
        or a
        jr z, oi_saved
        ld hl, unsaved_text
oi_saved:
        jp print_items

; Back to the title after six seconds, or on the trigger after one.
over_frame:
        ld hl, (timer)
        ld de, 360
        or a
        sbc hl, de
        jp nc, title_init
        ld hl, (timer)
        ld de, 60
        or a
        sbc hl, de
        ret c
        ld a, (pressed)
        and BTN_FIRE
        ret z
        jp title_init
