; A guest that programs the memory and DMA ports with the wildest values
; they take, then keeps writing the R register's ever-changing value to them
; while reading and writing through every window. ROM 0 only (no BOOT mark).
        org 0
        di
        ld sp, 0c000h
        ld a, 8fh               ; every channel on, autoload
        out (68h), a
        ld c, 60h
        ld b, 4
dma:    ld a, 0ffh              ; address 0xFFFF
        out (c), a
        out (c), a
        inc c
        ld a, 0ffh              ; count 0x3FFF, no type bits
        out (c), a
        ld a, 3fh
        out (c), a
        inc c
        djnz dma
        ld a, 0ffh              ; the last bank, for reads and writes
        out (0e3h), a
        ld a, 11h
        out (0e2h), a
        ld a, 0ffh              ; the text window at the very top, then past it
        out (70h), a
        ld hl, 8000h
        ld bc, 400h
fill:   ld (hl), l
        inc hl
        dec bc
        ld a, b
        or c
        jr nz, fill
        out (78h), a
        out (78h), a
        ; From here every port gets the R register; ROM 0 stays at 0x0000.
wild:   ld a, r
        out (0e3h), a
        out (70h), a
        out (71h), a
        out (78h), a
        out (34h), a
        out (35h), a
        out (5ch), a
        out (5dh), a
        out (60h), a
        out (61h), a
        out (64h), a
        out (65h), a
        out (68h), a
        and 0f8h                ; ports 0xE2, 0x32 and 0x31 without leaving ROM 0
        out (0e2h), a
        out (32h), a
        out (31h), a
        ld (8123h), a
        ld (0c000h), a
        ld (0ffffh), a
        ld a, (83ffh)
        ld a, (0c123h)
        ld a, (6000h)
        ld (7fffh), a
        jr wild
        ds 8000h - $, 0ffh
