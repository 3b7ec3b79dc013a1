; STARFALL calendar: the date from the calendar clock (ports 10h and 40h).
; Port 10h holds the command bits (0-2) and the data-in bit (3); on port
; 40h a rising edge of bit 1 runs the command and one of bit 2 shifts the
; register a bit; IN 40h bit 4 is the register's lowest bit. Command 7
; takes the command from the serial register, which the shift clock fills
; four bits at a time; its commands reach the year as well.

CAL_SERIAL:     equ 07h                 ; port 10h: the command is in the serial register
CAL_TIME_READ:  equ 3
CAL_SHIFT:      equ 1

; Reads seconds, minutes, hours, day (BCD), month << 4 | weekday and the
; year (BCD) into (date).
read_calendar:
        di                              ; the beep's interrupt writes port 40h too
        ld a, CAL_SERIAL
        out (P_CAL_CMD), a
        call cal_strobe                 ; whatever it held, the command is a serial one now
        ld a, CAL_TIME_READ
        call cal_command
        ld a, CAL_SHIFT
        call cal_command
        ld hl, date
        ld c, 6
rc_byte:
        ld b, 8
rc_bit: in a, (P_STATUS40)
        and CAL_DATA
        add a, 0F0h                     ; the data bit into carry
        rr (hl)
        call cal_clock
        djnz rc_bit
        inc hl
        dec c
        jr nz, rc_byte
        ei
        ret

; Shifts the command A (4 bits, lowest first) into the serial register and
; runs it.
cal_command:
        ld b, 4
cc_bit: push af
        and 1
        rlca
        rlca
        rlca
        or CAL_SERIAL
        out (P_CAL_CMD), a
        call cal_clock
        pop af
        rrca
        djnz cc_bit
cal_strobe:
        ld a, (port40)
        or CAL_STROBE
        out (P_STATUS40), a
        ld a, (port40)
        out (P_STATUS40), a
        ret

cal_clock:
        ld a, (port40)
        or CAL_CLOCK
        out (P_STATUS40), a
        ld a, (port40)
        out (P_STATUS40), a
        ret
