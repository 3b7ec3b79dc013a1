/*
 * Implements general-purpose DMA and per-line HDMA over state held by the bus: channel registers
 * in the bus register file and run-time records in its HDMA block, reached through Channel and
 * Record. Register writes keep the two in step by copying A2A, NLTR and the DAS bytes into the
 * record where HDMA reads them. StartHdmaFrame must run before a frame's first RunHdmaLine. It
 * reloads each record's table address from A1B/A1T and zeroes its line counter, so the first line
 * fetches an entry. Both paths move bytes through the bus's ReadIo8/WriteIo8 and then stall eight
 * master clocks per byte through BusTiming.
 */
#include "console/core/dma.h"

#include "console/core/bus.h"
#include "console/core/bus_timing.h"
#include "console/core/registers.h"

namespace console {
namespace {

// $43xy: channel x, register y.
constexpr int kChannelShift = 4;
// The channel is bits 4-6 and the register bits 0-3 of the address: $4352 is channel 5, register
// 2.
constexpr int kChannelField = 0x07;
constexpr int kRegisterField = 0x0F;

// DMAP bits.
constexpr int kDmapDirection = 0x80;  // 1 = B to A
constexpr int kDmapIndirect = 0x40;
// Fixed (bit 3) wins over decrement (bit 4) when both are set, as the step choice in Transfer
// shows.
constexpr int kDmapDecrement = 0x10;
constexpr int kDmapFixed = 0x08;
constexpr int kDmapMode = 0x07;

// NLTR and the HDMA table's line bytes.
constexpr uint8_t kLineRepeat = 0x80;  // transfer on every line of the entry
constexpr uint8_t kLineCount = 0x7F;
constexpr uint8_t kLineEnd = 0x00;     // the channel is done for the frame
// Tested before kLineRepeat, so $80 means 128 lines with one transfer, not a repeat with a count
// of 0.
constexpr uint8_t kLine128 = 0x80;     // 128 lines, one transfer

constexpr uint32_t kBankField = 0xFF0000;
constexpr uint32_t kAddressMask = 0xFFFFFF;
// Only DASB's low byte becomes the bank of an indirect HDMA pointer.
constexpr uint16_t kDasbBank = 0x00FF;  // DASB's high byte is always 0

// B-bus ports HDMA leaves alone: the VRAM data ports and the work-RAM port.
constexpr uint8_t kVmdataLow = 0x18;   // $2118
constexpr uint8_t kVmdataHigh = 0x19;  // $2119
constexpr uint8_t kWmdata = 0x80;      // $2180
// A skipped port still uses up its table entry and line count; only the byte writes are left out.
bool HdmaSkipsPort(uint8_t bbad) { return bbad == kVmdataLow || bbad == kVmdataHigh || bbad == kWmdata; }

}  // namespace

uint8_t* Dma::Channel(int channel) {
  return &bus_.registers[reg::kDmaChannels + channel * reg::kDmaChannelSize];
}
const uint8_t* Dma::Channel(int channel) const {
  return &bus_.registers[reg::kDmaChannels + channel * reg::kDmaChannelSize];
}
uint8_t* Dma::Record(int channel) { return &bus_.hdma[channel * hdmarec::kSize]; }
const uint8_t* Dma::Record(int channel) const {
  return &bus_.hdma[channel * hdmarec::kSize];
}

// In mode 1, i=3 gives position 1, so $2101 + BBAD; with BBAD $18 that is $2119. Mode 3 pairs
// bytes (i=2 and 3 give position 1), mode 4 cycles four ports, and mode 5 here alternates like
// mode 1.
uint16_t Dma::DmaBAddress(int mode, uint8_t bbad, uint32_t i) {
  int position = 0;
  switch (mode) {
    case 1:
    case 5: position = int(i & 1); break;
    case 3: position = int((i >> 1) & 1); break;
    case 4: position = int(i & 3); break;
    default: position = 0; break;  // 0 and 2; 6 and 7 move nothing
  }
  return uint16_t(kDmaBOffsets[position] + bbad);
}

// Differs from DmaBAddress only in mode 5, which here steps through all four ports like mode 4.
uint16_t Dma::HdmaBAddress(int mode, uint8_t bbad, int i) {
  int position = 0;
  switch (mode) {
    case 1: position = i & 1; break;
    case 3: position = (i >> 1) & 1; break;
    case 4:
    case 5: position = i & 3; break;
    default: position = 0; break;  // 0 and 2
  }
  return uint16_t(kDmaBOffsets[position] + bbad);
}

// A2A reads come from the record, so they show the table position as HDMA advances it rather than
// the value written. Offsets $B-$F read 0.
uint8_t Dma::ReadRegister(uint16_t address) const {
  const int channel = (address >> kChannelShift) & kChannelField;
  const uint8_t* c = Channel(channel);
  const uint8_t* r = Record(channel);
  switch (address & kRegisterField) {
    case 0x0: return c[dmareg::kDmap];                   // $43x0 DMAP
    case 0x1: return c[dmareg::kBbad];                   // $43x1 BBAD
    case 0x2: return c[dmareg::kA1t];                    // $43x2 A1TL
    case 0x3: return c[dmareg::kA1t + 1];                // $43x3 A1TH
    case 0x4: return c[dmareg::kA1b];                    // $43x4 A1B
    case 0x5: return c[dmareg::kDas];                    // $43x5 DASL
    case 0x6: return c[dmareg::kDas + 1];                // $43x6 DASH
    case 0x7: return c[dmareg::kDasb];                   // $43x7 DASB
    case 0x8: return r[hdmarec::kTableAddress];          // $43x8 A2AL: the running table address
    case 0x9: return r[hdmarec::kTableAddress + 1];      // $43x9 A2AH
    // Only the counter's low byte is returned, without the repeat flag, and an inactive channel
    // reads 0.
    case 0xA: return r[hdmarec::kActive] ? r[hdmarec::kLineCounter] : 0;  // $43xA NLTR
    default: return 0;
  }
}

void Dma::WriteRegister(uint16_t address, uint8_t value) {
  const int channel = (address >> kChannelShift) & kChannelField;
  uint8_t* c = Channel(channel);
  uint8_t* r = Record(channel);
  // Both are read before the switch, so a DASL or DASH write keeps the other byte and takes its
  // bank from DASB.
  const uint32_t dasb = uint32_t(Le16(c + dmareg::kDasb)) << 16;
  const uint32_t data = Le32(r + hdmarec::kDataAddress);
  switch (address & kRegisterField) {
    case 0x0: c[dmareg::kDmap] = value; break;      // $43x0 DMAP
    case 0x1: c[dmareg::kBbad] = value; break;      // $43x1 BBAD
    case 0x2: c[dmareg::kA1t] = value; break;       // $43x2 A1TL
    case 0x3: c[dmareg::kA1t + 1] = value; break;   // $43x3 A1TH
    case 0x4: c[dmareg::kA1b] = value; break;       // $43x4 A1B
    case 0x5:                                       // $43x5 DASL, also the indirect address's low byte
      c[dmareg::kDas] = value;
      PutLe32(r + hdmarec::kDataAddress, dasb | (data & 0xFF00) | value);
      break;
    case 0x6:                                       // $43x6 DASH
      c[dmareg::kDas + 1] = value;
      PutLe32(r + hdmarec::kDataAddress, dasb | uint32_t(value) << 8 | (data & 0x00FF));
      break;
    // Writing DASB leaves the record's data address alone. The next DASL/DASH write or indirect
    // table entry picks the new bank up.
    case 0x7: PutLe16(c + dmareg::kDasb, value); break;  // $43x7 DASB
    case 0x8:                                       // $43x8 A2AL
      c[dmareg::kA2a] = value;
      r[hdmarec::kTableAddress] = value;
      break;
    case 0x9:                                       // $43x9 A2AH
      c[dmareg::kA2a + 1] = value;
      r[hdmarec::kTableAddress + 1] = value;
      break;
    case 0xA:                                       // $43xA NLTR
      c[dmareg::kNltr] = value;
      // For example, $85 sets repeat and a counter of 5.
      r[hdmarec::kRepeat] = (value & kLineRepeat) ? 1 : 0;
      PutLe32(r + hdmarec::kLineCounter, value & kLineCount);
      break;
    default: break;
  }
}

// Without a scheduler nothing is charged; 256 bytes cost 2048 master clocks.
void Dma::Stall(int bytes) {
  if (BusTiming* t = bus_.Timing()) t->Stall(MasterClock(bytes) * kClocksPerByte);
}

void Dma::Transfer(int channel) {
  uint8_t* c = Channel(channel & kChannelField);
  const uint8_t dmap = c[dmareg::kDmap];
  const uint8_t bbad = c[dmareg::kBbad];
  const uint32_t das = Le16(c + dmareg::kDas);
  // A DAS of 0 means 65536 bytes, a stall of 524288 clocks.
  const uint32_t count = das ? das : 0x10000;
  const int step = (dmap & kDmapFixed) ? 0 : (dmap & kDmapDecrement) ? -1 : 1;
  const uint32_t bank = uint32_t(c[dmareg::kA1b]) << 16;
  uint16_t a = Le16(c + dmareg::kA1t);
  const int mode = dmap & kDmapMode;

  // The whole transfer goes through the start page's mapping. Offsets stay
  // within the bank (16-bit wrap), and every mapped block carries a bank's
  // worth of slack on both sides, so no byte falls outside its allocation.
  const uintptr_t entry = bus_.pages.read[PageTables::PageOf(bank | a)];
  // When the start page is not host memory or the mode is 6-7, no bytes move, yet DAS is cleared
  // and the full count is still stalled.
  if (PageTables::IsMemory(entry) && mode < 6) {
    const bool toA = (dmap & kDmapDirection) != 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* host = PageTables::HostByte(entry, a);
      const uint16_t b = DmaBAddress(mode, bbad, i);
      if (toA)
        *host = bus_.ReadIo8(b);
      else
        bus_.WriteIo8(b, *host);
      // The address wraps in 16 bits, so $FFFF + 1 becomes $0000 in the same bank.
      a = uint16_t(a + step);
    }
    PutLe16(c + dmareg::kA1t, a);
  }
  PutLe16(c + dmareg::kDas, 0);
  Stall(int(count));
}

// Only channels whose bit flips are touched. Turning one on marks it active without resetting its
// counter or table address, so it resumes where it was.
void Dma::WriteHdmaEnable(uint8_t previous, uint8_t value) {
  const uint8_t changed = previous ^ value;
  for (int ch = 0; ch < kChannels; ++ch)
    if (changed & (1 << ch)) Record(ch)[hdmarec::kActive] = (value >> ch) & 1;
}

void Dma::StartHdmaFrame() {
  const uint8_t enabled = bus_.registers[reg::kHdmaen];
  for (int ch = 0; ch < kChannels; ++ch) {
    uint8_t* r = Record(ch);
    const uint8_t* c = Channel(ch);
    // A channel whose HDMAEN bit is clear keeps its current active flag, but every channel's
    // counter and table address are reset.
    if (enabled & (1 << ch)) {
      r[hdmarec::kActive] = 1;
      r[hdmarec::kFrameMark] = 1;
    }
    PutLe32(r + hdmarec::kLineCounter, 0);
    PutLe32(r + hdmarec::kTableBank, uint32_t(c[dmareg::kA1b]) << 16);
    PutLe16(r + hdmarec::kTableAddress, Le16(c + dmareg::kA1t));
  }
}

// Pages that are not host memory read 0 here without going through I/O dispatch.
uint8_t Dma::ReadA(uint32_t address) const {
  address &= kAddressMask;
  const uintptr_t entry = bus_.pages.read[PageTables::PageOf(address)];
  return PageTables::IsMemory(entry) ? *PageTables::HostByte(entry, address) : 0;
}

void Dma::RunHdmaLine() {
  int moved = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    uint8_t* r = Record(ch);
    if (!r[hdmarec::kActive]) continue;
    const uint8_t* c = Channel(ch);
    const uint8_t dmap = c[dmareg::kDmap];
    const int mode = dmap & kDmapMode;
    const int unit = kDmaUnitSizes[mode];
    const uint32_t bank = Le32(r + hdmarec::kTableBank) & kBankField;
    uint16_t table = Le16(r + hdmarec::kTableAddress);
    uint32_t counter = Le32(r + hdmarec::kLineCounter);
    bool fresh = false;

    // A counter of 0 means the previous entry is used up, so a line byte is read and the next
    // entry set up.
    if (counter == 0) {
      const uint8_t lineByte = ReadA(bank | table);
      table = uint16_t(table + 1);
      // $00 stops the channel until the next StartHdmaFrame or an HDMAEN change turns it on again;
      // its table address stays past the terminator.
      if (lineByte == kLineEnd) {
        r[hdmarec::kRepeat] = 0;
        r[hdmarec::kActive] = 0;
        PutLe32(r + hdmarec::kLineCounter, 0);
        PutLe16(r + hdmarec::kTableAddress, table);
        continue;  // done for this frame: no transfer and no count
      }
      if (lineByte == kLine128) {
        r[hdmarec::kRepeat] = 0;
        counter = 128;
      } else if (lineByte & kLineRepeat) {
        r[hdmarec::kRepeat] = 1;
        counter = lineByte & kLineCount;
      } else {
        r[hdmarec::kRepeat] = 0;
        counter = lineByte;
      }
      // An indirect entry holds a 16-bit pointer after the line byte, with its bank from DASB; the
      // table then advances by 2.
      if (dmap & kDmapIndirect) {
        const uint16_t pointer =
            uint16_t(ReadA(bank | table) | ReadA(bank | uint16_t(table + 1)) << 8);
        const uint32_t dasb = uint32_t(Le16(c + dmareg::kDasb) & kDasbBank) << 16;
        PutLe32(r + hdmarec::kDataAddress, dasb | pointer);
        table = uint16_t(table + 2);
      } else {
        PutLe32(r + hdmarec::kDataAddress, bank | table);
        // Direct data sits in the table itself. A repeating entry skips unit*counter bytes, one
        // unit per line; otherwise it skips one unit. In mode 1 (2 bytes), $83 gives counter 3 and
        // the table advances 6.
        table = uint16_t(table + (r[hdmarec::kRepeat] ? unit * int(counter) : unit));
      }
      fresh = true;
    }

    const uint8_t bbad = c[dmareg::kBbad];
    // A non-repeating entry transfers only on its first line (fresh); a repeating one transfers on
    // every line.
    if ((r[hdmarec::kRepeat] || fresh) && !HdmaSkipsPort(bbad) && mode < 6) {
      uint32_t data = Le32(r + hdmarec::kDataAddress);
      for (int i = 0; i < unit; ++i) {
        const uint8_t v = ReadA(data);
        // The data address wraps across banks in 24 bits, unlike the table address, which wraps
        // within its bank.
        data = (data + 1) & kAddressMask;
        bus_.WriteIo8(HdmaBAddress(mode, bbad, i), v);
      }
      PutLe32(r + hdmarec::kDataAddress, data);
      moved += unit;
    }
    // The counter drops on every line, including the line that fetched the entry. A line byte of 3
    // gives 3, then 2, 1 and 0 after three lines, and the fourth line fetches a new entry.
    PutLe32(r + hdmarec::kLineCounter, counter - 1);
    PutLe16(r + hdmarec::kTableAddress, table);
  }
  // One stall covers all bytes written this line across channels; ended or skipped channels add
  // nothing.
  Stall(moved);
}

}  // namespace console
