// Byte layouts of the bus's register file, latches and HDMA records: the one
// place where an offset is defined. The blocks are saved byte for byte, so
// every field is named by its offset here and read through the little-endian
// helpers of types.h. The bus (io.cpp) stores the ports; the picture unit,
// the processor, DMA and the scheduler read them from here.
#pragma once

namespace console {

// Register file (236 bytes, chunk::kRegisterFile), by port.
namespace reg {
constexpr int kSize = 236;
constexpr int kInidisp = 0x00;      // $2100
constexpr int kObsel = 0x01;        // $2101
constexpr int kOamadd = 0x02;       // u16: $2102, bit 8 from $2103
constexpr int kBgmode = 0x05;       // $2105
constexpr int kMosaic = 0x06;       // $2106
constexpr int kBg1Sc = 0x07;        // $2107; BG2SC-BG4SC follow ($2108-$210A)
constexpr int kBg12Nba = 0x0B;      // $210B
constexpr int kBg34Nba = 0x0C;      // $210C
constexpr int kBg1Hofs = 0x0E;      // 8 x u16 from $210D: BGnHOFS at 0x0E + 4(n-1), BGnVOFS 2 bytes later
constexpr int kVmain = 0x1E;        // $2115
constexpr int kVramAddress = 0x20;  // u16 word address, $2116/$2117
constexpr int kM7sel = 0x24;        // $211A
constexpr int kM7a = 0x26;          // 6 x u16 from $211B: M7A, M7B, M7C, M7D, M7X, M7Y
constexpr int kM7b = 0x28;          // $211C
constexpr int kCgadd = 0x32;        // $2121
constexpr int kW12sel = 0x34;       // $2123
constexpr int kW34sel = 0x35;       // $2124
constexpr int kWobjsel = 0x36;      // $2125
constexpr int kWh0 = 0x37;          // $2126; WH1-WH3 follow ($2127-$2129)
constexpr int kWbglog = 0x3B;       // $212A
constexpr int kWobjlog = 0x3C;      // $212B
constexpr int kTm = 0x3D;           // $212C
constexpr int kTs = 0x3E;           // $212D
constexpr int kTmw = 0x3F;          // $212E
constexpr int kTsw = 0x40;          // $212F
constexpr int kCgwsel = 0x41;       // $2130
constexpr int kCgadsub = 0x42;      // $2131
constexpr int kColdata = 0x43;      // last byte written to $2132
constexpr int kSetini = 0x44;       // $2133
constexpr int kCurrentLine = 0x50;  // u16, 0-261, kept by the scheduler
constexpr int kStat77 = 0x52;       // read at $213E, written by the sprite unit
constexpr int kStat78 = 0x53;       // read at $213F; bit 7 field
constexpr int kWmadd = 0x58;        // u32, 17 bits ($2181-$2183)
constexpr int kNmitimen = 0x5C;     // $4200
constexpr int kWrmpya = 0x5E;       // $4202
constexpr int kWrmpyb = 0x5F;       // $4203
constexpr int kWrdiv = 0x60;        // u16, $4204/$4205
constexpr int kWrdivb = 0x62;       // $4206
constexpr int kHtime = 0x64;        // u16, $4207/$4208
constexpr int kVtime = 0x66;        // u16, $4209/$420A
constexpr int kMdmaen = 0x68;       // $420B
constexpr int kHdmaen = 0x69;       // $420C
constexpr int kMemsel = 0x6A;       // FastROM bit of $420D
constexpr int kDmaChannels = 0x7C;  // 8 x kDmaChannelSize, $4300-$437F
constexpr int kDmaChannelSize = 14;
}  // namespace reg

// NMITIMEN bits.
constexpr int kNmitimenAutoRead = 0x01;
constexpr int kNmitimenIrqShift = 4;  // bits 4-5: 0 off, 1 H, 2 V, 3 H and V
constexpr int kNmitimenNmi = 0x80;

// Latches (76 bytes, chunk::kLatches).
namespace latch {
constexpr int kSize = 76;
constexpr int kOamFlipFlop = 0x00;
constexpr int kOamAddress = 0x02;    // u16 running OAM write address (words)
constexpr int kWramPort = 0x04;      // u32 $2180 address (17 bits)
constexpr int kCgramFlipFlop = 0x08;
constexpr int kVramFresh = 0x09;
constexpr int kOphctFlipFlop = 0x0A;
constexpr int kHCounter = 0x0C;      // u16
constexpr int kOpvctFlipFlop = 0x0E;
constexpr int kVCounter = 0x10;      // u16
constexpr int kCountersLatched = 0x12;
constexpr int kM7Product = 0x14;     // u32, $2134-$2136
constexpr int kRddiv = 0x18;         // u32
constexpr int kRdmpy = 0x1C;         // u32
constexpr int kVblankStart = 0x20;   // u32: 225, or 241 with overscan
constexpr int kFirstVisible = 0x24;  // u32: 1
constexpr int kHblank = 0x28;
constexpr int kVblank = 0x29;
constexpr int kNmiFlag = 0x2A;       // bit 7 set at V-blank start
constexpr int kLines = 0x2C;         // the processor's interrupt lines: bit 0 NMI, bit 1 IRQ
constexpr int kHIrqClock = 0x30;     // u32, master clocks after line start
constexpr int kFixedColour = 0x36;   // u16 Pixel15 assembled from COLDATA
constexpr int kSerialCount1 = 0x38;  // u32
constexpr int kSerialCount2 = 0x3C;  // u32
constexpr int kLast4016 = 0x40;
}  // namespace latch

// One DMA channel's registers, relative to its block.
namespace dmareg {
constexpr int kDmap = 0;   // $43x0: bit 7 B to A, bit 6 indirect, bit 4 decrement, bit 3 fixed, 0-2 mode
constexpr int kBbad = 1;   // $43x1
constexpr int kA1t = 2;    // u16 $43x2/$43x3
constexpr int kA1b = 4;    // $43x4
constexpr int kDas = 6;    // u16 $43x5/$43x6
constexpr int kDasb = 8;   // u16 $43x7
constexpr int kA2a = 10;   // u16 $43x8/$43x9
constexpr int kNltr = 12;  // $43xA
}  // namespace dmareg

// One HDMA run-time record (20 bytes; chunk::kHdmaRecords holds eight in channel order).
namespace hdmarec {
constexpr int kSize = 20;
constexpr int kFrameMark = 0;
constexpr int kActive = 1;
constexpr int kRepeat = 2;
constexpr int kLineCounter = 4;   // u32
constexpr int kTableAddress = 8;  // u16
constexpr int kTableBank = 12;    // u32, bank << 16
constexpr int kDataAddress = 16;  // u32, 24 bits
}  // namespace hdmarec

}  // namespace console
