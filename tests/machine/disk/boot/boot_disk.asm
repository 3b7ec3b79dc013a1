; A boot disk for the whole-machine test. The ROM reads track 0 sector 1
; into 0C000h and jumps there; this boot sector then loads the rest of the
; program (sectors 2-5) through the disk unit and runs it:
;   - reads track 1 (cylinder 0, head 1) sectors 1-4 and leaves their 16-bit
;     sum in the mailbox, for the test to compare with what it put there;
;   - reads track 4 (cylinder 2, head 0) sector 16: when it begins with
;     "SAVE" (a run before wrote it) the counter after it goes to the
;     mailbox, the sector is written back with the counter one up and a
;     second line (row 7) says so; otherwise the sector is written with
;     "SAVE", counter 1 and a pattern (i x 3);
;   - writes a line of text to the screen (row 5).
; Mailbox at 0B000h:
;   +0  'D', 'K'      the program ran
;   +2  load status   'P' loaded, 'F' the unit's status after
;   +3  ...           (detail)
;   +4  data sum      16 bits, little-endian ('F' at +2 when not read)
;   +6  save status   'W' written, 'R' found and read back, 'F' failed
;   +7  detail        the counter, or the unit's status
;   +8  0A5h, 05Ah    finished
; The link to the disk unit is described at the top of machine/pc88/rom/sub.asm.

MAILBOX:    equ 0B000h
DATA:       equ 9000h           ; four sectors of data
SAVE_BUF:   equ 9400h           ; the save sector
TEXT:       equ 0F300h          ; text rows of 120 bytes

        org 0C000h
; ---- the boot sector: load sectors 2-5 to 0C100h and go on there ----
        ld sp, 0BF00h
        ld hl, MAILBOX
        ld (hl), 'D'
        inc hl
        ld (hl), 'K'
        ld hl, load_params
        call read_sectors
        jr nz, load_failed
        ld hl, 0C100h
        ld d, 4
        call receive
        ld hl, MAILBOX + 2
        ld (hl), 'P'
        inc hl
        ld (hl), 0
        jp main
load_failed:
        ld hl, MAILBOX + 2
        ld (hl), 'F'
        inc hl
        ld (hl), a
stop:   jr stop

load_params:
        db 4, 0, 0, 2           ; 4 sectors, drive 0, track 0, sector 2

        include "disk_link.inc"

        defs 0C100h - $, 0      ; fails to assemble when the boot sector outgrows 256 bytes

; ---- sectors 2-5 ----
main:
        ; The data track, summed.
        ld hl, data_params
        call read_sectors
        jr nz, data_failed
        ld hl, DATA
        ld d, 4
        call receive
        ld hl, DATA
        ld de, 0
        ld bc, 1024
sum:    ld a, (hl)
        add a, e
        ld e, a
        jr nc, sum_next
        inc d
sum_next:
        inc hl
        dec bc
        ld a, b
        or c
        jr nz, sum
        ld (MAILBOX + 4), de
        jr save
data_failed:
        ld hl, MAILBOX + 2
        ld (hl), 'F'
        inc hl
        ld (hl), a

        ; The save sector: read back, or written.
save:   ld hl, save_params
        call read_sectors
        jr nz, save_failed
        ld hl, SAVE_BUF
        ld d, 1
        call receive
        ld hl, SAVE_BUF
        ld de, save_mark
        ld b, 4
cmp_mark:
        ld a, (de)
        cp (hl)
        jr nz, write_save
        inc hl
        inc de
        djnz cmp_mark
        ld a, (hl)              ; the counter
        ld hl, MAILBOX + 6
        ld (hl), 'R'
        inc hl
        ld (hl), a
        ; Every later start counts itself in the sector, so it writes too.
        inc a
        ld (SAVE_BUF + 4), a
        call write_sector
        jr nz, save_failed
        ld hl, found
        ld de, TEXT + 7 * 120 + 10
        ld bc, found_end - found
        ldir
        jr show

write_save:
        ld hl, SAVE_BUF         ; i x 3, then the mark and the counter
        ld b, 0
        ld c, 0
pattern:
        ld (hl), c
        inc hl
        ld a, c
        add a, 3
        ld c, a
        djnz pattern
        ld hl, save_mark
        ld de, SAVE_BUF
        ld bc, 4
        ldir
        ld a, 1
        ld (de), a
        call write_sector
        jr nz, save_failed
        ld hl, MAILBOX + 6
        ld (hl), 'W'
        inc hl
        ld (hl), 1
        jr show
save_failed:
        ld hl, MAILBOX + 6
        ld (hl), 'F'
        inc hl
        ld (hl), a

        ; A line on the screen: row 5, column 10.
show:   ld hl, message
        ld de, TEXT + 5 * 120 + 10
        ld bc, message_end - message
        ldir
        ld hl, MAILBOX + 8
        ld (hl), 0A5h
        inc hl
        ld (hl), 05Ah
done:   jr done

; The save sector written from SAVE_BUF: the unit's result status in A, and
; Z when it is 0.
write_sector:
        ld a, CMD_WRITE
        ld hl, save_params
        call params_write
        ld hl, SAVE_BUF
        ld b, 0
wr_byte:
        ld a, (hl)
        call send
        inc hl
        djnz wr_byte
        ld a, CMD_RESULT
        call command
        call recv
        or a
        ret

; WRITE DATA with the parameters at HL (no result: the data follow).
params_write:
        call command
        ld b, 4
pw_next:
        ld a, (hl)
        call send
        inc hl
        djnz pw_next
        ret

data_params:
        db 4, 0, 1, 1           ; 4 sectors, drive 0, track 1, sector 1
save_params:
        db 1, 0, 4, 16          ; 1 sector, drive 0, track 4, sector 16
save_mark:
        db "SAVE"
message:
        db "Booted from the disk"
message_end:
found:
        db "The save was read back"
found_end:
