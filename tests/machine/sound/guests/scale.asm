; Plays a C major scale on the first sound board: eight notes on FM channel 1
; (one operator, a pure tone), then eight on SSG channel A. Each note lasts
; four periods of timer B and is followed by one period of silence, so the
; recording shows sixteen separate notes. Runs as ROM 0 with interrupts off.
OPN_ADDR:       equ 44h
OPN_DATA:       equ 45h

        org 0
        di
        ld sp, 0e000h
        ld hl, init
        call table

        ld hl, fm_notes         ; block/F-number high, F-number low
        ld b, 8
fm:     ld a, 0a4h
        ld c, (hl)
        call wreg
        inc hl
        ld a, 0a0h
        ld c, (hl)
        call wreg
        inc hl
        ld a, 28h               ; key on operator 1 of channel 1
        ld c, 10h
        call wreg
        ld e, 4
        call wait
        ld a, 28h               ; key off
        ld c, 0
        call wreg
        ld e, 1
        call wait
        djnz fm

        ld a, 7                 ; SSG: tone A only
        ld c, 3eh
        call wreg
        ld hl, ssg_notes        ; period low, high
        ld b, 8
ssg:    ld a, 0
        ld c, (hl)
        call wreg
        inc hl
        ld a, 1
        ld c, (hl)
        call wreg
        inc hl
        ld a, 8
        ld c, 0fh
        call wreg
        ld e, 4
        call wait
        ld a, 8
        ld c, 0
        call wreg
        ld e, 1
        call wait
        djnz ssg

done:   jr done

; Writes register A with C.
wreg:   out (OPN_ADDR), a
        ld a, c
        out (OPN_DATA), a
        ret

; Register/value pairs from HL up to register 0FFh.
table:  ld a, (hl)
        cp 0ffh
        ret z
        inc hl
        ld c, (hl)
        inc hl
        call wreg
        jr table

; Waits for E overflows of timer B, clearing its flag after each.
wait:   in a, (OPN_ADDR)
        and 2
        jr z, wait
        ld a, 27h
        ld c, 2ah               ; clear flag B, keep it loaded and flagging
        call wreg
        dec e
        jr nz, wait
        ret

init:   db 0b0h, 07h            ; channel 1: algorithm 7, no feedback
        db 0b4h, 0c0h           ; both outputs
        db 30h, 01h             ; operator 1: MUL 1
        db 40h, 00h             ; TL 0
        db 50h, 1fh             ; AR 31
        db 60h, 00h
        db 70h, 00h
        db 80h, 0fh             ; SL 0, RR 15
        db 44h, 7fh             ; operators 3, 2, 4 silent
        db 48h, 7fh
        db 4ch, 7fh
        db 07h, 3fh             ; SSG quiet for now
        db 26h, 80h             ; timer B: 128 counts, 36.9 ms
        db 27h, 2ah             ; load timer B, let it raise its flag
        db 0ffh

; Block 4: F-number = f x 2^21 / (16 x 55466.67).
fm_notes:
        db 22h, 6ah             ; C4 618
        db 22h, 0b6h            ; D4 694
        db 23h, 0bh             ; E4 779
        db 23h, 39h             ; F4 825
        db 23h, 9eh             ; G4 926
        db 24h, 10h             ; A4 1040
        db 24h, 8fh             ; B4 1167
        db 24h, 0d5h            ; C5 1237

; Period = 124800 / f.
ssg_notes:
        db 0ddh, 01h            ; C4 477
        db 0a9h, 01h            ; D4 425
        db 7bh, 01h             ; E4 379
        db 65h, 01h             ; F4 357
        db 3eh, 01h             ; G4 318
        db 1ch, 01h             ; A4 284
        db 0fdh, 00h            ; B4 253
        db 0efh, 00h            ; C5 239

        ds 8000h - $, 0ffh      ; ROM 0 is 32 KB
