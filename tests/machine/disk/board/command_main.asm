; Main side of the unit's command test: asks the disk unit's ROM for drive
; status, reads, initialises, writes two sectors from 2000h, takes the
; buffer back into 3000h with SEND DATA, sends an unknown command, and
; leaves what it got at 3F00h. Long pauses let the unit sit idle.
DRIVES:     equ 3F00h           ; drive status
AFTER_READ: equ 3F01h           ; result status after READ DATA
AFTER_INIT: equ 3F02h           ; after INITIALIZE
AFTER_WRITE: equ 3F03h          ; after WRITE DATA
DRIVES_AGAIN: equ 3F04h         ; drive status after the unknown command
DONE:       equ 3F05h           ; 0AAh at the end

        org 0
        ld sp, 0F000h
        ld a, 91h
        out (0FFh), a
        call pause

        ld a, 07h               ; SEND DRIVE STATUS
        call command
        call recv
        ld (DRIVES), a

        ld a, 02h               ; READ DATA: 1 sector, drive 0, track 0, sector 1
        call command
        ld a, 1
        call send
        xor a
        call send
        xor a
        call send
        ld a, 1
        call send
        call pause
        ld a, 06h               ; SEND RESULT STATUS
        call command
        call recv
        ld (AFTER_READ), a

        xor a                   ; INITIALIZE
        call command
        ld a, 06h
        call command
        call recv
        ld (AFTER_INIT), a

        ld a, 01h               ; WRITE DATA: 2 sectors, drive 1, track 3, sector 5
        call command
        ld a, 2
        call send
        ld a, 1
        call send
        ld a, 3
        call send
        ld a, 5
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
        ld a, 06h
        call command
        call recv
        ld (AFTER_WRITE), a

        ld a, 03h               ; SEND DATA: the two sectors back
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

        call pause
        ld a, 55h               ; not a command: ignored
        call command
        ld a, 07h
        call command
        call recv
        ld (DRIVES_AGAIN), a

        ld a, 0AAh
        ld (DONE), a
        di
        halt

; About 39000 clocks without touching the link.
pause:  ld bc, 1500
pa_loop:
        dec bc
        ld a, b
        or c
        jr nz, pa_loop
        ret

        include 'link.inc'
