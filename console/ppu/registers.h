// Where the picture processor finds its registers in the bus's register file
// and latches (byte offsets of the CPU-visible layout).
#pragma once

namespace console::ppureg {

constexpr int kInidisp = 0x00;   // $2100
constexpr int kObsel = 0x01;     // $2101
constexpr int kBgmode = 0x05;    // $2105
constexpr int kMosaic = 0x06;    // $2106
constexpr int kBg1Sc = 0x07;     // $2107-$210A
constexpr int kBg12Nba = 0x0B;   // $210B
constexpr int kBg34Nba = 0x0C;   // $210C
constexpr int kBg1Hofs = 0x0E;   // u16; BGnHOFS at 0x0E + 4(n-1), BGnVOFS 2 bytes later
constexpr int kM7sel = 0x24;     // $211A
constexpr int kM7a = 0x26;       // u16 each: M7A, M7B, M7C, M7D, M7X, M7Y
constexpr int kW12sel = 0x34;    // $2123
constexpr int kW34sel = 0x35;
constexpr int kWobjsel = 0x36;
constexpr int kWh0 = 0x37;       // WH0-WH3 at 0x37-0x3A
constexpr int kWbglog = 0x3B;
constexpr int kWobjlog = 0x3C;
constexpr int kTm = 0x3D;        // $212C
constexpr int kTs = 0x3E;
constexpr int kTmw = 0x3F;
constexpr int kTsw = 0x40;
constexpr int kCgwsel = 0x41;    // $2130
constexpr int kCgadsub = 0x42;   // $2131
constexpr int kSetini = 0x44;    // $2133
constexpr int kLine = 0x50;      // u16, current line
constexpr int kStat77 = 0x52;
constexpr int kStat78 = 0x53;    // bit 7: field

// Latches.
constexpr int kLatchVblankStart = 0x20;   // u32: 225, or 241 with overscan
constexpr int kLatchFirstVisible = 0x24;  // u32: 1
constexpr int kLatchFixedColour = 0x36;   // u16 Pixel15 assembled from COLDATA

}  // namespace console::ppureg
