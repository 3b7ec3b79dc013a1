; The project's own ROM set ("BOOT"): the main CPU's ROMs, laid out as the
; machine reads BOOT (100,352 bytes):
;   0x00000  ROM 0, 32 KB: start-up, interrupt handlers, boot, self-check
;   0x08000  the disk unit's ROM, 2 KB (assembled from sub.asm, included here)
;   0x08800  four 8 KB extension ROM banks (seen at 0x6000)
;   0x10800  ROM 1, 32 KB
;
; Start-up: stack, vector table, CRT controller (80 x 25, colour
; attributes), DMA channel 2 for the text rows (autoloaded every frame),
; palette, interrupt controller (retrace and 600 Hz timer) in IM 2. Then the
; boot: the disk unit is asked to read drive 1, track 0, sector 1 into 0xC000
; and the main CPU jumps there; without a disk (or with no disk unit that
; answers) the text screen says so and the machine waits.
;
; Self-check: with switch 2 on (DipSwitch bit 1, read as IN 0x30 bit 2) the
; start-up checks the machine before it boots and leaves its results in the
; mailbox at 0x8400 (main RAM):
;   +0   'C', 'K'    the self-check ran
;   +2   banks       status, detail (extended RAM banks found)
;   +4   ALU         status, detail (failing step)
;   +6   waits       status, detail
;   +8   retrace     status, detail (timer ticks in five frames)
;   +10  timer       status, detail (ticks seen, up to 255)
;   +12  disk unit   status, detail (the byte it answered)
;   +14  0xA5, 0x5A  the self-check finished
;   +16  loop passes in four timer ticks with main RAM at 0xC000 (16 bits)
;   +18  the same with a graphic plane there
; Status: 'P' passed, 'F' failed (the detail names the step), 'N' nothing to
; check (waits: memory-wait emulation is off, so both loops run alike).

; ---- ports ----
PIO_A:          equ 0fch        ; disk unit link (8255): data from the unit
PIO_B:          equ 0fdh        ; data to the unit
PIO_C:          equ 0feh        ; bits 0-3 the unit's handshake lines
PIO_CTRL:       equ 0ffh
PIO_MODE:       equ 91h         ; A in, B out, C upper out, C lower in
; Handshake: our lines are port C bits 4-7 (set/reset through PIO_CTRL),
; the unit's arrive in bits 0-3.
DAV_ON:         equ 09h         ; data valid (bit 4)
DAV_OFF:        equ 08h
RFD_ON:         equ 0bh         ; ready for data (bit 5)
RFD_OFF:        equ 0ah
DAC_ON:         equ 0dh         ; data accepted (bit 6)
DAC_OFF:        equ 0ch
ATN_ON:         equ 0fh         ; attention: a command follows (bit 7)
ATN_OFF:        equ 0eh
UNIT_DAV:       equ 01h
UNIT_RFD:       equ 02h
UNIT_DAC:       equ 04h
; Disk unit commands.
CMD_READ:       equ 02h         ; sectors, drive, track, sector
CMD_SEND_DATA:  equ 03h         ; the unit sends what it read
CMD_RESULT:     equ 06h         ; the unit sends the result of the last command

; ---- RAM ----
MAILBOX:        equ 8400h
MB_BANKS:       equ MAILBOX + 2
MB_ALU:         equ MAILBOX + 4
MB_WAITS:       equ MAILBOX + 6
MB_VRTC:        equ MAILBOX + 8
MB_TIMER:       equ MAILBOX + 10
MB_LINK:        equ MAILBOX + 12
MB_DONE:        equ MAILBOX + 14
MB_LOOP_RAM:    equ MAILBOX + 16
MB_LOOP_GVRAM:  equ MAILBOX + 18
TIMER_COUNT:    equ 8500h       ; 600 Hz interrupts taken
VRTC_COUNT:     equ 8502h       ; retrace interrupts taken
STRAY_COUNT:    equ 8504h       ; interrupts of levels without a source
VRTC_FIRST:     equ 8506h       ; TIMER_COUNT at the first retrace
VRTC_SIXTH:     equ 8508h       ; and at the sixth
SCRATCH:        equ 850ah
VECTORS:        equ 8600h       ; IM 2 table, one word per level
RAM_CODE:       equ 8800h       ; routines that switch low memory
STACK_TOP:      equ 0c000h
TEXT:           equ 0f300h      ; text rows, 120 bytes each
TEXT_ROWS:      equ 25
ROW_BYTES:      equ 120         ; 80 characters, 20 attribute pairs
IPL:            equ 0c000h      ; where the boot sector goes

PASS:           equ 'P'
FAIL:           equ 'F'
NONE:           equ 'N'

; ======================================================================
; ROM 0
; ======================================================================
        org 0
        di
        jp start
        db 0
        db 0e5h, 03bh           ; bytes 5-6: the rest of BOOT follows ROM 0

start:  ld sp, STACK_TOP
        ld hl, MAILBOX          ; variables, vector table and mailbox start clear
        ld de, MAILBOX + 1
        ld bc, 02ffh
        ld (hl), 0
        ldir
        ld hl, vector_table
        ld de, VECTORS
        ld bc, 16
        ldir
        ld hl, ram_code_rom
        ld de, RAM_CODE
        ld bc, ram_code_end - RAM_CODE
        ldir
        ld a, VECTORS >> 8
        ld i, a
        im 2
        call crtc_init
        call clear_text
        ld a, 20h               ; start display
        out (51h), a
        ld a, 01h               ; 80 columns, colour text
        out (30h), a
        ld a, 10h               ; colour mode, graphics off, ROM 0 low
        out (31h), a
        ld bc, 0854h            ; palette 0-7: the eight digital colours
        xor a
pal_loop:
        out (c), a
        inc a
        inc c
        djnz pal_loop
        ld a, 03h               ; levels 1 (retrace) and 2 (timer)
        out (0e6h), a
        ld a, 08h
        out (0e4h), a
        ei
        in a, (30h)             ; switch 2 on: the self-check first
        bit 2, a
        call nz, self_check
        jp boot

; uPD3301: 80 characters, 25 rows of 16 lines, 3 retrace rows, colour
; attributes with 20 pairs a row. DMA channel 2 fetches the rows from TEXT
; and autoloads from channel 3 every frame.
crtc_init:
        xor a                   ; reset command and its five parameters
        out (51h), a
        ld hl, crtc_params
        ld b, 5
ci_param:
        ld a, (hl)
        out (50h), a
        inc hl
        djnz ci_param
        ld a, 80h               ; autoload on, channels off while programming
        out (68h), a
        ld a, TEXT & 0ffh
        out (64h), a
        ld a, TEXT >> 8
        out (64h), a
        ld a, (TEXT_ROWS * ROW_BYTES - 1) & 0ffh
        out (65h), a
        ld a, ((TEXT_ROWS * ROW_BYTES - 1) >> 8) | 80h   ; memory -> CRTC only
        out (65h), a
        ld a, 84h               ; channel 2 on
        out (68h), a
        ret
crtc_params:
        db 0ceh, 098h, 06fh, 058h, 053h

; Blank rows: spaces, every attribute pair white on column 0.
clear_text:
        ld hl, TEXT
        ld c, TEXT_ROWS
ct_row: ld b, 80
ct_char:
        ld (hl), ' '
        inc hl
        djnz ct_char
        ld b, 20
ct_attr:
        ld (hl), 0
        inc hl
        ld (hl), 0e8h
        inc hl
        djnz ct_attr
        dec c
        jr nz, ct_row
        ret

; HL: NUL-terminated text; DE: where on the screen.
print:  ld a, (hl)
        or a
        ret z
        ld (de), a
        inc hl
        inc de
        jr print

; ---- interrupts ----
vector_table:
        dw irq_other, irq_vrtc, irq_timer, irq_other
        dw irq_other, irq_other, irq_other, irq_other

irq_timer:
        push af
        push hl
        ld hl, (TIMER_COUNT)
        inc hl
        ld (TIMER_COUNT), hl
irq_done:
        ld a, 08h               ; the acknowledge closed the priority level
        out (0e4h), a
        pop hl
        pop af
        ei
        ret

irq_vrtc:
        push af
        push hl
        ld hl, (VRTC_COUNT)
        inc hl
        ld (VRTC_COUNT), hl
        ld a, l
        ld hl, (TIMER_COUNT)
        cp 1
        jr nz, iv_sixth
        ld (VRTC_FIRST), hl
        jr irq_done
iv_sixth:
        cp 6
        jr nz, irq_done
        ld (VRTC_SIXTH), hl
        jr irq_done

irq_other:
        push af
        push hl
        ld hl, (STRAY_COUNT)
        inc hl
        ld (STRAY_COUNT), hl
        jr irq_done

; ---- boot ----
boot:   ld a, PIO_MODE
        out (PIO_CTRL), a
        ld a, CMD_READ          ; one sector: drive 1 (unit 0), track 0, sector 1
        call link_command
        jr c, no_disk
        ld hl, read_params
        ld b, 4
bt_param:
        ld a, (hl)
        call link_send
        jr c, no_disk
        inc hl
        djnz bt_param
        ld a, CMD_RESULT
        call link_command
        jr c, no_disk
        call link_recv
        jr c, no_disk
        or a
        jr nz, no_disk
        ld a, CMD_SEND_DATA
        call link_command
        jr c, no_disk
        ld hl, IPL
        ld b, 0                 ; 256 bytes
bt_data:
        call link_recv
        jr c, no_disk
        ld (hl), a
        inc hl
        djnz bt_data
        di
        jp IPL
read_params:
        db 1, 0, 0, 1

no_disk:
        ld hl, msg_no_disk
        ld de, TEXT + 11 * ROW_BYTES + 30
        call print
        ld hl, msg_insert
        ld de, TEXT + 13 * ROW_BYTES + 26
        call print
idle:   ei
        halt
        jr idle

msg_no_disk:
        db "No disk in drive 1", 0
msg_insert:
        db "Insert a disk and reset.", 0

; ---- disk unit link ----
; Every wait gives up after about two seconds (carry set): a unit that
; never answers leaves the machine at the no-disk screen.

; A command byte: attention, the unit's ready, then the byte.
link_command:
        push af
        ld a, ATN_ON
        out (PIO_CTRL), a
        ld bc, (UNIT_RFD << 8) | UNIT_RFD
        call link_wait
        ld a, ATN_OFF
        out (PIO_CTRL), a
        pop bc                  ; B = the command
        ld a, b
        ret c
        ; fall through

; A: the byte to send.
link_send:
        push bc
        ld b, a
        push bc
        ld bc, (UNIT_RFD << 8) | UNIT_RFD
        call link_wait
        pop bc
        jr c, ls_done
        ld a, b
        out (PIO_B), a
        ld a, DAV_ON
        out (PIO_CTRL), a
        ld bc, (UNIT_DAC << 8) | UNIT_DAC
        call link_wait
        ld a, DAV_OFF
        out (PIO_CTRL), a
        jr c, ls_done
        ld bc, UNIT_DAC << 8
        call link_wait
ls_done:
        pop bc
        ret

; A: the byte received.
link_recv:
        push bc
        ld a, RFD_ON
        out (PIO_CTRL), a
        ld bc, (UNIT_DAV << 8) | UNIT_DAV
        call link_wait
        ld a, RFD_OFF
        out (PIO_CTRL), a
        jr c, lr_done
        in a, (PIO_A)
        ld (SCRATCH), a
        ld a, DAC_ON
        out (PIO_CTRL), a
        ld bc, UNIT_DAV << 8
        call link_wait
        ld a, DAC_OFF
        out (PIO_CTRL), a
        ld a, (SCRATCH)
lr_done:
        pop bc
        ret

; Waits until the unit's lines masked by B read C; carry set on time-out.
link_wait:
        push de
        push hl
        ld hl, 0
        ld e, 4                 ; 4 x 65536 polls of 52 clocks
lw_loop:
        in a, (PIO_C)
        and b
        cp c
        jr z, lw_done           ; carry clear
        dec hl
        ld a, h
        or l
        jr nz, lw_loop
        dec e
        jr nz, lw_loop
        scf
lw_done:
        pop hl
        pop de
        ret

; ======================================================================
; Self-check
; ======================================================================
self_check:
        ld hl, 'C' | ('K' << 8)
        ld (MAILBOX), hl
        call check_banks
        ld (MB_BANKS), hl
        call check_alu
        ld (MB_ALU), hl
        call check_waits
        ld (MB_WAITS), hl
        call check_irqs         ; both results: retrace, then timer
        ld (MB_VRTC), hl
        ld (MB_TIMER), de
        call check_link
        ld (MB_LINK), hl
        ld hl, 0a5h | (5ah << 8)
        ld (MB_DONE), hl
        ret

; Results come back in HL: L status, H detail.
pass_h: ld l, PASS
        ret
fail_h: ld l, FAIL
        ei
        ret

; Banks: ROM 1, RAM under ROM 0, the extension ROMs, extended RAM, and the
; text window. Low memory changes under the CPU's feet, so the switching is
; done by RAM_CODE with interrupts off (their handlers live in ROM 0).
check_banks:
        di
        ld bc, 1431h            ; ROM 1 (port 0x31 = 0x14): its mark at 0x0010
        ld e, 10h
        ld hl, 0010h
        call ram_peek
        ld h, 1
        cp 'R'
        jp nz, fail_h
        ld a, 5ah               ; a write under ROM 0 lands in RAM
        ld (0020h), a
        ld a, (0020h)
        ld h, 2
        cp 5ah
        jp z, fail_h
        ld bc, 1231h            ; RAM (port 0x31 = 0x12)
        ld e, 10h
        ld hl, 0020h
        call ram_peek
        ld h, 3
        cp 5ah
        jp nz, fail_h
        ld b, 0                 ; extension ROM banks 0-3 at 0x6000
cb_ext: in a, (32h)
        and 0fch
        or b
        out (32h), a
        ld a, 0feh
        out (71h), a
        ld a, (6000h)
        ld h, 4
        cp 'E'
        jp nz, fail_h
        ld a, (6001h)
        sub '0'
        cp b
        jp nz, fail_h
        ld a, 0ffh
        out (71h), a
        inc b
        ld a, b
        cp 4
        jr nz, cb_ext
        in a, (32h)
        and 0fch
        out (32h), a
        ld a, (6000h)           ; ROM 0 again
        ld h, 5
        cp 'E'
        jp z, fail_h
        call count_banks
        push af
        ld a, 90h               ; text window at 0x9000
        out (70h), a
        ld a, 0a5h
        ld (8000h), a
        xor a
        out (70h), a
        ld a, (9000h)
        ld h, 6
        cp 0a5h
        pop bc
        jp nz, fail_h
        ld h, b                 ; detail: extended RAM banks found
        ei
        jp pass_h

; Extended RAM: bank n holds n | 0x40 at 0x0000 and n | 0x80 at 0x7FFF.
; Returns A = the banks (up to 8) that keep their own bytes.
count_banks:
        xor a
cb_write:
        ld (SCRATCH), a
        out (0e3h), a
        or 40h
        ld d, a
        ld hl, 0000h
        call ram_poke_e2
        ld a, (SCRATCH)
        or 80h
        ld d, a
        ld hl, 7fffh
        call ram_poke_e2
        ld a, (SCRATCH)
        inc a
        cp 8
        jr nz, cb_write
        xor a
cb_read:
        ld (SCRATCH), a
        out (0e3h), a
        ld hl, 0000h
        call ram_peek_e2
        ld d, a
        ld a, (SCRATCH)
        or 40h
        cp d
        jr nz, cb_end
        ld hl, 7fffh
        call ram_peek_e2
        ld d, a
        ld a, (SCRATCH)
        or 80h
        cp d
        jr nz, cb_end
        ld a, (SCRATCH)
        inc a
        cp 8
        jr nz, cb_read
        ld (SCRATCH), a
cb_end: xor a
        out (0e3h), a
        ld a, (SCRATCH)
        ret
ram_poke_e2:
        ld bc, 10e2h            ; writes to the bank
        ld e, 0
        jp ram_poke
ram_peek_e2:
        ld bc, 01e2h            ; reads from the bank
        ld e, 0
        jp ram_peek

; The ALU: a compare read, a latch copy (mode 1) and a logic write (mode 0).
check_alu:
        ld c, 0f0h              ; planes 0xF0 / 0x00 / 0xF0 at 0xC000
        ld b, 00h
        ld e, 0f0h
        ld hl, 0c000h
        call put_planes
        ld c, 0fh               ; 0x0F in every plane at 0xC003
        ld b, 0fh
        ld e, 0fh
        ld hl, 0c003h
        call put_planes
        in a, (32h)             ; planes through the ALU
        or 40h
        out (32h), a
        ld a, 85h               ; compare colour 5 (planes 0 and 2), mode 0
        out (35h), a
        ld a, (0c000h)          ; also latches the word
        ld h, 1
        cp 0f0h
        jr nz, ca_fail
        ld a, 95h               ; mode 1: the latch
        out (35h), a
        ld (0c002h), a
        ld a, 85h
        out (35h), a
        ld a, 21h               ; plane 0 set, plane 1 invert, plane 2 reset
        out (34h), a
        ld a, 3ch
        ld (0c003h), a
        ld h, 0
ca_fail:
        push hl
        xor a
        out (35h), a
        in a, (32h)
        and 0bfh
        out (32h), a
        pop hl
        ld a, h
        or a
        jp nz, fail_h
        ld hl, 0c002h           ; the latch copy
        call get_planes
        ld h, 2
        ld a, c
        cp 0f0h
        jp nz, fail_h
        ld a, b
        or a
        jp nz, fail_h
        ld a, e
        cp 0f0h
        jp nz, fail_h
        ld hl, 0c003h           ; the logic write
        call get_planes
        ld h, 3
        ld a, c
        cp 3fh
        jp nz, fail_h
        ld a, b
        cp 33h
        jp nz, fail_h
        ld a, e
        cp 03h
        jp nz, fail_h
        ld h, 0
        jp pass_h

; (HL) in planes 0, 1, 2 <- C, B, E; then main RAM at 0xC000 again.
put_planes:
        out (5ch), a
        ld (hl), c
        out (5dh), a
        ld (hl), b
        out (5eh), a
        ld (hl), e
        out (5fh), a
        ret
; C, B, E <- (HL) in planes 0, 1, 2.
get_planes:
        out (5ch), a
        ld c, (hl)
        out (5dh), a
        ld b, (hl)
        out (5eh), a
        ld e, (hl)
        out (5fh), a
        ret

; Waits: a loop that reads 0xC000 runs slower while a graphic plane is
; mapped there (when the machine emulates memory waits).
check_waits:
        out (5fh), a
        call measure
        ld (MB_LOOP_RAM), hl
        out (5ch), a
        call measure
        out (5fh), a
        ld (MB_LOOP_GVRAM), hl
        ld hl, (MB_LOOP_RAM)
        ld a, h
        or l
        ld h, 1
        jp z, fail_h            ; no timer: nothing measured
        ld hl, (MB_LOOP_RAM)
        ld de, (MB_LOOP_GVRAM)
        or a
        sbc hl, de              ; RAM - GVRAM
        jr nc, cw_slower
        ld a, h                 ; the plane loop ran faster: by how much
        cpl
        ld h, a
        ld a, l
        cpl
        ld l, a
        inc hl
        jr cw_alike
cw_slower:
        push hl
        ld b, 5
        call loop_ram_shifted
        or a
        sbc hl, de              ; more than RAM / 32 slower: the waits work
        pop hl
        jr z, cw_alike
        jr nc, cw_pass
cw_alike:
        ld b, 6                 ; within RAM / 64: no waits to see
        call loop_ram_shifted
        or a
        sbc hl, de
        jr z, cw_none
        jr c, cw_none
        ld h, 2
        jp fail_h
cw_none:
        ld hl, NONE
        ret
cw_pass:
        ld h, 0
        jp pass_h

; DE = the RAM loop's passes >> B.
loop_ram_shifted:
        push hl
        ld hl, (MB_LOOP_RAM)
lr_shift:
        srl h
        rr l
        djnz lr_shift
        ex de, hl
        pop hl
        ret

; HL = passes of a loop reading 0xC000 in four timer ticks (0 when the
; timer does not tick).
measure:
        ld hl, TIMER_COUNT
        ld de, 0
        ld a, (hl)
ms_sync:
        dec de                  ; the timer may be dead
        inc d
        dec d
        jr z, ms_dead
        cp (hl)
        jr z, ms_sync
        ld a, (hl)
        add a, 4
        ld b, a
        ld de, 0
ms_loop:
        inc de
        ld a, (0c000h)
        ld a, (0c000h)
        ld a, (0c000h)
        ld a, (0c000h)
        ld a, (0c000h)
        ld a, (0c000h)
        ld a, (0c000h)
        ld a, (0c000h)
        ld a, (hl)
        cp b
        jr nz, ms_loop
        ex de, hl
        ret
ms_dead:
        ld hl, 0
        ret

; Interrupts: the retrace (level 1) and the timer (level 2) through their
; own vectors. Waits for six retraces or 120 timer ticks; returns HL for
; the retrace (detail: timer ticks in five frames, ten a frame) and DE for
; the timer (detail: ticks seen).
check_irqs:
        di
        ld hl, 0
        ld (TIMER_COUNT), hl
        ld (VRTC_COUNT), hl
        ld (STRAY_COUNT), hl
        ld (VRTC_FIRST), hl
        ld (VRTC_SIXTH), hl
        ei
        ld bc, 0
ck_wait:
        ld a, (VRTC_COUNT)
        cp 6
        jr nc, ck_seen
        ld a, (TIMER_COUNT)
        cp 120
        jr nc, ck_seen
        dec bc                  ; the limit when nothing ticks at all
        ld a, b
        or c
        jr nz, ck_wait
ck_seen:
        ld a, (TIMER_COUNT)     ; timer: ten ticks at least, no stray levels
        ld d, a
        ld a, (TIMER_COUNT + 1)
        or a
        jr z, ck_t8
        ld d, 0ffh
ck_t8:  ld e, PASS
        ld a, d
        cp 10
        jr nc, ck_stray
        ld e, FAIL
ck_stray:
        ld hl, (STRAY_COUNT)
        ld a, h
        or l
        jr z, ck_vrtc
        ld e, FAIL
        ld d, 0eeh
ck_vrtc:
        ld a, (VRTC_COUNT)      ; retrace: six, about ten ticks apart
        cp 6
        ld h, a
        ld l, FAIL
        ret c
        push de
        ld hl, (VRTC_SIXTH)
        ld de, (VRTC_FIRST)
        or a
        sbc hl, de
        pop de
        ld a, h
        or a
        ld h, 0ffh
        ld l, FAIL
        ret nz
        ld h, a
        ld a, (VRTC_SIXTH)
        ld hl, (VRTC_FIRST)
        sub l
        ld h, a
        ld l, FAIL
        cp 40
        ret c
        cp 61
        ret nc
        ld l, PASS
        ret

; The disk unit: a command and the one byte it answers.
check_link:
        ld a, PIO_MODE
        out (PIO_CTRL), a
        ld a, CMD_RESULT
        call link_command
        ld h, 1
        jp c, fail_h
        call link_recv
        ld h, 2
        jp c, fail_h
        ld h, a
        jp pass_h

; ---- code copied to RAM_CODE ----
ram_code_rom:
        org RAM_CODE
; OUT (C),B; A = (HL); OUT (C),E.
ram_peek:
        out (c), b
        ld a, (hl)
        out (c), e
        ret
; OUT (C),B; (HL) = D; OUT (C),E.
ram_poke:
        out (c), b
        ld (hl), d
        out (c), e
        ret
ram_code_end:
        org ram_code_rom + (ram_code_end - RAM_CODE)

        ds 8000h - $, 0ffh

; ======================================================================
; The disk unit's ROM (2 KB)
; ======================================================================
        org 0
        incbin 'sub.bin'
        ds 800h - $, 0ffh

; ======================================================================
; Extension ROM banks 0-3, each seen at 0x6000 (bank n starts "En")
; ======================================================================
        org 6000h
        db "E0"
        ds 8000h - $, 0ffh
        org 6000h
        db "E1"
        ds 8000h - $, 0ffh
        org 6000h
        db "E2"
        ds 8000h - $, 0ffh
        org 6000h
        db "E3"
        ds 8000h - $, 0ffh

; ======================================================================
; ROM 1 (its mark at 0x0010)
; ======================================================================
        org 0
        ds 10h, 0ffh
        db "R1"
        ds 8000h - $, 0ffh
