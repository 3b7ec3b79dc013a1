; A boot disk that keeps the machine busy, for the snapshot tests. After
; the project's ROM has read this boot sector into 0C000h, it loads the rest
; (sectors 2-4) and then, with interrupts off so that only its own steps
; decide what it does, repeats a step:
;   - writes a line of text that changes with the step counter (the row
;     moves down the screen, the characters change) and the disk sum;
;   - fills the next graphics line (200 in turn) on one of the three planes
;     with the step counter's low byte, from a routine copied below 0C000h
;     (the planes take the place of the program's memory there);
;   - every 8 steps keys the next note of a tune on FM channel 1, and keys
;     it off 5 steps later;
;   - every other step reads one sector through the disk unit (tracks 1-10,
;     sectors 1-16 in turn) and adds it to a running sum, so the floppy
;     controller is busy across many frame boundaries;
;   - waits about a frame, and marks the end of the step with OUT 0CFh.
; Mailbox at 0B000h:
;   +0  'S', 'G'      the program runs
;   +2  steps         16 bits
;   +4  disk sum      16 bits
;   +6  disk status   the unit's result of the last read
;   +8  graphics      the address of the last graphics line filled
; The link to the disk unit is described at the top of machine/pc88/rom/sub.asm.

MAILBOX:    equ 0B000h
STEPS:      equ MAILBOX + 2
DISK_SUM:   equ MAILBOX + 4
DISK_ST:    equ MAILBOX + 6
GV_LINE:    equ MAILBOX + 8
GV_CODE:    equ 0A000h          ; where the plane routine runs
GV_START:   equ 0C000h          ; the planes' first line
GV_END:     equ GV_START + 200 * 80
DATA:       equ 9000h           ; one sector
STEP_PORT:  equ 0CFh            ; nothing is there: the tests listen
TEXT:       equ 0F300h          ; text rows of 120 bytes
ROW_BYTES:  equ 120
OPN_ADDR:   equ 44h
OPN_DATA:   equ 45h

        org 0C000h
; ---- the boot sector: load sectors 2-4 to 0C100h and go on there ----
        ld sp, 0BF00h
        ld hl, load_params
        call read_sectors
stop:   jr nz, stop
        ld hl, 0C100h
        ld d, 3
        call receive
        jp main

load_params:
        db 3, 0, 0, 2           ; 3 sectors, drive 0, track 0, sector 2

        include "disk_link.inc"

        defs 0C100h - $, 0      ; fails to assemble when the boot sector outgrows 256 bytes

; ---- sectors 2-4 ----
main:
        di
        ld hl, MAILBOX
        ld (hl), 'S'
        inc hl
        ld (hl), 'G'
        ld hl, 0
        ld (STEPS), hl
        ld (DISK_SUM), hl
        ld hl, GV_START - 80
        ld (GV_LINE), hl
        ld hl, gv_fill
        ld de, GV_CODE
        ld bc, gv_fill_end - gv_fill
        ldir
        ld a, 18h               ; colour graphics shown, the ROM's other bits
        out (31h), a
        ld hl, fm_init
        call table

step:   ld hl, (STEPS)
        inc hl
        ld (STEPS), hl
        call draw
        call graphic
        call music
        ld a, (STEPS)
        and 1
        call z, disk
        ld bc, 5000             ; about 130000 clocks
delay:  dec bc
        ld a, b
        or c
        jr nz, delay
        out (STEP_PORT), a
        jr step

; Row (steps mod 24) + 1 gets 80 characters from 'A' + steps mod 26 on.
draw:   ld a, (STEPS)
        ld c, 24
dr_mod: sub c
        jr nc, dr_mod
        add a, c
        inc a
        ld hl, TEXT
        ld de, ROW_BYTES
        or a
dr_row: jr z, dr_fill
        add hl, de
        dec a
        jr dr_row
dr_fill:
        ld a, (STEPS)
        ld c, 26
dr_mod2:
        sub c
        jr nc, dr_mod2
        add a, c
        add a, 'A'
        ld b, 80
dr_char:
        ld (hl), a
        inc hl
        inc a
        cp 'Z' + 1
        jr c, dr_next
        ld a, 'A'
dr_next:
        djnz dr_char
        ; Row 0: the disk sum as four hex digits.
        ld hl, TEXT
        ld a, (DISK_SUM + 1)
        call hex
        ld a, (DISK_SUM)
        call hex
        ret

hex:    push af
        rrca
        rrca
        rrca
        rrca
        call digit
        pop af
digit:  and 0Fh
        add a, '0'
        cp '9' + 1
        jr c, dg_put
        add a, 7
dg_put: ld (hl), a
        inc hl
        ret

; The next graphics line gets the low byte of the step counter on plane
; (steps mod 3).
graphic:
        ld hl, (GV_LINE)
        ld de, 80
        add hl, de
        ld de, GV_END
        or a
        sbc hl, de
        add hl, de
        jr c, gr_keep
        ld hl, GV_START
gr_keep:
        ld (GV_LINE), hl
        ld a, (STEPS)
        ld e, a
        ld c, 3
gr_mod: sub c
        jr nc, gr_mod
        add a, c
        add a, 5Ch              ; port 5Ch, 5Dh or 5Eh: that plane at 0C000h
        ld c, a
        ld b, 80
        jp GV_CODE

; Copied to GV_CODE: B bytes of E from HL on the plane of port C. Relative
; jumps only.
gv_fill:
        out (c), a
gf_byte:
        ld (hl), e
        inc hl
        djnz gf_byte
        out (5Fh), a            ; the program's memory back
        ret
gv_fill_end:

; Every 8 steps the next note; 5 steps later, off.
music:  ld a, (STEPS)
        and 7
        jr z, mu_on
        cp 5
        ret nz
        ld a, 28h               ; key off
        ld c, 0
        jp wreg
mu_on:  ld a, (STEPS)
        rrca
        rrca
        and 0Eh                 ; (steps / 8 mod 8) x 2
        ld e, a
        ld d, 0
        ld hl, notes
        add hl, de
        ld a, 0A4h
        ld c, (hl)
        call wreg
        inc hl
        ld a, 0A0h
        ld c, (hl)
        call wreg
        ld a, 28h               ; key on operator 1 of channel 1
        ld c, 10h
        jp wreg

; One sector of tracks 1-10 in turn into DATA, added to the sum.
disk:   ld hl, (STEPS)
        srl h
        rr l
        ld a, l
        and 0Fh
        inc a
        ld (disk_params + 3), a ; sector 1-16
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        ld a, l
        ld c, 10
dk_mod: sub c
        jr nc, dk_mod
        add a, c
        inc a
        ld (disk_params + 2), a ; track 1-10
        ld hl, disk_params
        call read_sectors
        ld (DISK_ST), a
        ret nz
        ld hl, DATA
        ld d, 1
        call receive
        ld hl, DATA
        ld de, (DISK_SUM)
        ld b, 0
dk_sum: ld a, (hl)
        add a, e
        ld e, a
        jr nc, dk_next
        inc d
dk_next:
        inc hl
        djnz dk_sum
        ld (DISK_SUM), de
        ret

disk_params:
        db 1, 0, 1, 1           ; 1 sector, drive 0, track, sector

; Writes register A with C.
wreg:   out (OPN_ADDR), a
        ld a, c
        out (OPN_DATA), a
        ret

; Register/value pairs from HL up to register 0FFh.
table:  ld a, (hl)
        cp 0FFh
        ret z
        inc hl
        ld c, (hl)
        inc hl
        call wreg
        jr table

fm_init:
        db 0B0h, 07h            ; channel 1: algorithm 7, no feedback
        db 0B4h, 0C0h           ; both outputs
        db 30h, 01h             ; operator 1: MUL 1
        db 40h, 00h             ; TL 0
        db 50h, 1Fh             ; AR 31
        db 60h, 00h
        db 70h, 00h
        db 80h, 0Fh             ; SL 0, RR 15
        db 44h, 7Fh             ; operators 3, 2, 4 silent
        db 48h, 7Fh
        db 4Ch, 7Fh
        db 0FFh

; Block 4: F-number = f x 2^21 / (16 x 55466.67): C4 to C5.
notes:  db 22h, 6Ah, 22h, 0B6h, 23h, 0Bh, 23h, 39h
        db 23h, 9Eh, 24h, 10h, 24h, 8Fh, 24h, 0D5h

        defs 0C400h - $, 0      ; fails to assemble past sector 4
