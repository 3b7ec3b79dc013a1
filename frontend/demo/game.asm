; STARFALL: catch the falling stars, dodge the meteors.
;
; The boot sector loads this program to 1000h (whole tracks from track 1
; on; byte 3 says how many) and jumps here with low memory switched to RAM.
; The program owns the machine from then on: its own interrupt table (the
; retrace for the frame pace, the sound chip's timer B for the music), the
; text screen the ROM set up (80 x 25 with colour attributes), the graphics
; planes in 640 x 200 colour with an analogue palette, and the disk unit for
; the high score.
;
; The main loop waits for each retrace and runs one frame of the current
; state: the title screen, play, or the game-over screen.

        include 'hw.inc'

        org GAME
        jp start
        db (game_end - GAME + 4095) / 4096     ; tracks the boot sector loads

start:  di
        ld sp, STACK_TOP
        ld hl, VARS                     ; variables start clear
        ld de, VARS + 1
        ld bc, 03FFh
        ld (hl), 0
        ldir
        ld a, SCREEN31
        out (P_SCREEN31), a
        ld a, MISC32
        ld (port32), a
        out (P_MISC32), a
        ld a, ALU_OFF
        out (P_ALU_CTRL), a
        xor a                           ; port40 is 0 already
        out (P_STATUS40), a
        ld hl, 1                        ; the random numbers need a seed that is not 0
        ld (seed), hl
        call make_line_table
        call shift_sprites
        call text_clear
        ; Interrupts: the table, then the retrace and the sound chip (level 4,
        ; always enabled) in.
        ld hl, vector_table
        ld de, VECTORS
        ld bc, 16
        ldir
        ld a, VECTORS >> 8
        ld i, a
        im 2
        ld a, 02h                       ; retrace only; the 600 Hz timer stays out
        out (P_INT_MASK), a
        ld a, 08h
        out (P_INT_LEVEL), a
        call sound_init
        ei
        call hiscore_load
        call title_init

main_loop:
        call wait_frame
        ld hl, (timer)
        inc hl
        ld (timer), hl
        call read_input
        ld a, (state)
        cp ST_PLAY
        jr z, ml_play
        cp ST_OVER
        jr z, ml_over
        call title_frame
        jr main_loop
ml_play:
        call play_frame
        jr main_loop
ml_over:
        call over_frame
        jr main_loop

; Waits for the next retrace interrupt.
wait_frame:
        ld a, (frames)
        ld b, a
wf_wait:
        halt
        ld a, (frames)
        cp b
        jr z, wf_wait
        ret

; Enters state A with its frame count at 0.
set_state:
        ld (state), a
        ld hl, 0
        ld (timer), hl
        ret

; ---- interrupts ----
vector_table:
        dw irq_none, irq_retrace, irq_none, irq_none
        dw irq_sound, irq_none, irq_none, irq_none

; Level 1: a frame has gone by. The beep ends here too.
irq_retrace:
        push af
        push hl
        ld hl, (frames)
        inc hl
        ld (frames), hl
        ld a, (beep_left)
        or a
        jr z, ir_done
        dec a
        ld (beep_left), a
        jr nz, ir_done
        ld a, (port40)
        and ~BEEP & 0FFh
        ld (port40), a
        out (P_STATUS40), a
ir_done:
        pop hl
        pop af
irq_none:
        push af
        ld a, 08h                       ; the acknowledge closed the priority level
        out (P_INT_LEVEL), a
        pop af
        ei
        reti

; A short click of the beeper (2400 Hz for two frames).
click:  di
        ld a, (port40)
        or BEEP
        ld (port40), a
        out (P_STATUS40), a
        ld a, 2
        ld (beep_left), a
        ei
        ret

; HL = a random number (xorshift, 16 bits). Keeps BC, DE.
random: ld hl, (seed)
        ld a, h
        rra
        ld a, l
        rra
        xor h
        ld h, a
        ld a, l
        rra
        ld a, h
        rra
        xor l
        ld l, a
        xor h
        ld h, a
        ld (seed), hl
        ret

        include 'input.asm'
        include 'video.asm'
        include 'sprites.asm'
        include 'title.asm'
        include 'play.asm'
        include 'calendar.asm'
        include 'disk.asm'
        include 'sound.asm'
        include 'music.asm'
        include 'art.inc'

game_end:
        if game_end > 8000h
        ds -1                           ; the game outgrew 1000h-7FFFh
        endif
