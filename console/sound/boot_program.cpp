#include "console/sound/boot_program.h"

namespace console {

// Hand-assembled; each line is address, bytes, source.
// clang-format off
const std::array<uint8_t, 64> kSoundBootProgram = {
    0xCD, 0xEF,        // FFC0  start:  mov x,#$EF       ; sound programs check for this first byte
    0xBD,              // FFC2          mov sp,x          ; SP = $EF
    0x20,              // FFC3          clrp
    0xE8, 0x00,        // FFC4          mov a,#$00
    0x3D,              // FFC6          inc x
    0x1D,              // FFC7  clear:  dec x             ; zero page $EF-$00, not the registers
    0xC6,              // FFC8          mov (x),a
    0xD0, 0xFC,        // FFC9          bne clear
    0x8F, 0xAA, 0xF4,  // FFCB          mov $F4,#$AA      ; ready signal
    0x8F, 0xBB, 0xF5,  // FFCE          mov $F5,#$BB
    0x78, 0xCC, 0xF4,  // FFD1  ready:  cmp $F4,#$CC      ; wait for the first kick
    0xD0, 0xFB,        // FFD4          bne ready
    0xBA, 0xF6,        // FFD6  kick:   movw ya,$F6       ; address from ports 2-3
    0xDA, 0x00,        // FFD8          movw $00,ya
    0xE4, 0xF4,        // FFDA          mov a,$F4         ; the kick value
    0xEB, 0xF5,        // FFDC          mov y,$F5         ; command: zero means jump
    0xC4, 0xF4,        // FFDE          mov $F4,a         ; echo the kick (flags kept)
    0xF0, 0x17,        // FFE0          beq go
    0xEB, 0xF4,        // FFE2  first:  mov y,$F4         ; wait for index 0
    0xD0, 0xFC,        // FFE4          bne first
    0xE4, 0xF5,        // FFE6  data:   mov a,$F5         ; byte first, then the echo
    0xCB, 0xF4,        // FFE8          mov $F4,y
    0xD7, 0x00,        // FFEA          mov [$00]+y,a
    0xFC,              // FFEC          inc y
    0xD0, 0x02,        // FFED          bne next
    0xAB, 0x01,        // FFEF          inc $01           ; next 256-byte page
    0x7E, 0xF4,        // FFF1  next:   cmp y,$F4
    0xF0, 0xF1,        // FFF3          beq data          ; port 0 = expected index
    0x10, 0xFA,        // FFF5          bpl next          ; port 0 = index - 1: still waiting
    0x2F, 0xDD,        // FFF7          bra kick          ; 1-128 ahead: a new kick
    0xDD,              // FFF9  go:     mov a,y           ; A = X = Y = 0
    0x5D,              // FFFA          mov x,a
    0x1F, 0x00, 0x00,  // FFFB          jmp [$0000+x]
    0xC0, 0xFF,        // FFFE          reset vector: start
};
// clang-format on

}  // namespace console
