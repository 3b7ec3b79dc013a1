; A guest's own routines for the calendar clock and the cassette, as a ROM
; would have them: read the time (command 3, then shift out 40 bits on port
; 0x40 bit 4), then turn the motor on and take five bytes from the serial
; port by polling its status. The results land at 8000h and 8010h.
        org 0
start:  ld sp, 0f000h
        di
        ld a, 3                 ; time read
        call calcmd
        ld a, 1                 ; shift out
        call calcmd
        ld hl, 8000h
        ld c, 5
calbyte: ld b, 8
        ld e, 0
calbit: in a, (40h)
        and 10h                 ; the data bit
        add a, 0f0h             ; ... into carry
        rr e                    ; least significant bit first
        ld a, 04h               ; shift clock
        out (40h), a
        xor a
        out (40h), a
        djnz calbit
        ld (hl), e
        inc hl
        dec c
        jr nz, calbyte

        ld a, 4eh               ; 8 data bits, no parity, 1 stop bit, x16
        out (21h), a
        ld a, 04h               ; receiver on
        out (21h), a
        ld a, 08h               ; motor on
        out (30h), a
        ld hl, 8010h
        ld c, 5
rx:     in a, (21h)
        and 02h                 ; RxRDY
        jr z, rx
        in a, (20h)
        ld (hl), a
        inc hl
        dec c
        jr nz, rx
        xor a                   ; motor off
        out (30h), a
        halt

calcmd: out (10h), a            ; command bits, then a strobe on port 40h bit 1
        ld a, 02h
        out (40h), a
        xor a
        out (40h), a
        ret
