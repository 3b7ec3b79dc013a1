/*
 * Emulates the sound unit around the SPC700 core: address decoding for the processor's data
 * accesses, three timers, the boot area over the top 64 bytes of sound RAM, and the DSP this unit
 * owns. The processor's registers and clock are module-wide, so Reset, RunInstruction, RenderAudio
 * and the state calls switch this unit in with MakeCurrent first. Opcode handlers reach memory
 * through ApuMemory and Current(). SaveState and LoadState carry everything in one chunk laid out
 * by the offsets below.
 */
#include "console/sound/apu.h"

#include <algorithm>
#include <cstring>

#include "console/core/bus.h"
#include "console/sound/boot_program.h"
#include "console/sound/spc700_ops.h"

namespace console {
namespace {

// Data accesses of the opcode handlers go through the live sound unit.
struct ApuMemory {
  static uint8_t Read(uint16_t a) { return Apu::Current()->Read(a); }
  static void Write(uint16_t a, uint8_t v) { Apu::Current()->Write(a, v); }
};

// chunk::kSoundUnit layout.
constexpr int kOffMarker = 0x24;
constexpr int kOffPc = 0x25;
constexpr int kOffA = 0x27, kOffX = 0x28, kOffY = 0x29, kOffPsw = 0x2A, kOffSp = 0x2B;
constexpr int kOffTitle = 0x30;
constexpr int kOffBootMapped = 0xDC, kOffSpare = 0xDD, kOffDspAddress = 0xDE;
constexpr int kOffPeriods = 0xE0, kOffLastTicks = 0xEC, kOffEnables = 0xF5;
// Sound RAM fills 0x100-0x100FF, the 128 DSP registers follow at 0x10100 and the 64 hidden bytes
// at 0x10180, all within kStateSize.
constexpr int kOffRam = 0x100, kOffDsp = 0x10100, kOffHidden = 0x10180;

// CPU-to-sound bytes sit at 4-7 of the bus's port array.
constexpr int kToSound = 4;

}  // namespace

const std::array<Spc700Handler, 256> Spc700OpTable = std::to_array(spc700ops::kTable<ApuMemory>);

Apu* Apu::current_ = nullptr;

Apu::Apu(Bus& bus) : bus_(bus), ram_(bus.soundRam.data()) {
  MakeCurrent();
  dsp_ = std::make_unique<Dsp>(bus);
  bus_.soundRam.fill(0);
  bootProgram_ = kSoundBootProgram;
  std::memcpy(ram_ + 0xFFC0, bootProgram_.data(), 64);
  Reset();
}

Apu::~Apu() {
  if (current_ == this) {
    current_ = nullptr;
    spc700.memory = nullptr;
  }
}

void Apu::MakeCurrent() {
  if (current_ == this) return;
  if (current_) {
    // The outgoing unit's live registers and clock are parked in that unit before this unit's
    // parked copies are loaded, so two units can alternate without losing either state.
    current_->parkedRegisters_ = spc700;
    current_->parkedClock_ = soundClock;
  }
  spc700 = parkedRegisters_;
  soundClock = parkedClock_;
  spc700.memory = ram_;
  current_ = this;
}

void Apu::Reset() {
  MakeCurrent();
  soundClock = 0;
  for (int i = 0; i < 3; ++i) {
    timerPeriod_[i] = 1;
    timerLastTick_[i] = 0;
    timerEnabled_[i] = false;
  }
  cycleTableMode_ = -1;
  Spc700BuildCostTable();
  cycleTableMode_ = 0;
  bus_.soundRam.fill(0);
  hiddenRam_.fill(0);
  std::memcpy(ram_ + 0xFFC0, bootProgram_.data(), 64);
  bootMapped_ = true;
  spc700 = Spc700Registers{};
  spc700.memory = ram_;
  // The vector is read only after the boot program has been copied, so the processor starts inside
  // it at $FFC0.
  spc700.pc = Le16(ram_ + 0xFFFE);
  bus_.soundPorts.fill(0);
  dsp_->Reset();
  dsp_->SetClock(43008000);
}

uint8_t Apu::ReadIo(uint16_t address) {
  switch (address) {
    case 0xF2: return dspAddress_;
    // The sound clock goes with the read so the DSP can render up to that time before answering.
    case 0xF3: return dsp_->Read(dspAddress_, soundClock);
    case 0xF4: case 0xF5: case 0xF6: case 0xF7:
      return bus_.soundPorts[kToSound + (address - 0xF4)];
    case 0xFD: case 0xFE: case 0xFF:
      return ReadTimer(address - 0xFD);
    default: return ram_[address];  // $F8-$FC read back as RAM
  }
}

void Apu::WriteIo(uint16_t address, uint8_t value) {
  if (address >= 0xFFC0) {
    // While the boot area is mapped, writes to it are dropped: neither RAM nor the hidden copy
    // changes.
    if (!bootMapped_) ram_[address] = value;
    return;
  }
  switch (address) {
    case 0xF1: WriteControl(value); break;
    case 0xF2: dspAddress_ = value; break;
    case 0xF3: dsp_->QueueWrite(dspAddress_, value, soundClock); break;
    case 0xF4: case 0xF5: case 0xF6: case 0xF7:
      // Writes to $F4-$F7 go to port bytes 0-3 while reads come from 4-7, so the sound processor
      // never reads back its own port writes.
      bus_.soundPorts[address - 0xF4] = value;
      break;
    case 0xF8: case 0xF9: break;
    case 0xFA: case 0xFB:  // timers 0 and 1: 128 cycles a tick
      // A value of 0 counts as 256 ticks: 0 gives 65536 * 21 and 1 gives 256 * 21.
      timerPeriod_[address - 0xFA] = (value ? value * 256u : 65536u) * 21;
      break;
    case 0xFC:  // timer 2: 16 cycles a tick
      timerPeriod_[2] = (value ? value * 32u : 8192u) * 21;
      break;
    default: ram_[address] = value; break;  // $F0, $FD-$FF
  }
}

// $F1
void Apu::WriteControl(uint8_t value) {
  ram_[0xF1] = value;
  // Mapping saves the RAM's top 64 bytes in hiddenRam_ before the boot program covers them, and
  // unmapping puts them back. Setting bit 7 while already mapped changes nothing.
  if ((value & 0x80) && !bootMapped_) {
    std::memcpy(hiddenRam_.data(), ram_ + 0xFFC0, 64);
    std::memcpy(ram_ + 0xFFC0, bootProgram_.data(), 64);
    bootMapped_ = true;
  } else if (!(value & 0x80) && bootMapped_) {
    std::memcpy(ram_ + 0xFFC0, hiddenRam_.data(), 64);
    bootMapped_ = false;
  }
  if (value & 0x10) bus_.soundPorts[kToSound + 0] = bus_.soundPorts[kToSound + 1] = 0;
  if (value & 0x20) bus_.soundPorts[kToSound + 2] = bus_.soundPorts[kToSound + 3] = 0;
  for (int i = 0; i < 3; ++i) {
    const bool on = value & (1 << i);
    // Only an off-to-on change restarts a timer from now; rewriting the bit of a running timer
    // keeps its phase.
    if (on && !timerEnabled_[i]) timerLastTick_[i] = soundClock;
    timerEnabled_[i] = on;
  }
}

// $FD-$FF: whole periods since the last read, consumed by the read.
uint8_t Apu::ReadTimer(int i) {
  if (!timerEnabled_[i]) return 0;
  const uint32_t elapsed = soundClock - timerLastTick_[i];
  const uint32_t period = timerPeriod_[i];
  // More than one whole period must pass before a tick reads. With period 100, elapsed 150 returns
  // 1 and leaves 50 pending, while elapsed 350 returns 3 and advances by 300. Counts above 255
  // keep their low 8 bits.
  if (elapsed <= period) return 0;
  if (elapsed - period <= period) {
    timerLastTick_[i] += period;
    return 1;
  }
  const uint32_t n = elapsed / period;
  timerLastTick_[i] += n * period;
  return uint8_t(n);
}

void Apu::RenderAudio(AudioRequest& request) {
  MakeCurrent();
  dsp_->Render(request);
  // The clock just reached is marked as rendered, so catch-up on $F3 reads measures from here and
  // queued writes stamped earlier get applied.
  dsp_->SetTime(soundClock);
}

int Apu::SaveState(StateChunk* chunks) {
  MakeCurrent();
  uint8_t* d = AddChunk(chunks[0], chunk::kSoundUnit, kStateSize);
  d[kOffMarker] = 0x1E;
  PutLe16(d + kOffPc, spc700.pc);
  d[kOffA] = spc700.a;
  d[kOffX] = spc700.x;
  d[kOffY] = spc700.y;
  d[kOffPsw] = Spc700PackPsw();
  d[kOffSp] = spc700.sp;
  std::memcpy(d + kOffTitle, bus_.cartridge.Title(), 15);
  d[kOffBootMapped] = bootMapped_;
  d[kOffSpare] = spareFlag_;
  d[kOffDspAddress] = dspAddress_;
  for (int i = 0; i < 3; ++i) PutLe32(d + kOffPeriods + 4 * i, timerPeriod_[i]);
  for (int i = 0; i < 3; ++i) PutLe32(d + kOffLastTicks + 4 * i, timerLastTick_[i]);
  for (int i = 0; i < 3; ++i) d[kOffEnables + i] = timerEnabled_[i];  // over timer 2's upper bytes
  std::memcpy(d + kOffRam, ram_, 65536);
  // Writes still queued for the DSP are part of its state: save them folded in.
  dsp_->PendingRegisters(d + kOffDsp);
  std::memcpy(d + kOffHidden, hiddenRam_.data(), 64);
  return 1;
}

void Apu::LoadState(const StateChunk* chunks, int count) {
  MakeCurrent();
  soundClock = 0;
  // When several chunks carry the name, the last one wins. With no match the clock and timer ticks
  // still restart, and the DSP is rebuilt from the bus's current registers.
  for (int c = 0; c < count; ++c) {
    const StateChunk& saved = chunks[c];
    if (!saved.name || std::strcmp(saved.name, chunk::kSoundUnit) != 0) continue;
    // A short chunk would be read past its end: it is ignored.
    if (!saved.data || saved.size < kStateSize) continue;
    const uint8_t* d = saved.data;
    spc700.pc = Le16(d + kOffPc);
    spc700.a = d[kOffA];
    spc700.x = d[kOffX];
    spc700.y = d[kOffY];
    Spc700LoadPsw(d[kOffPsw]);
    spc700.sp = d[kOffSp];
    bootMapped_ = d[kOffBootMapped] != 0;
    spareFlag_ = d[kOffSpare] != 0;
    dspAddress_ = d[kOffDspAddress];
    for (int i = 0; i < 3; ++i) timerPeriod_[i] = Le32(d + kOffPeriods + 4 * i);
    for (int i = 0; i < 3; ++i) timerLastTick_[i] = Le32(d + kOffLastTicks + 4 * i);
    for (int i = 0; i < 3; ++i) timerEnabled_[i] = d[kOffEnables + i] != 0;
    std::memcpy(ram_, d + kOffRam, 65536);
    std::memcpy(bus_.dspRegisters.data(), d + kOffDsp, 128);
    std::memcpy(hiddenRam_.data(), d + kOffHidden, 64);
  }
  // The saved ticks belong to the clock that ran when the chunk was written;
  // the timers count on from the restarted clock instead. A period of 0 from
  // a damaged chunk would divide by zero: it reads as the longest one.
  for (int i = 0; i < 3; ++i) {
    timerLastTick_[i] = 0;
    if (timerPeriod_[i] == 0) timerPeriod_[i] = (i < 2 ? 65536u : 8192u) * 21;
  }
  dsp_->Restore(bus_.dspRegisters.data());
}

}  // namespace console
