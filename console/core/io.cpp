// The processor-side I/O registers: picture-processor ports, sound ports and
// the work-RAM port on the B bus, the serial pad ports, the CPU registers at
// $4200 and the DMA channel registers.
#include <cstring>

#include "console/core/bus.h"
#include "console/core/bus_timing.h"
#include "console/core/mapper.h"
#include "console/core/registers.h"

namespace console {
namespace {

// Reads at $2138 wrap the OAM word address modulo this count, while writes at $2104 stop at it
// instead.
constexpr int kOamWords = Bus::kOamSize / 2;       // 272
constexpr int kCgramWords = Bus::kCgramSize / 2;   // 256
// The mask works as a wrap only if the work-RAM size is a power of two; the $2180 port address is
// masked on both reads and writes.
constexpr uint32_t kWramMask = Bus::kWorkRamSize - 1;
// Master clocks added through timing_ on each sound-port access and, below, on each serial-pad
// access at $4016/$4017.
constexpr MasterClock kSoundPortClocks = 32;
constexpr MasterClock kSerialPortClocks = 6;

// VMAIN
constexpr int kVmainHighStep = 0x80;  // advance after the high byte
// VMAIN bits 2-3 pick a Remap mode from 1 to 3; any non-zero mode also forces a step of 1.
constexpr int kVmainRemap = 0x0C;
// VMAIN bits 0-1 index kVramSteps, so values 2 and 3 both step by 128 words.
constexpr int kVmainStep = 0x03;
constexpr uint16_t kVramSteps[4] = {1, 32, 128, 128};

// Rotates the low 8, 9 or 10 bits of a VRAM word address (VMAIN bits 2-3).
uint16_t Remap(uint16_t a, int mode) {
  // Each mode rotates a 3-bit group to the bottom of the field and shifts the rest up by 3. For
  // example, mode 1 turns 0x0123 into 0x0100 | 0x18 | 1 = 0x0119.
  switch (mode) {
    case 1: return uint16_t((a & 0xFF00) | ((a & 0x1F) << 3) | ((a >> 5) & 7));
    case 2: return uint16_t((a & 0xFE00) | ((a & 0x3F) << 3) | ((a >> 6) & 7));
    case 3: return uint16_t((a & 0xFC00) | ((a & 0x7F) << 3) | ((a >> 7) & 7));
    default: return a;
  }
}

// Two writes leave the first byte low and the second high.
void ShiftIn(uint8_t* field, uint8_t value) { PutLe16(field, uint16_t(value << 8 | field[1])); }

}  // namespace

// Returns one VRAM byte. After the stepping read has cleared the fresh flag, the index is taken
// from the word below the stored address, since that address has already moved on.
uint8_t Bus::ReadVram(bool high) {
  uint8_t* lat = latches.data();
  const uint8_t vmain = registers[reg::kVmain];
  const uint16_t address = Le16(&registers[reg::kVramAddress]);
  const int remap = (vmain & kVmainRemap) >> 2;
  uint32_t index;
  // The fresh flag is set by $2116/$2117 writes and by every VRAM write, so the first read after
  // them uses the stored address unremapped.
  if (lat[latch::kVramFresh]) {
    index = high ? (2u * address + 1) & 0xFFFF : 2u * (address & 0x7FFF);
  } else if (remap) {
    index = (2u * Remap(uint16_t(address - 1), remap) - 2 + (high ? 1 : 0)) & 0xFFFF;
  } else {
    // Without remapping, a stale read indexes the word one below the stored address, with the byte
    // index wrapped to 16 bits.
    index = (2u * uint16_t(address - 1) + (high ? 1 : 0)) & 0xFFFF;
  }
  const uint8_t value = vram[index];
  // The address advances only on the byte chosen by VMAIN bit 7: the high byte when it is set, the
  // low byte when it is clear.
  if (high == ((vmain & kVmainHighStep) != 0)) {
    const uint16_t step = remap ? 1 : kVramSteps[vmain & kVmainStep];
    PutLe16(&registers[reg::kVramAddress], uint16_t(address + step));
    // Cleared here, so the next reads take the address-1 path until an address write or VRAM write
    // sets the flag again.
    lat[latch::kVramFresh] = 0;
  }
  return value;
}

// Unlike a read, a write always uses the current address passed through Remap. The picture unit is
// told of the write before the byte is stored.
void Bus::WriteVram(bool high, uint8_t value) {
  const uint8_t vmain = registers[reg::kVmain];
  const uint16_t address = Le16(&registers[reg::kVramAddress]);
  const int remap = (vmain & kVmainRemap) >> 2;
  // The index is kept to VRAM's 16 bits also with remapping.
  const uint32_t index = (2u * Remap(address, remap) + (high ? 1 : 0)) & 0xFFFF;
  if (ppu_) ppu_->VramWritten(index, value);
  vram[index] = value;
  if (high == ((vmain & kVmainHighStep) != 0)) {
    const uint16_t step = remap ? 1 : kVramSteps[vmain & kVmainStep];
    PutLe16(&registers[reg::kVramAddress], uint16_t(address + step));
  }
  // Set after every write, so that a following read uses the current address directly.
  latches[latch::kVramFresh] = 1;
}

uint8_t Bus::ReadSerialPad(int port) {
  if (timing_) timing_->AddClocks(kSerialPortClocks);
  // While NMITIMEN auto-read is on, serial reads return 1 and leave the bit counter untouched.
  if (registers[reg::kNmitimen] & kNmitimenAutoRead) return 1;
  const PadWord w = pads[port];
  // Pad bits 0-7 move to bits 15-8 and bits 8-11 move to bits 7-4. For example, w = 0x0301 gives
  // 0x0130.
  const uint32_t serial = uint32_t((w & 0xFF) << 8 | ((w >> 4) & 0xF0));
  uint8_t* count = &latches[port ? latch::kSerialCount2 : latch::kSerialCount1];
  const uint32_t n = Le32(count);
  PutLe32(count, n + 1);
  // Read n after a strobe returns bit 15-n. The shift is taken mod 32, so reads 12-31 give 0 and
  // the pattern repeats every 32 reads.
  return uint8_t((serial >> ((15u - n) & 31)) & 1);
}

void Bus::WriteNmitimen(uint8_t value) {
  uint8_t* lat = latches.data();
  const uint8_t old = registers[reg::kNmitimen];
  const int line = Le16(&registers[reg::kCurrentLine]);
  // Stored first, so that the planning below sees the new IRQ mode.
  registers[reg::kNmitimen] = value;
  // Without a timing unit the value is still stored, but no interrupt source changes.
  if (!timing_) return;
  // NMI is raised at once only on a 0-to-1 change of the enable bit while the V-blank flag is
  // still set and the line lies at or past kVblankStart or before kFirstVisible.
  if ((value & kNmitimenNmi) && !(old & kNmitimenNmi) && (lat[latch::kNmiFlag] & 0x80) &&
      (uint32_t(line) >= Le32(lat + latch::kVblankStart) ||
       uint32_t(line) < Le32(lat + latch::kFirstVisible)))
    timing_->SetInterruptSource(BusTiming::kSourceNmi, true);
  const int oldMode = (old >> kNmitimenIrqShift) & 3;
  const int mode = (value >> kNmitimenIrqShift) & 3;
  // IRQ mode is NMITIMEN bits 4-5. Mode 0 drops a pending timer IRQ, mode 2 fires at once if the
  // current line equals VTIME, and modes 1 and 3 ask the scheduler to plan again.
  if (mode != oldMode) {
    if (mode == 0)
      timing_->SetInterruptSource(BusTiming::kSourceTimer, false);
    else if (mode == 2) {
      if (line == Le16(&registers[reg::kVtime]))
        timing_->SetInterruptSource(BusTiming::kSourceTimer, true);
    } else
      timing_->PlanNextEvent();
  }
}

// Ports not listed in the switch fall through to the DMA registers and then to the mapper, which
// returns 0xFF when there is none.
uint8_t Bus::ReadRegister(uint16_t address) {
  uint8_t* regs = registers.data();
  uint8_t* lat = latches.data();
  switch (address) {
    case 0x2000:
    case 0x2001: return 0xFF;
    case 0x2102: return regs[reg::kOamadd];
    case 0x2103: return regs[reg::kOamadd + 1];
    case 0x2116: return regs[reg::kVramAddress];
    case 0x2117: return regs[reg::kVramAddress + 1];
    case 0x2134:
    case 0x2135:
    // Bytes 0-2 of the signed product that is recomputed on every $211B/$211C write.
    case 0x2136: return lat[latch::kM7Product + (address - 0x2134)];
    case 0x2137: {
      const MasterClock h = timing_ ? timing_->HPosition() : 0;
      PutLe16(lat + latch::kVCounter, Le16(regs + reg::kCurrentLine));
      // The H counter scales the position within the line by 342/kLineClocks; for example, a
      // position half a line in reads 171.
      PutLe16(lat + latch::kHCounter, uint16_t(h * 342 / kLineClocks));
      lat[latch::kCountersLatched] = 1;
      // Both flip-flops are set to 1 so that the next $213C/$213D read toggles them to 0 and
      // returns the low byte first.
      lat[latch::kOphctFlipFlop] = 1;
      lat[latch::kOpvctFlipFlop] = 1;
      return 0;
    }
    case 0x2138: {
      // Word addresses 256-511 all show the 32-byte high table.
      const uint16_t word = Le16(regs + reg::kOamadd);
      // Reads walk kOamadd itself, while $2104 writes walk the separate latch copy. For example,
      // word 300 with flip-flop 1 gives byte 601, which reads oam[0x200 + 25].
      const uint32_t byte = 2u * word + lat[latch::kOamFlipFlop];
      const uint8_t value = oam[word < 256 ? byte : 0x200 + (byte & 0x1F)];
      if (lat[latch::kOamFlipFlop] == 0) {
        lat[latch::kOamFlipFlop] = 1;
      } else {
        PutLe16(regs + reg::kOamadd, uint16_t((word + 1) % kOamWords));
        lat[latch::kOamFlipFlop] = 0;
      }
      return value;
    }
    case 0x2139: return ReadVram(false);
    case 0x213A: return ReadVram(true);
    case 0x213B: {
      // The flip-flop is toggled before the read and is shared with $2122 writes. A toggle to 1
      // returns the low byte; the next read returns the high byte and advances CGADD, which wraps
      // from 255 to 0.
      lat[latch::kCgramFlipFlop] ^= 1;
      const uint8_t word = regs[reg::kCgadd];
      if (lat[latch::kCgramFlipFlop]) return cgram[2 * word];
      regs[reg::kCgadd] = uint8_t(word + 1);
      return cgram[2 * word + 1];
    }
    case 0x213C:
    case 0x213D: {
      const int flip = address == 0x213C ? latch::kOphctFlipFlop : latch::kOpvctFlipFlop;
      const int counter = address == 0x213C ? latch::kHCounter : latch::kVCounter;
      lat[flip] ^= 1;
      // A flip-flop of 0 after the toggle selects the low byte and 1 selects the high byte.
      return lat[counter + (lat[flip] ? 1 : 0)];
    }
    case 0x213E: return uint8_t(regs[reg::kStat77] | 1);
    case 0x213F:
      // Reading $213F also resets both counter flip-flops, so the next $213C/$213D read again
      // starts with the low byte.
      lat[latch::kOphctFlipFlop] = 1;
      lat[latch::kOpvctFlipFlop] = 1;
      return regs[reg::kStat78];
    case 0x2140:
    case 0x2141:
    case 0x2142:
    case 0x2143:
      if (timing_) timing_->AddClocks(kSoundPortClocks);
      // Returns the sound-to-CPU bytes 0-3. Reads of $2144-$217F are not matched here and reach
      // the mapper.
      return soundPorts[address - 0x2140];
    case 0x2180: {
      const uint32_t a = Le32(lat + latch::kWramPort) & kWramMask;
      // Each access advances the 17-bit port address, wrapping inside work RAM.
      PutLe32(lat + latch::kWramPort, (a + 1) & kWramMask);
      return workRam[a];
    }
    case 0x2181: return regs[reg::kWmadd];
    case 0x2182: return regs[reg::kWmadd + 1];
    case 0x2183: return regs[reg::kWmadd + 2] & 1;
    case 0x4016: return ReadSerialPad(0);
    case 0x4017: return ReadSerialPad(1);
    case 0x4200: return regs[reg::kNmitimen];
    case 0x420B: return regs[reg::kMdmaen];
    case 0x4210: {
      // Reading $4210 acknowledges V-blank: it returns bit 7 of the flag and clears it.
      const uint8_t v = (lat[latch::kNmiFlag] & 0x80) ? 0x80 : 0;
      lat[latch::kNmiFlag] = 0;
      return v;
    }
    case 0x4211: {
      uint8_t v = 0;
      // Bit 7 reports a pending timer IRQ, which this read then clears.
      if (timing_ && timing_->TestInterruptSource(BusTiming::kSourceTimer)) v |= 0x80;
      if (lat[latch::kHblank]) v |= 0x40;
      if (timing_) timing_->SetInterruptSource(BusTiming::kSourceTimer, false);
      lat[latch::kNmiFlag] = 0;
      return v;
    }
    case 0x4212: {
      const uint32_t line = Le16(regs + reg::kCurrentLine);
      const uint32_t start = Le32(lat + latch::kVblankStart);
      uint8_t v = 0;
      if (lat[latch::kVblank]) v |= 0x80;
      if (lat[latch::kHblank]) v |= 0x40;
      if (line >= start && line - start < 3) v |= 0x01;
      return v;
    }
    case 0x4213: return 0;
    case 0x4214: return lat[latch::kRddiv];
    case 0x4215: return lat[latch::kRddiv + 1];
    // kRdmpy holds the $4203 product or the $4206 remainder, whichever port was written last.
    case 0x4216: return lat[latch::kRdmpy];
    case 0x4217: return lat[latch::kRdmpy + 1];
    // The four auto-read pads, two bytes each: the even address gives bits 8-11 in the top nibble
    // and the odd address gives the low byte. For example, $421B reads pad 1's low byte.
    case 0x4218: case 0x421A: case 0x421C: case 0x421E:
      return uint8_t((pads[(address - 0x4218) >> 1] >> 4) & 0xF0);
    case 0x4219: case 0x421B: case 0x421D: case 0x421F:
      return uint8_t(pads[(address - 0x4219) >> 1] & 0xFF);
    default: break;
  }
  if (address >= 0x4300 && address <= 0x437F) return dma.ReadRegister(address);
  return mapper_ ? mapper_->ReadIo(address) : 0xFF;
}

// Every B-bus write reaches the picture unit before the bus stores it, including the sound and
// work-RAM ports.
void Bus::WriteRegister(uint16_t address, uint8_t value) {
  uint8_t* regs = registers.data();
  uint8_t* lat = latches.data();
  if (address >= 0x2100 && address <= 0x21FF) {
    if (ppu_) ppu_->WriteRegister(address, value);
    if (address >= 0x2140 && address <= 0x217F) {
      if (timing_) timing_->AddClocks(kSoundPortClocks);
      // $2140-$217F mirror every four addresses into the CPU-to-sound bytes 4-7.
      soundPorts[4 + (address & 3)] = value;
      return;
    }
    switch (address) {
      case 0x2100: regs[reg::kInidisp] = value; return;
      case 0x2101: regs[reg::kObsel] = value; return;
      case 0x2102:
      case 0x2103:
        if (address == 0x2102)
          regs[reg::kOamadd] = value;
        else
          regs[reg::kOamadd + 1] = value & 1;
        // Either byte reloads the running write address and resets the flip-flop; $2103 keeps only
        // bit 8.
        PutLe16(lat + latch::kOamAddress, Le16(regs + reg::kOamadd));
        lat[latch::kOamFlipFlop] = 0;
        return;
      case 0x2104: {
        const uint16_t r = Le16(lat + latch::kOamAddress);
        // Writes past word 271 are dropped and leave the address unchanged.
        if (r >= kOamWords) return;
        const uint32_t index = 2u * r + lat[latch::kOamFlipFlop];
        if (ppu_) ppu_->OamWritten(index, value);
        oam[index] = value;
        if (lat[latch::kOamFlipFlop] == 0) {
          lat[latch::kOamFlipFlop] = 1;
        } else {
          lat[latch::kOamFlipFlop] = 0;
          PutLe16(lat + latch::kOamAddress, uint16_t(r + 1));
        }
        return;
      }
      case 0x2115: regs[reg::kVmain] = value; return;
      case 0x2116: regs[reg::kVramAddress] = value; lat[latch::kVramFresh] = 1; return;
      case 0x2117: regs[reg::kVramAddress + 1] = value; lat[latch::kVramFresh] = 1; return;
      case 0x2118: WriteVram(false, value); return;
      case 0x2119: WriteVram(true, value); return;
      case 0x211A: regs[reg::kM7sel] = value; return;
      case 0x211B:
      case 0x211C: {
        // The product is M7A as a signed 16-bit value times M7B's high byte as a signed 8-bit
        // value. For example, 0xFFFE times 0x03 gives -6, so $2134-$2136 read FA FF FF.
        ShiftIn(regs + reg::kM7a + 2 * (address - 0x211B), value);
        const int32_t product =
            int32_t(int16_t(Le16(regs + reg::kM7a))) * int32_t(int8_t(regs[reg::kM7b + 1]));
        PutLe32(lat + latch::kM7Product, uint32_t(product));
        return;
      }
      case 0x2121:
        regs[reg::kCgadd] = value;
        // Resetting the flip-flop makes the next $2122 write fill the low byte.
        lat[latch::kCgramFlipFlop] = 0;
        return;
      case 0x2122: {
        const uint8_t word = regs[reg::kCgadd];
        if (lat[latch::kCgramFlipFlop] == 0) {
          cgram[2 * word] = value;
          lat[latch::kCgramFlipFlop] = 1;
        } else {
          cgram[2 * word + 1] = value;
          lat[latch::kCgramFlipFlop] = 0;
          // CGADD wraps from 255 to 0 through uint8_t after each completed pair.
          regs[reg::kCgadd] = uint8_t(word + 1);
        }
        return;
      }
      case 0x2132: {
        regs[reg::kColdata] = value;
        uint16_t colour = Le16(lat + latch::kFixedColour);
        const uint16_t c = value & 0x1F;
        // Bits 7, 6 and 5 choose which 5-bit field (10-14, 5-9 or 0-4) takes value bits 0-4. For
        // example, 0xFF gives 0x7FFF, while 0x3F sets only the low field to 31.
        if (value & 0x80) colour = uint16_t((colour & ~(0x1F << 10)) | c << 10);
        if (value & 0x40) colour = uint16_t((colour & ~(0x1F << 5)) | c << 5);
        if (value & 0x20) colour = uint16_t((colour & ~0x1F) | c);
        PutLe16(lat + latch::kFixedColour, colour);
        return;
      }
      case 0x2133:
        regs[reg::kSetini] = value;
        PutLe32(lat + latch::kFirstVisible, 1);
        // These two latches feed the NMI enable check in WriteNmitimen and the V-blank test at
        // $4212.
        PutLe32(lat + latch::kVblankStart, (value & 0x04) ? 241 : 225);
        return;
      case 0x2180: {
        const uint32_t a = Le32(lat + latch::kWramPort) & kWramMask;
        workRam[a] = value;
        PutLe32(lat + latch::kWramPort, (a + 1) & kWramMask);
        return;
      }
      case 0x2181:
      case 0x2182:
      case 0x2183: {
        uint32_t w = Le32(regs + reg::kWmadd);
        // Each port replaces only its own field of the 17-bit address, and the port address is
        // reloaded from the whole value.
        if (address == 0x2181) w = (w & 0x1FF00) | value;
        if (address == 0x2182) w = (w & 0x100FF) | uint32_t(value) << 8;
        if (address == 0x2183) w = (w & 0x0FFFF) | uint32_t(value & 1) << 16;
        PutLe32(regs + reg::kWmadd, w);
        PutLe32(lat + latch::kWramPort, w);
        return;
      }
      default: break;
    }
    if (address >= 0x2105 && address <= 0x210C) {
      regs[reg::kBgmode + (address - 0x2105)] = value;
    } else if (address >= 0x210D && address <= 0x2114) {
      ShiftIn(regs + reg::kBg1Hofs + 2 * (address - 0x210D), value);
    } else if (address >= 0x211D && address <= 0x2120) {
      // $211D-$2120 fill M7C, M7D, M7X and M7Y; the product at $2134 is not recomputed for these.
      ShiftIn(regs + reg::kM7a + 2 * (address - 0x211B), value);
    } else if (address >= 0x2123 && address <= 0x2131) {
      regs[reg::kW12sel + (address - 0x2123)] = value;
    } else if (address >= 0x2184) {
      if (mapper_) mapper_->WriteIo(address, value);
    }
    return;  // $2134-$213F: no further effect
  }

  switch (address) {
    case 0x4016: {
      // A falling edge of bit 0 restarts both pads' serial bit counters.
      if ((lat[latch::kLast4016] & 1) && !(value & 1)) {
        PutLe32(lat + latch::kSerialCount1, 0);
        PutLe32(lat + latch::kSerialCount2, 0);
      }
      lat[latch::kLast4016] = value;
      if (timing_) timing_->AddClocks(kSerialPortClocks);
      return;
    }
    case 0x4017:
      if (timing_) timing_->AddClocks(kSerialPortClocks);
      return;
    case 0x4200: WriteNmitimen(value); return;
    case 0x4201: return;
    case 0x4202: regs[reg::kWrmpya] = value; return;
    case 0x4203:
      regs[reg::kWrmpyb] = value;
      // This is an unsigned 8-by-8 product; for example, 0xFF times 0xFF gives 0xFE01.
      PutLe32(lat + latch::kRdmpy, uint32_t(regs[reg::kWrmpya]) * value);
      return;
    case 0x4204: regs[reg::kWrdiv] = value; return;
    case 0x4205: regs[reg::kWrdiv + 1] = value; return;
    case 0x4206: {
      regs[reg::kWrdivb] = value;
      const uint16_t dividend = Le16(regs + reg::kWrdiv);
      // Dividing by zero yields quotient 0xFFFF with the dividend as remainder. The remainder
      // shares kRdmpy with the product.
      if (value) {
        PutLe32(lat + latch::kRddiv, dividend / value);
        PutLe32(lat + latch::kRdmpy, dividend % value);
      } else {
        PutLe32(lat + latch::kRddiv, 0xFFFF);
        PutLe32(lat + latch::kRdmpy, dividend);
      }
      return;
    }
    case 0x4207:
    case 0x4208: {
      regs[reg::kHtime + (address - 0x4207)] = value;
      const uint32_t htime = Le16(regs + reg::kHtime) & 0x1FF;
      // HTIME's 9 bits are scaled to master clocks, so 171 lands half a line in; the scheduler
      // then plans again.
      PutLe32(lat + latch::kHIrqClock, htime * kLineClocks / 342);
      if (timing_) timing_->PlanNextEvent();
      return;
    }
    case 0x4209:
      // A $4209 write keeps bit 8 of VTIME.
      PutLe16(regs + reg::kVtime, uint16_t((Le16(regs + reg::kVtime) & 0x100) | value));
      return;
    case 0x420A: regs[reg::kVtime + 1] = value; return;
    case 0x420B:
      regs[reg::kMdmaen] = value;
      // Each set bit runs its channel's whole transfer inside this write, lowest channel first.
      for (int ch = 0; ch < Dma::kChannels; ++ch)
        if (value & (1 << ch)) dma.Transfer(ch);
      return;
    case 0x420C: {
      const uint8_t previous = regs[reg::kHdmaen];
      regs[reg::kHdmaen] = value;
      // DMA receives both the old and the new enable masks.
      dma.WriteHdmaEnable(previous, value);
      return;
    }
    case 0x420D:
      // Only bit 0 is kept, and the ROM speed is recomputed only when it changes.
      if ((value & 1) != (regs[reg::kMemsel] & 1)) {
        regs[reg::kMemsel] = value & 1;
        UpdateRomSpeed();
      }
      return;
    case 0x420E:
    case 0x420F:
    case 0x4212:
    case 0x4213:
    case 0x4214:
    case 0x4215: return;
    case 0x4210: lat[latch::kNmiFlag] = 0; return;
    case 0x4211:
      if (timing_) timing_->SetInterruptSource(BusTiming::kSourceTimer, false);
      return;
    default: break;
  }
  if (address >= 0x4300 && address <= 0x437F) {
    dma.WriteRegister(address, value);
    return;
  }
  if (mapper_) mapper_->WriteIo(address, value);
}

}  // namespace console
