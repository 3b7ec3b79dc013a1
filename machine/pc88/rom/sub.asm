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
;   00h INITIALIZE          -              heads of drives 0-1 to cylinder 0;
;                                          result status := done
;   01h WRITE DATA          count, drive, track, sector, then count x 256
;                           bytes; no reply
;   02h READ DATA           count, drive, track, sector; no reply, the
;                           sectors wait in the buffer
;   03h SEND DATA           replies count x 256 bytes of the buffer, count
;                           from the last READ DATA or WRITE DATA
;   06h SEND RESULT STATUS  replies the status of the last READ DATA or
;                           WRITE DATA: 00h done, 01h drive not ready (no
;                           disk), 02h write protected, 03h the controller
;                           reported an error (sector missing, data error)
;   07h SEND DRIVE STATUS   replies bit n set for each drive n holding a disk
; Any other command byte is ignored. The buffer holds 32 sectors; a longer
; transfer wraps round in it. A transfer stops at the first sector that
; fails. The disks are 2D: MFM, 256-byte sectors, the drive stepping twice
; per cylinder. Without a floppy controller on the unit's bus (port FAh
; reads FFh) every drive is empty: reads and writes end "not ready", drive
; status is 00h.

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
ST_PROTECTED: equ 02h
ST_ERROR:   equ 03h

; The floppy controller (uPD765A) on the unit's bus.
FDC_MODE:   equ 0F4h            ; drive mode: 0 = double density, two steps a cylinder
FDC_TC:     equ 0F8h            ; IN: terminal count, ends the transfer
FDC_STATUS: equ 0FAh            ; main status register
FDC_DATA:   equ 0FBh
MSR_RQM:    equ 80h             ; ready for a byte
MSR_DIO:    equ 40h             ; the byte goes to the processor
MSR_EXM:    equ 20h             ; execution phase: data bytes
FDC_READ:   equ 46h             ; READ DATA, MFM
FDC_WRITE:  equ 45h             ; WRITE DATA, MFM
FDC_SENSE_DRIVE: equ 04h
FDC_SENSE_INT: equ 08h
FDC_SEEK:   equ 0Fh
ST3_DISK:   equ 08h             ; two-sided: only a drive with a disk says so
ST0_FAILED: equ 0C0h            ; interrupt code: anything but a normal end
ST0_ABNORMAL: equ 40h           ; the command ended abnormally
ST1_END:    equ 80h             ; end of cylinder: past EOT
ST1_PROTECTED: equ 02h
SECTORS:    equ 16              ; per track
N_256:      equ 1               ; size code of a 256-byte sector

BUFFER:     equ 4000h           ; 4000h-5FFFh: the sector buffer
COUNT:      equ 7F00h           ; parameters of the last READ or WRITE DATA
DRIVE:      equ 7F01h
TRACK:      equ 7F02h
SECTOR:     equ 7F03h
RESULT:     equ 7F04h
HAVE_FDC:   equ 7F05h           ; 0 when nothing answers on the controller's ports
CUR_TRACK:  equ 7F06h           ; the sector a transfer is at
CUR_SECTOR: equ 7F07h
FDC_RESULT: equ 7F08h           ; the controller's last result: ST0, ST1, ST2, C, H, R, N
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
        xor a
        out (FDC_MODE), a
        in a, (FDC_STATUS)
        inc a                   ; FFh: no controller
        ld (HAVE_FDC), a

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
        ld de, 0000h            ; drive 0, cylinder 0
        call seek
        ld d, 1
        call seek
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
        jp send

send_drives:
        call drive_status
        jp send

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

;---- The disks --------------------------------------------------------------

; Reads the sectors of the last READ DATA into the buffer; A: the status.
disk_read:
        ld e, FDC_READ
        jr transfer

; Writes the buffer to the sectors of the last WRITE DATA; A: the status.
disk_write:
        ld e, FDC_WRITE
        ; falls into transfer

; E: the controller's command. One sector a command: its EOT is the sector
; itself, and the terminal count after the 256 bytes ends it normally.
transfer:
        ld a, (DRIVE)
        ld d, a
        call drive_ready
        ld a, ST_NOT_READY
        ret nc
        ld a, (TRACK)
        ld (CUR_TRACK), a
        ld a, (SECTOR)
        ld (CUR_SECTOR), a
        ld a, (COUNT)
        ld b, a
        ld hl, BUFFER
tr_next:
        ld a, b
        or a
        ld a, ST_DONE
        ret z
        push bc
        ld a, (CUR_TRACK)
        srl a                   ; cylinder
        push de
        ld e, a
        call seek
        pop de
        jr c, tr_error
        ld a, e
        call fdc_put
        jr c, tr_error
        ld a, (CUR_TRACK)
        and 1
        add a, a
        add a, a                ; head into HD/US bit 2
        or d
        call fdc_put
        ld a, (CUR_TRACK)
        srl a
        call fdc_put            ; C
        ld a, (CUR_TRACK)
        and 1
        call fdc_put            ; H
        ld a, (CUR_SECTOR)
        call fdc_put            ; R
        ld a, N_256
        call fdc_put            ; N
        ld a, (CUR_SECTOR)
        call fdc_put            ; EOT
        ld a, 1Bh
        call fdc_put            ; GPL
        ld a, 0FFh
        call fdc_put            ; DTL
        jr c, tr_error
        call fdc_data           ; the 256 bytes, then the result
        jr c, tr_error
        ld a, (FDC_RESULT)
        and ST0_FAILED
        jr nz, tr_ended
tr_moved:
        pop bc
        dec b
        ld a, (CUR_SECTOR)      ; on to the next sector, track after track
        inc a
        cp SECTORS + 1
        jr c, tr_same
        ld a, (CUR_TRACK)
        inc a
        ld (CUR_TRACK), a
        ld a, 1
tr_same:
        ld (CUR_SECTOR), a
        jr tr_next
tr_failed:
        pop bc
        ld a, (FDC_RESULT + 1)
        and ST1_PROTECTED
        ld a, ST_PROTECTED
        ret nz
        ld a, ST_ERROR
        ret
tr_error:
        pop bc
        ld a, ST_ERROR
        ret
tr_ended:
        ; The controller may end the command at EOT before the terminal
        ; count comes (it does at once without disk wait): an end of
        ; cylinder alone is the sector moved.
        ld a, (FDC_RESULT)
        and 0F8h
        cp ST0_ABNORMAL
        jr nz, tr_failed
        ld a, (FDC_RESULT + 1)
        cp ST1_END
        jr nz, tr_failed
        ld a, (FDC_RESULT + 2)
        or a
        jr z, tr_moved
        jr tr_failed

; Moves 256 bytes between the controller and (HL), E the command, then ends
; the transfer and takes the result into FDC_RESULT. Carry: no answer.
fdc_data:
        ld c, 0                 ; 256 bytes
fd_byte:
        call fdc_wait
        ret c
        bit 5, a                ; MSR_EXM: still transferring?
        jr z, fd_result         ; no: the controller ended early
        ld a, e
        cp FDC_READ
        jr nz, fd_out
        in a, (FDC_DATA)
        ld (hl), a
        jr fd_step
fd_out: ld a, (hl)
        out (FDC_DATA), a
fd_step:
        inc hl
        res 5, h                ; stay inside 4000h-5FFFh
        dec c
        jr nz, fd_byte
        in a, (FDC_TC)
fd_result:
        push hl
        ld hl, FDC_RESULT
        ld c, 7
fd_res: call fdc_get
        jr c, fd_done
        ld (hl), a
        inc hl
        dec c
        jr nz, fd_res
fd_done:
        pop hl
        ret

; Bit n of A set for each drive n holding a disk.
drive_status:
        ld c, 0
        ld d, 3
ds_next:
        call drive_ready
        rl c
        dec d
        jp p, ds_next
        ld a, c
        ret

; Carry set when drive D holds a disk. Keeps BC, DE, HL.
drive_ready:
        ld a, (HAVE_FDC)
        or a
        ret z
        ld a, FDC_SENSE_DRIVE
        call fdc_put
        ld a, d
        call fdc_put
        call fdc_get            ; ST3
        ccf
        ret nc
        and ST3_DISK
        ret z
        scf
        ret

; Seeks drive D to cylinder E and takes the seek's interrupt status.
; Carry: the controller did not answer. Keeps BC, DE, HL.
seek:   ld a, (HAVE_FDC)
        or a
        scf
        ret z
        ld a, FDC_SEEK
        call fdc_put
        ld a, d
        call fdc_put
        ld a, e
        call fdc_put
        ret c
        push bc
        ld bc, 0                ; the step pulses take their time
sk_wait:
        in a, (FDC_STATUS)
        and 0Fh                 ; drives seeking
        jr z, sk_sense
        dec bc
        ld a, b
        or c
        jr nz, sk_wait
        pop bc
        scf
        ret
sk_sense:
        pop bc
        ld a, FDC_SENSE_INT
        call fdc_put
        call fdc_get            ; ST0
        ret c
        cp 80h                  ; nothing to report
        ret z
        jr fdc_get              ; the cylinder

; The controller's bytes outside the transfer. Carry: it did not ask.
fdc_put:
        push af
        call fdc_wait
        jr c, fp_none
        and MSR_DIO
        jr nz, fp_none          ; it has a byte for us instead
        pop af
        out (FDC_DATA), a
        or a
        ret
fp_none:
        pop af
        scf
        ret

fdc_get:
        call fdc_wait
        ret c
        and MSR_DIO
        scf
        ret z                   ; it wants a byte instead
        in a, (FDC_DATA)
        or a
        ret

; Waits for the controller's request (RQM); A: the status, carry when it
; does not come (no controller, no disk after all).
fdc_wait:
        push bc
        ld bc, 0
fw_loop:
        in a, (FDC_STATUS)
        or a                    ; clears the carry
        jp m, fw_done           ; MSR_RQM
        dec bc
        ld a, b
        or c
        jr nz, fw_loop
        scf
fw_done:
        pop bc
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
