; A guest's own routines for the calendar clock and the cassette, as a ROM
; would have them: read the time (command 3, then shift out 40 bits on port
; 0x40 bit 4); turn SIOM's receiver on and write 256 bytes of PCG data on
; port 0, which SIOM must not take; then turn the motor on and take five
; bytes from the serial port by polling its status. The time lands at C000h,
; SIOM's status at C008h, the tape's bytes at C010h, and AAh at C00Fh when
; all is done.
        org 0
start:  ld sp, 0f000h
        di
        ld a, 3                 ; time read
        call calcmd
        ld a, 1                 ; shift out
        call calcmd
        ld hl, 0c000h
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

        ld a, 4eh               ; SIOM: 8N1, receiver on
        out (0c3h), a
        ld a, 04h
        out (0c3h), a
        ld b, 0
pcg:    ld a, b                 ; PCG data on port 0
        out (00h), a
        djnz pcg
        in a, (0c3h)
        ld (0c008h), a

        ld a, 4eh               ; 8 data bits, no parity, 1 stop bit, x16
        out (21h), a
        ld a, 04h               ; receiver on
        out (21h), a
        ld a, 08h               ; motor on
        out (30h), a
        ld hl, 0c010h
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
        ld a, 0aah
        ld (0c00fh), a
        halt

calcmd: out (10h), a            ; command bits, then a strobe on port 40h bit 1
        ld a, 02h
        out (40h), a
        xor a
        out (40h), a
        ret
        ds 8000h - $, 0ffh      ; all of ROM 0
