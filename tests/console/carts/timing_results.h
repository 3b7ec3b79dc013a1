// Where the timing cartridge (timing.s) leaves its results in work RAM.
#pragma once

#include <cstdint>

namespace timingcart {

constexpr uint32_t kMagic = 0x1000;         // "TIMG" once set-up is done
constexpr uint32_t kLayout = 0x1004;        // 0 LoROM, 1 HiROM
constexpr uint32_t kNmiCount = 0x1006;
constexpr uint32_t kIrqCount = 0x1008;
constexpr uint32_t kVIrqCount = 0x100A;
constexpr uint32_t kHvIrqCount = 0x100C;
constexpr uint32_t kVIrqHOk = 0x100E;       // V-IRQs whose latched H position was early in the line
constexpr uint32_t kHvIrqHOk = 0x1010;      // H-and-V IRQs latched shortly after HTIME
constexpr uint32_t kIrqV = 0x1012;          // V counter latched in the last IRQ
constexpr uint32_t kNmiV = 0x1014;          // V counter latched in the last NMI
constexpr uint32_t k4211 = 0x1016;          // bit 7 of the last $4211 read
constexpr uint32_t kMul = 0x1018;
constexpr uint32_t kDivQuotient = 0x101A;
constexpr uint32_t kDivRemainder = 0x101C;
constexpr uint32_t kDiv0Quotient = 0x101E;
constexpr uint32_t kDiv0Remainder = 0x1020;
constexpr uint32_t kM7Product = 0x1022;     // 3 bytes
constexpr uint32_t kPortLong = 0x1026;      // 4 bytes written through $2180, read back long
constexpr uint32_t kPortRead = 0x102A;      // 4 bytes read through $2180
constexpr uint32_t kWmadd = 0x102E;         // 3 bytes read from $2181-$2183
constexpr uint32_t kVramRead = 0x1032;      // 8 bytes from $2139/$213A
constexpr uint32_t kPadAuto = 0x103A;       // $4218-$421B
constexpr uint32_t kPadSerial = 0x103E;     // pads 1 and 2 by 16 serial reads each
constexpr uint32_t kSerialRest = 0x1042;    // OR of serial reads 17-32
constexpr uint32_t k4016Auto = 0x1043;      // $4016 with auto-read on
constexpr uint32_t kNltr = 0x1044;          // $431A, $433A, $434A, $435A at V-blank
constexpr uint32_t kCh4Table = 0x1048;      // channel 4's table address at V-blank
constexpr uint32_t kPortMark = 0x104A;      // the byte an HDMA to $2180 would have hit
constexpr uint32_t kCh4Expect = 0x104C;
constexpr uint32_t kPadMismatch = 0x1050;   // frames whose serial and auto-read words differ
constexpr uint32_t kRingAuto = 0x1200;      // pad 1 auto-read word by NMI count & 0xFF
constexpr uint32_t kRingSerial = 0x1400;
constexpr uint32_t kCgramCopy = 0x2000;     // CGRAM as the frame's HDMA left it
constexpr uint32_t kOamCopy = 0x2400;
constexpr uint8_t kMarker = 0x5A;

}  // namespace timingcart
