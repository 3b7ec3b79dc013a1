; STARFALL title screen: the logo band in the graphics planes (a dithered
; gradient painted line by line, then the letters' shadow and their two
; colours from the masks gen_art.py made), a line of kanji read from the
; kanji ROM, the texts with their colours and effects, the high score and
; the calendar's date.

KANJI_LINE:     equ 104                 ; graphics line of the kanji row
KANJI_COLUMN:   equ 30                  ; byte column: ten characters centred

title_palette:                          ; red, green, blue levels 0-7
        db 0, 0, 0                      ; 0 black
        db 0, 0, 3                      ; 1-4 the band: deep blue to dusk orange
        db 3, 0, 4
        db 6, 1, 3
        db 7, 4, 1
        db 7, 6, 2                      ; 5 the letters' gold
        db 1, 0, 1                      ; 6 their shadow
        db 7, 7, 6                      ; 7 their light, and the kanji

; "流れ星をつかまえろ！" (catch the falling stars!), JIS codes.
kanji_text:
        dw 4E2Eh, 246Ch, 4031h, 2472h, 2444h, 242Bh, 245Eh, 2428h, 246Dh, 212Ah, 0

title_text:
        ; "ﾎｼｦ ｱﾂﾒﾃ ﾊｲｽｺｱｦ ﾒｻﾞｾ!" (collect the stars, aim for the high score!)
        db 16, 30, AT_CYAN, AT_PLAIN
        db 0CEh, 0BCh, 0A6h, ' ', 0B1h, 0C2h, 0D2h, 0C3h, ' ', 0CAh, 0B2h, 0BDh, 0BAh, 0B1h, 0A6h
        db ' ', 0D2h, 0BBh, 0DEh, 0BEh, '!', 0
        db 18, 31, AT_GREEN, AT_PLAIN
        db "HI-SCORE", 0
        db 18, 41, AT_WHITE, AT_PLAIN
        db "000000", 0
        db 20, 27, AT_YELLOW, AT_REVERSE | AT_BLINK
        db " PUSH SPACE KEY OR TRIGGER ", 0
        db 22, 11, AT_WHITE, AT_PLAIN
        db "MOVE: CURSOR KEYS, TEN-KEY 4 6 8 2 OR JOYSTICK    ESC: TITLE", 0
        db 24, 2, AT_BLUE, AT_PLAIN
        db "STARFALL DEMO DISK", 0
        db 24, 64, AT_MAGENTA, AT_PLAIN
        db "0000-00-00 ---", 0
        db 0FFh

weekdays:
        db "SUNMONTUEWEDTHUFRISAT"

title_init:
        ld a, ST_TITLE
        call set_state
        call clear_slots
        call gv_clear
        call text_clear
        ld hl, title_palette
        call set_palette
        call draw_band
        call draw_letters
        ld a, 7
        call alu_colour
        ld hl, kanji_text
        ld b, KANJI_LINE
        ld c, KANJI_COLUMN
        call draw_kanji
        ld hl, title_text
        call print_items
        ld b, 18
        ld c, 41
        call text_addr
        ex de, hl
        ld hl, hiscore
        call put_bcd
        call read_calendar
        ld b, 24
        ld c, 64
        call text_addr
        ex de, hl
        call put_date
        ld hl, title_tune
        jp music_start

; Waits for SPACE, RETURN or the trigger; the frames waited seed the game.
title_frame:
        ld a, (pressed)
        and BTN_FIRE
        ret z
        call click
        ld hl, (frames)
        ld a, h
        or l
        jr nz, tf_seed
        inc hl
tf_seed:
        ld (seed), hl
        jp play_init

; The gradient band: per line a base colour, then the next colour through
; the line's dither pattern.
draw_band:
        call alu_logic
        ld ix, band_rows
        ld c, BAND_TOP
db_line:
        ld a, c
        call line_addr
        ld a, (ix + 0)
        call alu_colour
        push bc
        push hl
        ld b, 80
        ld c, 0FFh
        call fill_bytes
        pop hl
        ld a, (ix + 2)
        or a
        jr z, db_next
        ld c, a
        ld a, (ix + 1)
        call alu_colour
        ld b, 80
        call fill_bytes
db_next:
        pop bc
        inc ix
        inc ix
        inc ix
        inc c
        ld a, c
        cp BAND_TOP + BAND_LINES
        jr c, db_line
        ret

; The letters: shadow first, then their light and gold parts.
draw_letters:
        ld a, 6
        ld hl, logo_shadow
        call dl_mask
        ld a, 7
        ld hl, logo_light
        call dl_mask
        ld a, 5
        ld hl, logo_gold
dl_mask:
        call alu_colour
        push hl
        ld a, LOGO_Y
        call line_addr
        ld de, LOGO_X
        add hl, de
        ex de, hl
        pop hl
        ld b, LOGO_W
        ld c, LOGO_H
        jp blit_mask

; Draws the JIS codes at HL (words, 0 ends) as 16 x 16 characters from the
; kanji ROM, from byte column C of graphics line B, in the ALU's colour.
draw_kanji:
        push hl
        ld a, b
        call line_addr
        ld b, 0
        add hl, bc
        ex de, hl                       ; DE = where the first character goes
        pop hl
dk_char:
        ld c, (hl)
        inc hl
        ld b, (hl)
        inc hl
        ld a, b
        or c
        ret z
        push hl
        push de
        ld h, b
        ld l, c
        call kanji_address
        ld b, 16
dk_row: ld a, l
        out (P_KANJI_LO), a
        ld a, h
        out (P_KANJI_HI), a
        in a, (P_KANJI_HI)              ; the row's left half
        ld (de), a
        inc de
        in a, (P_KANJI_LO)              ; and its right half
        ld (de), a
        ld a, e
        add a, 80 - 1
        ld e, a
        jr nc, dk_next
        inc d
dk_next:
        inc l
        djnz dk_row
        pop de
        inc de
        inc de
        pop hl
        jr dk_char

; HL = the kanji ROM address of the first row of the JIS code in HL
; (H its row 21h-4Fh, L its column 21h-7Eh). Rows 21h-27h (kana and signs):
; address bits 12-13 are the column's bits 5-6, bits 9-11 the row's bits
; 0-2; rows 30h-4Fh (kanji): bits 14-15 the column's bits 5-6, bits 9-13
; the row's bits 0-4; both: bits 4-8 the column's bits 0-4, bits 0-3 the
; character's row. Keeps BC, DE.
kanji_address:
        push de
        ld a, l
        and 1Fh
        ld e, a
        ld a, l
        rlca
        rlca
        rlca
        and 03h
        ld d, a                         ; the column's bits 5-6
        ld a, h
        cp 30h
        jr nc, ka_kanji
        and 07h
        add a, a
        ld h, a
        ld a, d
        rlca
        rlca
        rlca
        rlca
        jr ka_low
ka_kanji:
        and 1Fh
        add a, a
        ld h, a
        ld a, d
        rrca
        rrca
ka_low: or h
        ld h, a
        ld a, e
        rlca
        rlca
        rlca
        rlca
        ld l, a
        and 01h
        or h
        ld h, a
        ld a, l
        and 0F0h
        ld l, a
        pop de
        ret

; Writes the calendar's date as "YYYY-MM-DD WWW" to DE.
put_date:
        ld a, (date + 5)                ; the year's last two digits
        cp 70h
        ld a, 20h
        jr c, pd_century
        ld a, 19h
pd_century:
        call put_bcd_byte
        ld a, (date + 5)
        call put_bcd_byte
        ld a, '-'
        ld (de), a
        inc de
        ld a, (date + 4)                ; month (1-12, binary) << 4 | weekday
        rrca
        rrca
        rrca
        rrca
        and 0Fh
        cp 10
        jr c, pd_month
        add a, 6                        ; 10-12 as BCD
pd_month:
        call put_bcd_byte
        ld a, '-'
        ld (de), a
        inc de
        ld a, (date + 3)
        call put_bcd_byte
        inc de
        ld a, (date + 4)
        and 07h
        cp 7
        ret nc
        ld l, a
        add a, a
        add a, l
        ld l, a
        ld h, 0
        ld bc, weekdays
        add hl, bc
        ld bc, 3
        ldir
        ret

; Writes the BCD byte A as two digits to DE.
put_bcd_byte:
        push af
        rrca
        rrca
        rrca
        rrca
        call put_digit
        pop af
        jp put_digit
