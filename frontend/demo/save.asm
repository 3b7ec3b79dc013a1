; STARFALL's save sector as the disk first holds it (track 79, sector 16):
; "STARFALL", the high score 500 (BCD), the check byte (5Ah plus the
; score's bytes). See disk.asm.
        db "STARFALL"
        db 00h, 05h, 00h
        db 5Ah + 00h + 05h + 00h
        ds 256 - 12, 0
