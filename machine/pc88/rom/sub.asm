; The disk unit's ROM: the command loop the sub processor runs, talking to
; the main processor through the two 8255s (2 KB, at the unit's address 0).
;
; The link. Both sides set their 8255 to 91h: port A input (the other side's
; port B), port B output, port C bits 4-7 output, bits 0-3 input (the other
; side's bits 4-7). Port C bits, as written by a side and as seen by the
; other:
;       written   seen   name
;       bit 4     bit 0  DAV  data valid on port B
;       bit 5     bit 1  RFD  ready for data
;       bit 6     bit 2  DAC  data accepted
;       bit 7     bit 3  ATN  attention: a command follows (main side only)
; One byte: the receiver sets RFD; the sender waits for RFD, writes port B
; and sets DAV; the receiver waits for DAV, clears RFD, reads port A and sets
; DAC; the sender waits for DAC and clears DAV; the receiver waits for DAV to
; clear and clears DAC; the sender waits for DAC to clear. (send and recv
; below serve either side.)
; A command: the main side sets ATN, waits for RFD, clears ATN and sends the
; command byte, then the command's parameters; replies come back as bytes.
;
; Commands. Drives are 0-3; track = cylinder x 2 + head; sectors are 1-16 of
; 256 bytes, a transfer going on sector by sector into the following tracks.
;   00h INITIALIZE          -              result status := done
;   01h WRITE DATA          count, drive, track, sector, then count x 256
;                           bytes; no reply
;   02h READ DATA           count, drive, track, sector; no reply, the
;                           sectors wait in the buffer
;   03h SEND DATA           replies count x 256 bytes of the buffer, count
;                           from the last READ DATA or WRITE DATA
;   06h SEND RESULT STATUS  replies the status of the last READ DATA or
;                           WRITE DATA: 00h done, 01h drive not ready (no disk)
;   07h SEND DRIVE STATUS   replies bit n set for each drive n holding a disk
; Any other command byte is ignored. The buffer holds 32 sectors; a longer
; transfer wraps round in it. Until the floppy controller is driven every
; drive is empty: reads and writes end "not ready", drive status is 00h.

MODE:       equ 91h
PORT_A:     equ 0FCh            ; data from the other side
PORT_B:     equ 0FDh            ; data to the other side
PORT_C:     equ 0FEh            ; handshake
CONTROL:    equ 0FFh

SEEN_DAV:   equ 01h             ; port C inputs
SEEN_RFD:   equ 02h
SEEN_DAC:   equ 04h
SEEN_ATN:   equ 08h
DAV_ON:     equ 09h             ; port C bit set/reset words
DAV_OFF:    equ 08h
RFD_ON:     equ 0Bh
RFD_OFF:    equ 0Ah
DAC_ON:     equ 0Dh
DAC_OFF:    equ 0Ch

ST_DONE:    equ 00h
ST_NOT_READY: equ 01h

BUFFER:     equ 4000h           ; 4000h-5FFFh: the sector buffer
COUNT:      equ 7F00h           ; parameters of the last READ or WRITE DATA
DRIVE:      equ 7F01h
TRACK:      equ 7F02h
SECTOR:     equ 7F03h
RESULT:     equ 7F04h
STACK:      equ 8000h

        org 0
        di
        jp init

        ; The board clears bytes 251-253 and 261-263 when 251-253 hold a
        ; CALL 02B4h; nothing lives there.
        defs 0110h - $, 0FFh

init:   ld sp, STACK
        ld a, MODE
        out (CONTROL), a

; Waits for the main side's attention, then takes a command.
idle:   in a, (PORT_C)
        and SEEN_ATN
        jr z, idle
        call recv
        cp COMMANDS
        jr nc, idle
        ld hl, idle             ; every command returns to the loop
        push hl
        add a, a
        ld l, a
        ld h, 0
        ld de, commands
        add hl, de
        ld a, (hl)
        inc hl
        ld h, (hl)
        ld l, a
        jp (hl)

commands:
        defw initialize, write_data, read_data, send_data
        defw ignore, ignore, send_result, send_drives
COMMANDS:   equ ($ - commands) / 2

initialize:
        ld a, ST_DONE
        ld (RESULT), a
ignore: ret

write_data:
        call params
        ld hl, BUFFER
wd_sector:
        ld a, d
        or a
        jr z, wd_done
        ld b, 0                 ; 256 bytes
wd_byte:
        call recv
        ld (hl), a
        inc hl
        res 5, h                ; stay inside 4000h-5FFFh
        djnz wd_byte
        dec d
        jr wd_sector
wd_done:
        call disk_write
        ld (RESULT), a
        ret

read_data:
        call params
        call disk_read
        ld (RESULT), a
        ret

send_data:
        ld a, (COUNT)
        ld d, a
        ld hl, BUFFER
sd_sector:
        ld a, d
        or a
        ret z
        ld b, 0
sd_byte:
        ld a, (hl)
        call send
        inc hl
        res 5, h
        djnz sd_byte
        dec d
        jr sd_sector

send_result:
        ld a, (RESULT)
        jr send

send_drives:
        call drive_status
        jr send

; Takes count, drive, track and sector; returns the count in D.
params: ld hl, COUNT
        ld b, 4
pa_next:
        call recv
        ld (hl), a
        inc hl
        djnz pa_next
        ld a, (COUNT)
        ld d, a
        ret

; The disks: no floppy controller is driven yet, so every drive is empty.
disk_read:
disk_write:
        ld a, ST_NOT_READY
        ret
drive_status:
        xor a
        ret

; Receives a byte into A. Keeps every other register.
recv:   ld a, RFD_ON
        out (CONTROL), a
rv_dav: in a, (PORT_C)
        and SEEN_DAV
        jr z, rv_dav
        ld a, RFD_OFF
        out (CONTROL), a
        in a, (PORT_A)
        push af
        ld a, DAC_ON
        out (CONTROL), a
rv_end: in a, (PORT_C)
        and SEEN_DAV
        jr nz, rv_end
        ld a, DAC_OFF
        out (CONTROL), a
        pop af
        ret

; Sends A. Keeps every other register.
send:   push af
sn_rfd: in a, (PORT_C)
        and SEEN_RFD
        jr z, sn_rfd
        pop af
        out (PORT_B), a
        ld a, DAV_ON
        out (CONTROL), a
sn_dac: in a, (PORT_C)
        and SEEN_DAC
        jr z, sn_dac
        ld a, DAV_OFF
        out (CONTROL), a
sn_end: in a, (PORT_C)
        and SEEN_DAC
        jr nz, sn_end
        ret

        defs 800h - $, 0FFh     ; fails to assemble when the ROM outgrows 2 KB
