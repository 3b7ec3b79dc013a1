; Main side of the link benchmark: writes two sectors to the disk unit and
; takes them back, over and over; counts round trips at 3F10h.
        org 0
        ld sp, 0F000h
        ld a, 91h
        out (0FFh), a
again:  ld a, 01h               ; WRITE DATA: 2 sectors
        call command
        ld a, 2
        call send
        xor a
        call send
        xor a
        call send
        ld a, 1
        call send
        ld hl, 2000h
        ld bc, 512
wr:     ld a, (hl)
        call send
        inc hl
        dec bc
        ld a, b
        or c
        jr nz, wr
        ld a, 03h               ; SEND DATA
        call command
        ld hl, 3000h
        ld bc, 512
rd:     call recv
        ld (hl), a
        inc hl
        dec bc
        ld a, b
        or c
        jr nz, rd
        ld hl, (3F10h)
        inc hl
        ld (3F10h), hl
        jr again

        include 'link.inc'
