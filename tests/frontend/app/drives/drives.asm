; The drive-change title's disk program: it shows, over and over, which
; disk each drive holds. Every disk of the title carries the same program
; and its own number (0, 1, 2) in the bytes of track 2 (cylinder 1, head 0)
; sector 1. A drive's row names its disk at a column of its own, so a
; glance (or a screenshot) tells the disks apart by place:
;   row 5 drive 1, row 7 drive 2; from column 10: "DISK A" (disk 0),
;   column 20 "DISK B", column 30 "DISK C", column 40 "NONE" (no disk),
;   column 50 "ERROR" (anything else).
; The space key puts "KEY" on row 9 until the machine is reset, so a
; restart shows as that row cleared.
; The boot sector loads the rest (sector 2) to 0C100h. The link to the disk
; unit is described at the top of machine/pc88/rom/sub.asm.

TEXT:       equ 0F300h          ; text rows of 120 bytes
ROW_FIRST:  equ 5               ; drive 1; drive 2 two rows below
KEY_ROW:    equ 9
COLUMN:     equ 10
SPOT:       equ 10              ; columns between the places
LINE_LENGTH: equ 6 * SPOT
BUF:        equ 9000h           ; the sector read
LINE:       equ 9100h           ; the row, built before it is shown

        org 0C000h
        ld sp, 0BF00h
        ld hl, load_params
        call read_sectors
stop:   jr nz, stop
        ld hl, 0C100h
        ld d, 1
        call receive
        jp start

load_params:
        db 1, 0, 0, 2           ; 1 sector, drive 0, track 0, sector 2

        include "disk_link.inc"

        defs 0C100h - $, 0      ; fails to assemble when the boot sector outgrows 256 bytes

start:  ld hl, TEXT + KEY_ROW * 120 + COLUMN
        call blank_row
main:   ld c, 0
        ld de, TEXT + ROW_FIRST * 120 + COLUMN
        call show_drive
        ld c, 1
        ld de, TEXT + (ROW_FIRST + 2) * 120 + COLUMN
        call show_drive
        in a, (09h)             ; keyboard row 9: SPACE is bit 6, 0 when held
        and 40h
        jr nz, main
        ld hl, key
        ld de, TEXT + KEY_ROW * 120 + COLUMN
        ld bc, 3
        ldir
        jr main

; A row of LINE_LENGTH blanks at HL.
blank_row:
        ld (hl), ' '
        ld d, h
        ld e, l
        inc de
        ld bc, LINE_LENGTH - 1
        ldir
        ret

; The disk in the drive that register C numbers, named on the row at DE.
show_drive:
        push de
        ld hl, mark_params + 1
        ld (hl), c
        dec hl
        call read_sectors
        ld hl, no_disk
        cp 1                    ; not ready: no disk
        jr z, name
        ld hl, error
        or a
        jr nz, name
        ld hl, BUF
        ld d, 1
        call receive
        ld a, (BUF)             ; the disk's number
        ld hl, error
        cp 3
        jr nc, name
        ld hl, disk_a
        or a
        jr z, name
        ld hl, disk_b
        dec a
        jr z, name
        ld hl, disk_c
name:   ; HL: the place's column offset, then the name, ending with 0.
        push hl
        ld hl, LINE
        call blank_row
        pop hl
        ld e, (hl)
        inc hl
        ld d, 0
        push hl
        ld hl, LINE
        add hl, de
        ex de, hl
        pop hl
copy:   ld a, (hl)
        or a
        jr z, shown
        ld (de), a
        inc hl
        inc de
        jr copy
shown:  pop de                  ; the row, in one go
        ld hl, LINE
        ld bc, LINE_LENGTH
        ldir
        ret

mark_params:
        db 1, 0, 2, 1           ; 1 sector, drive (set), track 2, sector 1
disk_a: db 0 * SPOT
        db "DISK A", 0
disk_b: db 1 * SPOT
        db "DISK B", 0
disk_c: db 2 * SPOT
        db "DISK C", 0
no_disk: db 3 * SPOT
        db "NONE", 0
error:  db 4 * SPOT
        db "ERROR", 0
key:    db "KEY"
