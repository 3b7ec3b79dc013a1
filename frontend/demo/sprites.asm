; STARFALL sprites: 16 x 12 pictures moved over the graphics background
; with the plane ALU.
;
; At start-up each colour of each picture is shifted to the eight pixel
; offsets (3 bytes a row). Drawing a sprite first copies the 3 x 12 bytes
; it will cover, all three planes at once, into its slot in the GVRAM past
; line 200 (the ALU latches a read and writes the latch back), then paints
; each colour (the ALU sets the colour's planes and resets the others
; wherever the written byte has bits). Before the next frame the slots are
; copied back in the reverse order of drawing.
;
; The block moves use LDI, which also counts BC down: C starts at 0FFh so
; that 36 moves never reach B, the row counter.

sprite_sources:
        dw sprite_player, sprite_star, sprite_meteor
SPRITES:        equ 3
SLOTS:          equ OBJECTS + 1         ; the falling objects, then the player

; Fills SHIFTED and the sprite descriptions (sprite_desc, 16 bytes each:
; the number of colours, then colour and shifted data per colour).
shift_sprites:
        ld de, SHIFTED
        ld hl, sprite_sources
        ld ix, sprite_desc
        ld b, SPRITES
ss_sprite:
        push bc
        ld a, (hl)
        inc hl
        ld c, (hl)
        inc hl
        push hl
        ld l, a
        ld h, c
        ld a, (hl)                      ; colours
        inc hl
        ld (ix + 0), a
        ld b, a
        push ix
ss_colour:
        inc ix
        ld a, (hl)
        inc hl
        ld (ix + 0), a
        ld (ix + 1), e
        ld (ix + 2), d
        inc ix
        inc ix
        push bc
        call shift_colour
        pop bc
        djnz ss_colour
        pop ix
        ld bc, 16
        add ix, bc
        pop hl
        pop bc
        djnz ss_sprite
        ret

; The 12 rows of two bytes at HL, shifted right by 0-7 pixels into three
; bytes a row, to DE. HL and DE end past what they read and wrote.
shift_colour:
        xor a
        ld (scratch), a
sc_shift:
        push hl
        ld b, SPRITE_ROWS
sc_row: push bc
        ld a, (hl)
        inc hl
        ld c, (hl)
        inc hl
        push hl
        ld h, a
        ld l, c
        ld c, 0
        ld a, (scratch)
        or a
        jr z, sc_store
        ld b, a
sc_bit: srl h
        rr l
        rr c
        djnz sc_bit
sc_store:
        ex de, hl
        ld (hl), d
        inc hl
        ld (hl), e
        inc hl
        ld (hl), c
        inc hl
        ex de, hl
        pop hl
        pop bc
        djnz sc_row
        pop hl
        ld a, (scratch)
        inc a
        ld (scratch), a
        cp 8
        jr c, sc_shift
        ld bc, 2 * SPRITE_ROWS
        add hl, bc
        ret

; HL = the save area of slot A. Keeps BC, DE.
save_addr:
        push de
        ld l, a
        ld h, 0
        add hl, hl                      ; x 36 = x 4 x 9
        add hl, hl
        ld e, l
        ld d, h
        add hl, hl
        add hl, hl
        add hl, hl
        add hl, de
        ld de, SAVE_AREA
        add hl, de
        pop de
        ret

; Draws sprite A at x = HL (0-616), line C, into slot B. Keeps IX.
draw_sprite:
        push ix
        push af
        ld a, l                         ; the shift's offset in the pictures: 36 x (x AND 7)
        and 7
        add a, a
        add a, a
        ld e, a
        add a, a
        add a, a
        add a, a
        add a, e
        ld (scratch), a
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        ex de, hl
        ld a, c
        call line_addr
        add hl, de                      ; HL = where the sprite starts on the screen
        ex de, hl
        ld a, b                         ; the slot remembers it
        add a, a
        ld l, a
        ld h, 0
        push bc
        ld bc, slots
        add hl, bc
        pop bc
        ld (hl), e
        inc hl
        ld (hl), d
        ld a, b
        call save_addr
        ex de, hl                       ; HL = screen, DE = slot's save area
        push hl
        call alu_copy
        ld bc, SPRITE_ROWS * 256 + 0FFh
ds_save:
        ldi
        ldi
        ldi
        ld a, l
        add a, 80 - 3
        ld l, a
        jr nc, ds_save_next
        inc h
ds_save_next:
        djnz ds_save
        call alu_logic
        pop de                          ; DE = screen
        pop af
        ld l, a                         ; IX = the sprite's description
        ld h, 0
        add hl, hl
        add hl, hl
        add hl, hl
        add hl, hl
        push de
        ld de, sprite_desc
        add hl, de
        pop de
        push hl
        pop ix
        ld b, (ix + 0)
ds_colour:
        push bc
        push de
        ld a, (ix + 1)
        call alu_colour
        ld l, (ix + 2)
        ld h, (ix + 3)
        ld a, (scratch)
        add a, l
        ld l, a
        jr nc, ds_paint_from
        inc h
ds_paint_from:
        ld bc, SPRITE_ROWS * 256 + 0FFh
ds_paint:
        ldi
        ldi
        ldi
        ld a, e
        add a, 80 - 3
        ld e, a
        jr nc, ds_paint_next
        inc d
ds_paint_next:
        djnz ds_paint
        pop de
        pop bc
        inc ix
        inc ix
        inc ix
        djnz ds_colour
        pop ix
        ret

; Puts back what the sprites covered, the last drawn first.
restore_sprites:
        call alu_copy
        ld a, SLOTS - 1
rs_slot:
        push af
        add a, a
        ld l, a
        ld h, 0
        ld de, slots
        add hl, de
        ld e, (hl)
        inc hl
        ld d, (hl)                      ; DE = where its background goes
        ld a, d
        or e
        jr z, rs_next
        xor a
        ld (hl), a
        dec hl
        ld (hl), a
        pop af
        push af
        call save_addr
        ld bc, SPRITE_ROWS * 256 + 0FFh
rs_row: ldi
        ldi
        ldi
        ld a, e
        add a, 80 - 3
        ld e, a
        jr nc, rs_row_next
        inc d
rs_row_next:
        djnz rs_row
rs_next:
        pop af
        sub 1
        jr nc, rs_slot
        ret

; Forgets every slot (after the screen was drawn anew).
clear_slots:
        ld hl, slots
        ld b, 2 * SLOTS
cs_byte:
        ld (hl), 0
        inc hl
        djnz cs_byte
        ret
