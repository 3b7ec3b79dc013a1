; STARFALL boot sector: track 0, sector 1 of the disk. The ROM reads it to
; 0C000h and jumps here with interrupts off. It loads the game, whole
; tracks of 16 sectors (4 KB) from track 1 on, to 1000h through the disk
; unit, then starts it with RAM switched in below 8000h. The game's first track says how many tracks it
; takes (byte 3 of the game, see game.asm).
;
; The link to the disk unit (an 8255 on ports 0FCh-0FFh, handshake lines in
; port C) is the one the ROM uses: our lines are port C bits 4-7, set and
; cleared through the control port; the unit's arrive in bits 0-3.

GAME:       equ 1000h           ; where the game runs
TRACK_SIZE: equ 16              ; sectors a track, 256 bytes each
TEXT:       equ 0F300h          ; the ROM's text rows, 120 bytes each

PIO_A:      equ 0FCh            ; data from the unit
PIO_B:      equ 0FDh            ; data to the unit
PIO_C:      equ 0FEh            ; the unit's lines in bits 0-3
PIO_CTRL:   equ 0FFh
UNIT_DAV:   equ 01h             ; the unit's data is valid
UNIT_RFD:   equ 02h             ; the unit is ready for data
UNIT_DAC:   equ 04h             ; the unit took our data
DAV_ON:     equ 09h             ; port C bit set/reset words for our lines
DAV_OFF:    equ 08h
RFD_ON:     equ 0Bh
RFD_OFF:    equ 0Ah
DAC_ON:     equ 0Dh
DAC_OFF:    equ 0Ch
ATN_ON:     equ 0Fh
ATN_OFF:    equ 0Eh

CMD_READ:   equ 02h             ; count, drive, track, sector
CMD_SEND:   equ 03h             ; the unit sends what it read
CMD_RESULT: equ 06h             ; 0 when the last read went well

        org 0C000h
        di
        ld sp, 0C000h
        ld a, 12h                       ; RAM below 8000h (colour text stays): the game
        out (31h), a                    ; is read back from there, and runs there
        ld hl, msg_loading
        ld de, TEXT + 12 * 120 + 32
        call print
        ld hl, GAME
        ld c, 1                 ; track
        ld b, 1                 ; tracks to load; the first one tells the rest
next_track:
        push bc
        ld a, CMD_READ
        call command
        ld a, TRACK_SIZE
        call send
        xor a                   ; drive 1 is the unit's drive 0
        call send
        ld a, c
        call send
        ld a, 1
        call send
        ld a, CMD_RESULT
        call command
        call recv
        or a
        jr nz, failed
        ld a, CMD_SEND
        call command
        ld d, TRACK_SIZE
        ld b, 0
take:   call recv
        ld (hl), a
        inc hl
        djnz take
        dec d
        jr nz, take
        pop bc
        ld a, c
        dec a
        jr nz, counted
        ld a, (GAME + 3)        ; after the first track: the game's length
        ld b, a
counted:
        inc c
        djnz next_track
        jp GAME

failed: ld hl, msg_failed
        ld de, TEXT + 14 * 120 + 32
        call print
stop:   halt                    ; interrupts are off: the machine stops here
        jr stop

; HL: NUL-terminated text; DE: where it goes on the screen.
print:  ld a, (hl)
        or a
        ret z
        ld (de), a
        inc hl
        inc de
        jr print

; A command byte: attention, the unit's ready, then the byte.
command:
        push af
        ld a, ATN_ON
        out (PIO_CTRL), a
        ld a, UNIT_RFD
        call wait_set
        ld a, ATN_OFF
        out (PIO_CTRL), a
        pop af
        ; falls into send

; Sends A to the unit.
send:   push af
        ld a, UNIT_RFD
        call wait_set
        pop af
        out (PIO_B), a
        ld a, DAV_ON
        out (PIO_CTRL), a
        ld a, UNIT_DAC
        call wait_set
        ld a, DAV_OFF
        out (PIO_CTRL), a
        ld a, UNIT_DAC
        jr wait_clear

; Receives a byte from the unit into A.
recv:   ld a, RFD_ON
        out (PIO_CTRL), a
        ld a, UNIT_DAV
        call wait_set
        ld a, RFD_OFF
        out (PIO_CTRL), a
        in a, (PIO_A)
        push af
        ld a, DAC_ON
        out (PIO_CTRL), a
        ld a, UNIT_DAV
        call wait_clear
        ld a, DAC_OFF
        out (PIO_CTRL), a
        pop af
        ret

; Waits until the unit's line(s) in A are set, or clear. Keeps BC, DE, HL.
wait_set:
        push bc
        ld b, a
        ld c, a
        jr wait
wait_clear:
        push bc
        ld b, a
        ld c, 0
wait:   in a, (PIO_C)
        and b
        cp c
        jr nz, wait
        pop bc
        ret

msg_loading:
        db "STARFALL  loading...", 0
msg_failed:
        db "The disk cannot be read.", 0

        ds 0C100h - $, 0        ; fails to assemble when the sector outgrows 256 bytes
