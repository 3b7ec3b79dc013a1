; A game-like mix of Z80 work for the speed benchmark: table walks through
; IX, block moves, bit tests, 16-bit sums, calls, stack traffic and a port
; read each frame. Runs for ever; the benchmark counts clocks.
        org 0
start:  ld sp, 0f000h
        im 1
frame:  ld hl, 1000h            ; fill a 256-byte buffer with a pattern
        ld de, 1001h
        ld (hl), 55h
        ld bc, 255
        ldir
        ld ix, 2000h            ; walk 32 objects of 8 bytes
        ld b, 32
obj:    ld a, (ix+0)
        add a, (ix+2)
        ld (ix+0), a
        ld a, (ix+1)
        adc a, (ix+3)
        ld (ix+1), a
        bit 0, (ix+0)
        jr z, alive
        call hit
alive:  ld de, 8
        add ix, de
        djnz obj
        ld hl, 1000h            ; checksum the buffer
        ld b, 0
        xor a
sum:    add a, (hl)
        rlca
        inc hl
        djnz sum
        ld c, a
        in a, (40h)             ; poll a port once a frame
        and 0fh
        jr nz, skip
        ld a, c
        cpl
skip:   ld (3000h), a
        ld hl, (3002h)          ; 16-bit counter
        inc hl
        ld (3002h), hl
        jp frame
hit:    push bc
        push hl
        ld hl, (3004h)
        ld bc, 10
        add hl, bc
        ld (3004h), hl
        srl h
        rr l
        ld a, l
        or h
        pop hl
        pop bc
        ret
