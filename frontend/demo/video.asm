; STARFALL video: the text screen with its attribute pairs, the palette,
; and the graphics planes through the plane ports and the ALU.
;
; Text: each of the 25 rows is 80 characters and 20 attribute pairs
; {column, attribute}; the CRT controller applies the pairs in column order
; and keeps the attribute across the rest of the row (and into the next
; rows). Every row therefore starts with white at column 0; a text item adds
; its pairs after the ones before it on its row, and unused pairs name
; column 80, which is never shown.
; Attribute bytes: a colour byte has bit 3 set and the colour in bits 5-7;
; any other byte sets the effects (bit 2 reverse, bit 1 blink) and keeps
; the colour.

AT_BLUE:         equ 28h
AT_RED:          equ 48h
AT_MAGENTA:      equ 68h
AT_GREEN:        equ 88h
AT_CYAN:         equ 0A8h
AT_YELLOW:       equ 0C8h
AT_WHITE:        equ 0E8h
AT_PLAIN:        equ 00h
AT_REVERSE:      equ 04h
AT_BLINK:        equ 02h
UNUSED_COLUMN:  equ 80

; ---- text ----

; Blanks the text screen: spaces, white, no pairs but the first.
text_clear:
        call alu_off
        ld hl, TEXT
        ld c, TEXT_ROWS
tc_row: ld b, 80
tc_char:
        ld (hl), ' '
        inc hl
        djnz tc_char
        ld (hl), 0
        inc hl
        ld (hl), AT_WHITE
        inc hl
        ld b, 19
tc_pair:
        ld (hl), UNUSED_COLUMN
        inc hl
        ld (hl), AT_WHITE
        inc hl
        djnz tc_pair
        dec c
        jr nz, tc_row
        ; The pair lists: column 0 white on every row.
        ld hl, ATTR_ROWS
        ld c, TEXT_ROWS
tc_list:
        ld (hl), 1
        inc hl
        ld (hl), 0
        inc hl
        ld (hl), AT_WHITE
        ld de, ATTR_ROW_SIZE - 2
        add hl, de
        dec c
        jr nz, tc_list
        ret

; HL = where row B, column C starts in the text RAM. Keeps BC, DE.
text_addr:
        push de
        ld l, b
        ld h, 0
        add hl, hl                      ; x 120 = x 8 x 15
        add hl, hl
        add hl, hl
        ld d, h
        ld e, l
        add hl, hl                      ; x 16
        add hl, hl
        add hl, hl
        add hl, hl
        or a
        sbc hl, de                      ; x 15
        ld de, TEXT
        add hl, de
        ld e, c
        ld d, 0
        add hl, de
        pop de
        ret

; HL = row B's pair list. Keeps BC, DE.
attr_row:
        push de
        ld l, b                         ; x 41 = (x 4 + 1) x 8 + 1
        ld h, 0
        ld e, l
        ld d, h
        add hl, hl
        add hl, hl
        add hl, de
        add hl, hl
        add hl, hl
        add hl, hl
        add hl, de
        ld de, ATTR_ROWS
        add hl, de
        pop de
        ret

; Adds the pair (column C, attribute A) to row B's list; a pair for the
; column of the last one replaces it, a pair beyond the 20th is dropped.
; Keeps BC, DE, HL.
attr_add:
        push de
        push hl
        ld e, a
        call attr_row
        ld a, (hl)                      ; n pairs so far (at least 1)
        ld d, a
        push hl
        add a, a                        ; the last pair's column: list + 2n - 1
        add a, l
        ld l, a
        adc a, h
        sub l
        ld h, a
        dec hl
        ld a, (hl)
        cp c
        jr nz, aa_new
        inc hl
        ld (hl), e
        pop hl
        jr aa_done
aa_new: ld a, d
        cp 20
        jr nc, aa_full
        inc hl
        inc hl
        ld (hl), c
        inc hl
        ld (hl), e
        pop hl
        inc (hl)
        jr aa_done
aa_full:
        pop hl
aa_done:
        pop hl
        pop de
        ret

; Writes row B's pair list into the text RAM. Keeps BC, DE, HL.
attr_commit:
        push bc
        push de
        push hl
        ld c, 80
        call text_addr
        ex de, hl                       ; DE = the row's pairs in the text RAM
        call attr_row
        ld a, (hl)
        inc hl
        ld b, a
        push bc
        add a, a
        ld c, a
        ld b, 0
        ldir
        pop bc
        ld a, 20
        sub b
        jr z, ac_done
        ld b, a
ac_pad: ld a, UNUSED_COLUMN
        ld (de), a
        inc de
        ld a, AT_WHITE
        ld (de), a
        inc de
        djnz ac_pad
ac_done:
        pop hl
        pop de
        pop bc
        ret

; Prints the text items at HL until a row of 0FFh. Item: row, column,
; colour byte, effect byte (AT_PLAIN for none), the text, 0. A text with
; an effect needs a column before it for its colour. Items of a row come
; in column order.
print_items:
        call alu_off
pi_item:
        ld a, (hl)
        cp 0FFh
        ret z
        ld b, a
        inc hl
        ld c, (hl)
        inc hl
        ld d, (hl)                      ; colour
        inc hl
        ld e, (hl)                      ; effect
        inc hl
        ld a, e
        or a
        jr z, pi_plain
        dec c                           ; the colour one column early, then the effect
        ld a, d
        call attr_add
        inc c
        ld a, e
        call attr_add
        jr pi_text
pi_plain:
        ld a, d
        call attr_add
pi_text:
        push de                         ; colour, effect
        push hl
        call text_addr
        ex de, hl                       ; DE = where the text goes
        pop hl
        push de
        call put_text
        ex (sp), hl                     ; HL = start, (SP) = past the item
        ex de, hl
        or a
        sbc hl, de                      ; L = the text's length
        ld a, l
        add a, c
        ld c, a                         ; the column after the text
        pop hl
        pop de
        ld a, e
        or a
        jr z, pi_commit
        ld a, AT_PLAIN                   ; the effect ends with the text
        call attr_add
pi_commit:
        call attr_commit
        jr pi_item

; Copies the text at HL to DE up to its 0; HL ends past the 0.
put_text:
        ld a, (hl)
        inc hl
        or a
        ret z
        ld (de), a
        inc de
        jr put_text

; Writes the BCD number at HL (3 bytes, most significant first) as six
; digits to DE.
put_bcd:
        ld b, 3
pb_byte:
        ld a, (hl)
        rrca
        rrca
        rrca
        rrca
        call put_digit
        ld a, (hl)
        call put_digit
        inc hl
        djnz pb_byte
        ret

; Writes the low digit of A to DE.
put_digit:
        and 0Fh
        add a, '0'
        ld (de), a
        inc de
        ret

; ---- palette ----

; Sets palette registers 0-7 from HL: red, green, blue levels (0-7) each.
set_palette:
        ld c, P_PALETTE
        ld b, 8
sp_reg: ld a, (hl)                      ; red
        rlca
        rlca
        rlca
        inc hl
        ld d, (hl)                      ; green
        inc hl
        or (hl)                         ; blue
        inc hl
        out (c), a
        ld a, d
        or 40h
        out (c), a
        inc c
        djnz sp_reg
        ret

; ---- graphics ----

; The line address table: 200 words, 0C000h + 80 y.
make_line_table:
        ld hl, GVRAM
        ld de, LINE_ADDR
        ld b, 200
ml_line:
        ex de, hl
        ld (hl), e
        inc hl
        ld (hl), d
        inc hl
        ex de, hl
        push de
        ld de, 80
        add hl, de
        pop de
        djnz ml_line
        ret

; HL = where graphics line A starts. Keeps BC, DE.
line_addr:
        push de
        ld l, a
        ld h, 0
        add hl, hl
        ld de, LINE_ADDR
        add hl, de
        ld a, (hl)
        inc hl
        ld h, (hl)
        ld l, a
        pop de
        ret

; Clears the three planes, each through its own port (5Ch-5Eh).
gv_clear:
        ld a, (port32)
        and ~40h & 0FFh                 ; planes one at a time, not through the ALU
        out (P_MISC32), a
        call alu_off
        ld c, P_PLANE0
gc_plane:
        out (c), a
        ld hl, GVRAM
        ld de, GVRAM + 1
        push bc
        ld bc, 3FFFh
        ld (hl), 0
        ldir
        pop bc
        inc c
        ld a, c
        cp P_MAIN_RAM
        jr nz, gc_plane
        out (P_MAIN_RAM), a
        ld a, (port32)
        out (P_MISC32), a
        ret

alu_off:
        ld a, ALU_OFF
        out (P_ALU_CTRL), a
        ret
alu_logic:
        ld a, ALU_LOGIC
        out (P_ALU_CTRL), a
        ret
alu_copy:
        ld a, ALU_COPY
        out (P_ALU_CTRL), a
        ret

; The ALU paints colour A: the planes of its set bits are set, the others
; reset, wherever a written byte has a bit.
alu_colour:
        and 07h
        out (P_ALU_OPS), a
        ret

; Fills B bytes from HL with the byte C (ALU on). Keeps DE.
fill_bytes:
        ld (hl), c
        inc hl
        djnz fill_bytes
        ret

; Paints a mask of B bytes by C lines from HL at DE, in the colour the ALU
; was given; DE moves down a line for each mask row.
blit_mask:
bm_line:
        push bc
        push de
bm_byte:
        ld a, (hl)
        or a
        jr z, bm_skip                   ; an empty byte changes nothing
        ld (de), a
bm_skip:
        inc hl
        inc de
        djnz bm_byte
        pop de
        ex de, hl
        ld bc, 80
        add hl, bc
        ex de, hl
        pop bc
        dec c
        jr nz, bm_line
        ret

; Sets one pixel at x = HL, line A in the colour the ALU was given.
plot:   push bc
        push hl
        ld c, l                         ; the bit of x within its byte
        ld b, 3
pl_div: srl h
        rr l
        djnz pl_div
        push hl
        call line_addr
        pop de
        add hl, de
        ld a, c
        and 7
        ld b, a
        ld a, 80h
        jr z, pl_set
pl_bit: rrca
        djnz pl_bit
pl_set: ld (hl), a
        pop hl
        pop bc
        ret
