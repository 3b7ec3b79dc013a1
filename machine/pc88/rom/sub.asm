; The disk unit's ROM, a placeholder until the unit's command loop is
; written: the unit's CPU stops and answers nothing, so the main ROM finds
; no disk.
        org 0
        di
stop:   halt
        jr stop
        ds 800h - $, 0ffh
