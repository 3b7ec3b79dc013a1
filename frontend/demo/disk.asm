; STARFALL disk: the high score on its own sector, read at start-up and
; written when a game beats it. The sector (track 79 = cylinder 39, head 1,
; sector 16) holds "STARFALL", the score (3 BCD bytes) and a check byte.
;
; The disk unit is talked to as the boot sector does (see boot.asm): a
; command byte after the attention line, its parameters, replies back.

SAVE_TRACK:     equ 79
SAVE_SECTOR:    equ 16
SAVE_CHECK:     equ 5Ah
CMD_WRITE:      equ 01h                 ; count, drive, track, sector, then the data
CMD_READ:       equ 02h                 ; count, drive, track, sector
CMD_SEND:       equ 03h                 ; the unit sends what it read
CMD_RESULT:     equ 06h                 ; the unit's status of the last read or write

UNIT_DAV:       equ 01h                 ; the unit's lines (port C bits 0-3)
UNIT_RFD:       equ 02h
UNIT_DAC:       equ 04h
DAV_ON:         equ 09h                 ; port C bit set/reset words for ours
DAV_OFF:        equ 08h
RFD_ON:         equ 0Bh
RFD_OFF:        equ 0Ah
DAC_ON:         equ 0Dh
DAC_OFF:        equ 0Ch
ATN_ON:         equ 0Fh
ATN_OFF:        equ 0Eh

save_magic:
        db "STARFALL"
default_hiscore:
        db 00h, 05h, 00h                ; 500

; The high score from the disk, or 500 when the sector holds none.
hiscore_load:
        ld hl, default_hiscore
        ld de, hiscore
        ld bc, 3
        ldir
        ld a, CMD_READ
        call save_sector_command
        ld a, CMD_RESULT
        call link_command
        call link_recv
        or a
        ret nz
        ld a, CMD_SEND
        call link_command
        ld hl, SECTOR_BUF
        ld b, 0
hl_byte:
        call link_recv
        ld (hl), a
        inc hl
        djnz hl_byte
        ld hl, SECTOR_BUF
        ld de, save_magic
        ld b, 8
hl_magic:
        ld a, (de)
        cp (hl)
        ret nz
        inc hl
        inc de
        djnz hl_magic
        call save_check                 ; HL = the score
        cp (ix + 0)
        ret nz
        ld de, hiscore
        ld bc, 3
        ldir
        ret

; A = the check byte of the score at SECTOR_BUF + 8, HL = the score,
; IX = the check byte's place.
save_check:
        ld hl, SECTOR_BUF + 8
        ld a, SAVE_CHECK
        add a, (hl)
        inc hl
        add a, (hl)
        inc hl
        add a, (hl)
        ld ix, SECTOR_BUF + 11
        ld hl, SECTOR_BUF + 8
        ret

; Writes the high score; A = the unit's status (0: written).
hiscore_save:
        ld hl, SECTOR_BUF
        ld b, 0
hs_clear:
        ld (hl), 0
        inc hl
        djnz hs_clear
        ld hl, save_magic
        ld de, SECTOR_BUF
        ld bc, 8
        ldir
        ld hl, hiscore
        ld bc, 3
        ldir
        call save_check
        ld (ix + 0), a
        ld a, CMD_WRITE
        call save_sector_command
        ld hl, SECTOR_BUF
        ld b, 0
hs_byte:
        ld a, (hl)
        call link_send
        inc hl
        djnz hs_byte
        ld a, CMD_RESULT
        call link_command
        call link_recv
        ld (save_result), a
        ret

; Command A for one sector: the save sector of drive 1.
save_sector_command:
        call link_command
        ld a, 1
        call link_send
        xor a                           ; drive 1 is the unit's drive 0
        call link_send
        ld a, SAVE_TRACK
        call link_send
        ld a, SAVE_SECTOR
        jr link_send

; A command byte: attention, the unit's ready, then the byte.
link_command:
        push af
        ld a, ATN_ON
        out (PIO_CTRL), a
        ld a, UNIT_RFD
        call link_wait_set
        ld a, ATN_OFF
        out (PIO_CTRL), a
        pop af
        ; falls into link_send

; Sends A to the unit.
link_send:
        push af
        ld a, UNIT_RFD
        call link_wait_set
        pop af
        out (PIO_B), a
        ld a, DAV_ON
        out (PIO_CTRL), a
        ld a, UNIT_DAC
        call link_wait_set
        ld a, DAV_OFF
        out (PIO_CTRL), a
        ld a, UNIT_DAC
        jr link_wait_clear

; Receives a byte from the unit into A.
link_recv:
        ld a, RFD_ON
        out (PIO_CTRL), a
        ld a, UNIT_DAV
        call link_wait_set
        ld a, RFD_OFF
        out (PIO_CTRL), a
        in a, (PIO_A)
        push af
        ld a, DAC_ON
        out (PIO_CTRL), a
        ld a, UNIT_DAV
        call link_wait_clear
        ld a, DAC_OFF
        out (PIO_CTRL), a
        pop af
        ret

; Waits until the unit's line(s) in A are set, or clear. Keeps BC, DE, HL.
link_wait_set:
        push bc
        ld b, a
        ld c, a
        jr link_wait
link_wait_clear:
        push bc
        ld b, a
        ld c, 0
link_wait:
        in a, (PIO_C)
        and b
        cp c
        jr nz, link_wait
        pop bc
        ret
