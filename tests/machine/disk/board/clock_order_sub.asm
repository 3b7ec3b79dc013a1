; Sub side of the clock-order pair: reads its port A (the main side's port
; B) every 48 clocks, sample j at clock 38 + 48j, into 4000h; halts after
; 512 samples. Every instruction has an even length, so every moment of this
; side is even and never meets one of the main side.
        org 0
        ld a, 91h               ; 7     at 0
        out (0FFh), a           ; 11    at 7
        ld hl, 4000h            ; 10    at 18
        ld bc, 00FCh            ; 10    at 28
loop:   in a, (c)               ; 12    at 38 + 48j
        ld (hl), a              ; 7
        inc hl                  ; 6
        ld a, h                 ; 4
        cp 42h                  ; 7
        jr nz, loop             ; 12
        halt
