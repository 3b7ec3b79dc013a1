; A guest that drives the display as far as its registers reach: the widest
; rows, the most attribute pairs, the most rows and the tallest rows the CRT
; controller takes, over main RAM full of junk that DMA channel 2 fetches as
; text rows (attribute columns past 80 included). A few fixed settings are
; held for some frames each, then every display port gets the R register's
; ever-changing value. ROM 0 only (no BOOT mark); interrupts stay off.
; Expects the DMA controller to read main RAM (no fast text RAM).
        org 0
        di
        ld sp, 0
        ld hl, 0                ; RAM under ROM 0 and above: junk, up to the stack
junk:   ld a, r
        xor l
        add a, h
        ld (hl), a
        inc hl
        ld a, h
        cp 0ffh
        jr nz, junk
        ld a, 80h               ; autoload, channels off
        out (68h), a
        xor a                   ; channel 2 (and so 3): address 0, 16 KB, reads
        out (64h), a
        out (64h), a
        ld a, 0ffh
        out (65h), a
        ld a, 0bfh
        out (65h), a
        ld a, 84h
        out (68h), a
        ld a, 18h               ; colour, graphics shown
        out (31h), a

        ld ix, settings
fixed:  ld a, (ix + 0)
        cp 0ffh
        jr z, wild
        xor a                   ; reset and its five parameters
        out (51h), a
        ld b, 5
        push ix
fx_par: ld a, (ix + 1)
        out (50h), a
        inc ix
        djnz fx_par
        pop ix
        ld a, (ix + 6)
        out (30h), a
        ld a, (ix + 7)
        out (31h), a
        ld a, 0c1h              ; cursor on at column 127, row 63
        out (51h), a
        ld a, 7fh
        out (50h), a
        ld a, 3fh
        out (50h), a
        ld a, 21h               ; start display, reversed
        out (51h), a
        call frames
        ld de, 8
        add ix, de
        jr fixed

; (marker, five reset parameters, port 0x30, port 0x31)
settings:
        ; 88 characters and 32 pairs (152 bytes a row), 64 rows of 1 line,
        ; colour attributes
        db 0, 56h, 0ffh, 00h, 0e0h, 5fh, 01h, 18h
        ; 120 characters, no attributes, 64 rows of 32 lines, 40 columns
        db 0, 76h, 0ffh, 1fh, 0e0h, 3fh, 00h, 18h
        ; 129 characters (refused), odd rows skipped
        db 0, 7fh, 0ffh, 9fh, 0e0h, 5fh, 01h, 18h
        ; monochrome attributes, 32 pairs, special codes, 200-line monochrome
        db 0, 56h, 0ffh, 0e7h, 0e0h, 1fh, 01h, 09h
        ; 32 pairs with colour, 64 rows of 7 lines, 400-line monochrome
        db 0, 56h, 0ffh, 06h, 0e0h, 5fh, 00h, 08h
        db 0ffh

; Four frames, counted by the retrace (IN 0x40 bit 5).
frames: ld d, 4
fr_on:  in a, (40h)
        and 20h
        jr z, fr_on
fr_off: in a, (40h)
        and 20h
        jr nz, fr_off
        dec d
        jr nz, fr_on
        ret

        ; From here every display port gets the R register.
wild:   ld a, r
        out (51h), a
        ld b, 6
wl_par: ld a, r
        xor b
        out (50h), a
        djnz wl_par
        ld a, r
        out (30h), a
        and 0f9h                ; ROM 0 stays at 0x0000
        out (31h), a
        ld a, r
        out (32h), a
        out (52h), a
        out (53h), a
        out (54h), a
        out (5bh), a
        out (00h), a            ; PCG
        out (01h), a
        out (02h), a
        out (0e8h), a           ; kanji ROM
        out (0e9h), a
        in a, (0e8h)
        in a, (0e9h)
        in a, (50h)
        in a, (51h)
        ld a, r
        ld hl, 0f000h
        ld l, a
        ld (hl), a
        ld a, 21h               ; start display again
        out (51h), a
        ld a, r
        and 7
        jr nz, wild
        ld a, 84h               ; and now and then the DMA channel anew
        out (68h), a
        ld a, r
        out (64h), a
        out (64h), a
        ld a, 0ffh
        out (65h), a
        ld a, 0bfh
        out (65h), a
        jr wild
        ds 8000h - $, 0ffh
