; STARFALL input: the keyboard matrix and the joystick on the sound chip's
; SSG ports, folded into the game's buttons (BTN_*).

; Each entry: matrix row, the key's bit, the button it gives.
key_map:
        db 08h, 02h, BTN_UP               ; cursor keys
        db 0Ah, 02h, BTN_DOWN
        db 0Ah, 04h, BTN_LEFT
        db 08h, 04h, BTN_RIGHT
        db 01h, 01h, BTN_UP               ; ten-key 8, 2, 4, 6
        db 00h, 04h, BTN_DOWN
        db 00h, 10h, BTN_LEFT
        db 00h, 40h, BTN_RIGHT
        db 09h, 40h, BTN_FIRE             ; SPACE
        db 01h, 80h, BTN_FIRE             ; RETURN
        db 09h, 80h, BTN_ESC
KEY_MAP_ENTRIES: equ ($ - key_map) / 3

; The joystick's port A bits (0 = pressed) and their buttons.
pad_map:
        db 01h, BTN_UP
        db 02h, BTN_DOWN
        db 04h, BTN_LEFT
        db 08h, BTN_RIGHT

; Reads keys and pad into (buttons) and the new presses into (pressed).
read_input:
        ld e, 0
        ld hl, key_map
        ld b, KEY_MAP_ENTRIES
ri_key: ld c, (hl)
        inc hl
        in a, (c)
        and (hl)
        inc hl
        jr nz, ri_key_up
        ld a, e
        or (hl)
        ld e, a
ri_key_up:
        inc hl
        djnz ri_key
        ; The pad: SSG register 0Eh (directions), 0Fh (triggers). The sound
        ; interrupt uses the chip's address latch too.
        di
        ld a, 0Eh
        out (P_OPN_ADDR), a
        in a, (P_OPN_DATA)
        ld d, a
        ld a, 0Fh
        out (P_OPN_ADDR), a
        in a, (P_OPN_DATA)
        ei
        bit 0, a                        ; trigger 1
        jr nz, ri_no_trigger
        ld a, e
        or BTN_FIRE
        ld e, a
ri_no_trigger:
        ld hl, pad_map
        ld b, 4
ri_pad: ld a, d
        and (hl)
        inc hl
        jr nz, ri_pad_up
        ld a, e
        or (hl)
        ld e, a
ri_pad_up:
        inc hl
        djnz ri_pad
        ld a, (buttons)
        cpl
        and e
        ld (pressed), a
        ld a, e
        ld (buttons), a
        ret
