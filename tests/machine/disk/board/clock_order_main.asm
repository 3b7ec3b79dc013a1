; Main side of the clock-order pair: writes 0, 1, 2, ... to its port B, one
; value every 36 clocks, value k at clock 39 + 36k. After the one odd-length
; instruction (LD D,0) every moment of this side is odd.
        org 0
        ld a, 91h               ; 7     at 0
        out (0FFh), a           ; 11    at 7
        ld bc, 00FDh            ; 10    at 18
        ld d, 0                 ; 7     at 28
        xor a                   ; 4     at 35
loop:   out (c), a              ; 12    at 39 + 36k
        inc a                   ; 4
        nop                     ; 4
        nop                     ; 4
        jr loop                 ; 12
