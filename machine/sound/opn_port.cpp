// OPN port devices "OPN1" and "OPN2": port decoding, OPN restrictions, the
// register mirror, timer events, the interrupt mask and the state record.
#include "machine/sound/opn_port.h"

#include "machine/framework/config_record.h"

namespace machine {

namespace {

// The last prescaler address written to any board; a rate change writes it
// to the chip again.
std::atomic<uint8_t> g_prescaler_address{0x2D};

// OpnPort presents a Ym2608 as a port device. Free handler functions cast the device back and
// forward to the Read and Write methods, and the two connector tables bind them to the OPN1 and
// OPN2 port addresses. Every chip access takes chip_lock_. Interrupt changes raised during Mix are
// parked and later delivered from HandOver, Sync, Intr or SetMask. Data writes first Sync sound
// and timers to the scheduler's time. mirror_ keeps the written values for the state record, which
// LoadStatus replays register by register.
constexpr uint32_t kNotPresent = 0xFF;
// SetVolume replaces any level below kLowestAudible with kSilent: -40 becomes -200, while -39 is
// kept.
constexpr int kSilent = -200;
constexpr int kLowestAudible = -39;

// State record layout.
constexpr int kRecVersion = 0;
// The mirror takes 0x200 bytes from offset 6 through 517. ADPCM memory follows at 518, only for
// OPNA records.
constexpr int kRecAddress = 1;
constexpr int kRecAddressEx = 2;
constexpr int kRecZero = 3;
constexpr int kRecDataEx = 4;
constexpr int kRecIntr = 5;
constexpr int kRecMirror = 6;
constexpr int kRecMemory = 518;
constexpr uint8_t kRecLineAsserted = 0x02;
constexpr uint8_t kRecNotMasked = 0x01;

// The cast holds for devices using kDesc, which is the descriptor OpnPort::GetDesc returns.
OpnPort* Self(ChipDevice* d) { return static_cast<OpnPort*>(d); }

uint32_t InStatus(ChipDevice* d, uint32_t) { return Self(d)->ReadStatus(); }
uint32_t InStatusEx(ChipDevice* d, uint32_t) { return Self(d)->ReadStatusEx(); }
uint32_t InData(ChipDevice* d, uint32_t) { return Self(d)->ReadData(); }
uint32_t InDataEx(ChipDevice* d, uint32_t) { return Self(d)->ReadDataEx(); }
void OutReset(ChipDevice* d, uint32_t, uint32_t) { Self(d)->Reset(); }
void OutAddress(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->WriteAddress(v & 0xFF); }
void OutAddressEx(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->WriteAddressEx(v & 0xFF); }
void OutData(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->WriteData(v & 0xFF); }
void OutDataEx(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->WriteDataEx(v & 0xFF); }
void OutMask(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->SetMask(v & 0xFF); }

const PortInHandler kIn[] = {InStatus, InStatusEx, InData, InDataEx};
const PortOutHandler kOut[] = {OutReset, OutAddress, OutAddressEx, OutData, OutDataEx, OutMask};
const DeviceDesc kDesc = {kIn, kOut};

}  // namespace

const Connector OpnPort::kOpn1Connectors[] = {
    {0x108, kConnectOut, kOutReset},
    {0x32, kConnectOut, kOutMask},
    {0x44, kConnectOut, kOutAddress},
    {0x45, kConnectOut, kOutData},
    {0x46, kConnectOut, kOutAddressEx},
    {0x47, kConnectOut, kOutDataEx},
    {0x44, kConnectIn, kInStatus},
    {0x45, kConnectIn, kInData},
    {0x46, kConnectIn, kInStatusEx},
    {0x47, kConnectIn, kInDataEx},
    {0, 0, 0}};

const Connector OpnPort::kOpn2Connectors[] = {
    {0x108, kConnectOut, kOutReset},
    {0xAA, kConnectOut, kOutMask},
    {0xA8, kConnectOut, kOutAddress},
    {0xA9, kConnectOut, kOutData},
    {0xAC, kConnectOut, kOutAddressEx},
    {0xAD, kConnectOut, kOutDataEx},
    {0xA8, kConnectIn, kInStatus},
    {0xA9, kConnectIn, kInData},
    {0xAC, kConnectIn, kInStatusEx},
    {0xAD, kConnectIn, kInDataEx},
    {0, 0, 0}};

OpnPort::OpnPort(DeviceID id) : ChipDevice(id), chip_(this) {}

OpnPort::~OpnPort() {
  // Detaches from sound control and the scheduler so neither can call back into a destroyed
  // object.
  if (control_) control_->Disconnect(this);
  if (scheduler_) scheduler_->DelEventsOf(this);
}

const DeviceDesc* OpnPort::GetDesc() const { return &kDesc; }

bool OpnPort::Init(PortAccess* bus, uint32_t interrupt_port, uint32_t pad_port, uint32_t mask_bit,
                   EventScheduler* scheduler) {
  bus_ = bus;
  interrupt_port_ = interrupt_port;
  pad_port_ = pad_port;
  mask_bit_ = mask_bit;
  scheduler_ = scheduler;
  {
    ScopedLock lock(&chip_lock_);
    // Starts at 8000 Hz, and SetRate replaces that rate later.
    if (!chip_.Init(kClock, 8000)) return false;
  }
  last_sync_ = scheduler_ ? scheduler_->GetTime() : 0;
  // Arms the timer event from the current time.
  Sync(true);
  return true;
}

// --- Sound source ------------------------------------------------------------

bool OpnPort::Connect(SoundControl* control) {
  if (control_) control_->Disconnect(this);
  control_ = control;
  if (control_) return control_->Connect(this);
  return true;
}

bool OpnPort::SetRate(uint32_t rate) {
  if (!rate) return false;
  ScopedLock lock(&chip_lock_);
  // Rewrites the last prescaler address before the rate change, so the derived values use the
  // current divider. The address is shared by all boards.
  chip_.SetReg(g_prescaler_address.load(), 0);
  chip_.SetRate(kClock, rate);
  rate_ = rate;
  return true;
}

void OpnPort::Mix(int32_t* frames, int count) {
  if (!present_) return;
  ScopedLock lock(&chip_lock_);
  // While set, Intr parks line changes instead of signalling from the mixing side.
  mixing_ = true;
  chip_.Mix(frames, count);
  mixing_ = false;
}

void OpnPort::HandOver() {
  ScopedLock lock(&chip_lock_);
  DeliverParked();
}

void OpnPort::SetMode(uint32_t mode) {
  mode_ = mode & 0xFF;
  if (rate_) SetRate(rate_);
}

void OpnPort::SetVolume(const ConfigRecord& r) {
  auto v = [](int32_t x) { return x < kLowestAudible ? kSilent : int(x); };
  ScopedLock lock(&chip_lock_);
  chip_.SetVolumeFM(v(r.VolumeFM));
  chip_.ssg().SetVolume(v(r.VolumeSSG));
  chip_.SetVolumeADPCM(v(r.VolumeADPCM));
  chip_.SetVolumeRhythmTotal(v(r.VolumeRhythm));
  const int32_t each[Ym2608::kInstruments] = {r.VolumeBD, r.VolumeSD,  r.VolumeTOP,
                                              r.VolumeHH, r.VolumeTOM, r.VolumeRIM};
  for (int i = 0; i < Ym2608::kInstruments; ++i) chip_.SetVolumeRhythm(i, v(each[i]));
}

// --- Time and interrupts -----------------------------------------------------

void OpnPort::Sync(bool arm) {
  int32_t now = scheduler_ ? scheduler_->GetTime() : last_sync_;
  // The difference is taken in 32-bit unsigned and read back as signed, so a wrapping clock still
  // gives a short interval. A negative interval counts as 0.
  int64_t elapsed = int32_t(uint32_t(now) - uint32_t(last_sync_));
  if (elapsed < 0) elapsed = 0;
  last_sync_ = now;
  if (!present_) return;
  // Lets the sound side generate output up to now before the timers and registers move on.
  if (control_) control_->Update(this);
  bool expired;
  {
    ScopedLock lock(&chip_lock_);
    DeliverParked();
    // The scheduler counts 10-microsecond ticks, so 5 ticks advance the timers 50 microseconds.
    expired = chip_.Count(elapsed * 10);
  }
  if (expired || arm) ScheduleTimer();
}

void OpnPort::OnTimerEvent(void* instance, int32_t) { static_cast<OpnPort*>(instance)->Sync(true); }

void OpnPort::ScheduleTimer() {
  if (!scheduler_) return;
  // Drops any pending event so only one timer event is queued.
  scheduler_->DelEventsOf(this);
  uint32_t us;
  {
    ScopedLock lock(&chip_lock_);
    us = chip_.GetNextEvent();
  }
  if (!us) return;
  // Rounded up to whole ticks, so the timer has expired when the event runs.
  uint64_t ticks = (uint64_t(us) + 9) / 10;
  if (ticks > 0x7FFFFFFF) ticks = 0x7FFFFFFF;
  scheduler_->AddEvent(int32_t(ticks), this, OnTimerEvent, 0, false);
}

// The chip's hook, called under the chip lock.
void OpnPort::Intr(bool line) {
  if (mixing_) {
    parked_ = true;
    // parked_raise_ remembers whether any raise happened during the mix. parked_line_ keeps the
    // last level.
    parked_raise_ |= line;
    parked_line_ = line;
    return;
  }
  DeliverParked();
  SetLine(line);
}

// Remembers the line; only a newly signalled line reaches the controller.
void OpnPort::SetLine(bool line) {
  // Out is sent only when the line rises while unmasked and was not already signalled.
  bool signalled = line_ && not_masked_;
  line_ = line;
  if (line && not_masked_ && !signalled && bus_) bus_->Out(interrupt_port_, 1);
}

// On the emulation side, under the chip lock: what a mix raised, in order.
void OpnPort::DeliverParked() {
  if (!parked_) return;
  bool raise = parked_raise_, line = parked_line_;
  parked_ = parked_raise_ = false;
  // A raise then a fall within one mix still sends one signal, and the line ends low.
  if (raise) SetLine(true);
  if (!line) SetLine(false);
}

void OpnPort::SetMask(uint32_t value) {
  ScopedLock lock(&chip_lock_);
  DeliverParked();
  bool was_masked = !not_masked_;
  // A set mask bit masks the line. Unmasking while the line is high signals the controller again.
  not_masked_ = (value & mask_bit_) == 0;
  if (line_ && was_masked && not_masked_ && bus_) bus_->Out(interrupt_port_, 1);
}

// --- Ports -------------------------------------------------------------------

uint32_t OpnPort::ReadStatus() {
  if (!present_) return kNotPresent;
  ScopedLock lock(&chip_lock_);
  // The basic status port shows only the two timer bits.
  return chip_.ReadStatus() & (kStatusTimerA | kStatusTimerB);
}

uint32_t OpnPort::ReadStatusEx() {
  if (!present_ || !opna_) return kNotPresent;
  ScopedLock lock(&chip_lock_);
  return chip_.ReadStatusEx();
}

uint32_t OpnPort::ReadData() {
  if (!present_) return kNotPresent;
  // SSG ports A and B are the joystick lines.
  if (address_ == 0x0E) return bus_ ? bus_->In(pad_port_) & 0xFF : 0xFF;
  if (address_ == 0x0F) return bus_ ? bus_->In(pad_port_ + 1) & 0xFF : 0xFF;
  // An OPN answers 0 for register 0xFF.
  if (address_ == 0xFF && !opna_) return 0;
  ScopedLock lock(&chip_lock_);
  return chip_.GetReg(address_) & 0xFF;
}

uint32_t OpnPort::ReadDataEx() {
  if (!present_ || !opna_) return kNotPresent;
  if (address_ex_ == 8) {
    ScopedLock lock(&chip_lock_);
    return chip_.GetReg(0x108) & 0xFF;
  }
  // Other extended addresses return the last byte written to either extended port.
  return data_ex_;
}

void OpnPort::Reset() {
  for (uint8_t& m : mirror_) m = 0;
  // Non-zero defaults, so a save right after reset replays them.
  mirror_[0x29] = 0x1F;
  mirror_[0x110] = 0x1C;
  for (int i = 0; i < 3; ++i) mirror_[0xB4 + i] = mirror_[0x1B4 + i] = 0xC0;
  {
    ScopedLock lock(&chip_lock_);
    chip_.Reset();
  }
  not_masked_ = true;
  // Reset returns the shared prescaler address to 0x2D.
  g_prescaler_address.store(0x2D);
}

void OpnPort::ChipWrite(uint32_t address, uint32_t value) {
  ScopedLock lock(&chip_lock_);
  chip_.SetReg(address, value);
}

void OpnPort::WriteAddress(uint32_t value) {
  address_ = uint8_t(value);
  // The prescaler is set by the address write alone.
  if (present_ && (value & 0xFC) == 0x2C) {
    g_prescaler_address.store(uint8_t(value));
    // Value 0 is passed, since only the address selects the prescaler.
    ChipWrite(value, 0);
  }
}

void OpnPort::WriteAddressEx(uint32_t value) {
  address_ex_ = uint8_t(value);
  data_ex_ = uint8_t(value);
}

void OpnPort::WriteData(uint32_t value) {
  if (!present_) return;
  // Renders sound up to now with the old register values. The timer is rescheduled only if one
  // expired.
  Sync(false);
  uint32_t a = address_;
  if (!opna_) {  // what the older OPN does not have
    if (a >= 0x10 && a <= 0x1F) return;      // rhythm
    if (a == 0x22) value = 0;                // no LFO
    if (a == 0x28 && (value & 4)) return;    // channels 4-6
    if (a == 0x29) value = 3;
    if (a >= 0xB4) value = 0xC0;             // both outputs, no LFO sensitivity
  }
  mirror_[a] = uint8_t(value);
  ChipWrite(a, value);
  // Register 0x27 can start or stop timers, so the event is rescheduled.
  if (a == 0x27) ScheduleTimer();
}

void OpnPort::WriteDataEx(uint32_t value) {
  if (!present_ || !opna_) return;
  // ADPCM data and flag control do not wait for the sound to catch up.
  if (address_ex_ != 0x08 && address_ex_ != 0x10) Sync(false);
  data_ex_ = uint8_t(value);
  mirror_[0x100 + address_ex_] = uint8_t(value);
  ChipWrite(0x100 + address_ex_, value);
}

// --- State record ------------------------------------------------------------

uint32_t OpnPort::GetStatusSize() const {
  if (!present_) return 0;
  return opna_ ? kOpnaStatusSize : kOpnStatusSize;
}

bool OpnPort::SaveStatus(uint8_t* buffer) {
  if (!present_) return false;
  buffer[kRecVersion] = kStatusVersion;
  buffer[kRecAddress] = address_;
  buffer[kRecAddressEx] = address_ex_;
  buffer[kRecZero] = 0;
  buffer[kRecDataEx] = data_ex_;
  ScopedLock lock(&chip_lock_);
  const bool line = parked_ ? parked_line_ : line_;  // a parked raise belongs to the saved state
  buffer[kRecIntr] = uint8_t((line ? kRecLineAsserted : 0) | (not_masked_ ? kRecNotMasked : 0));
  for (int i = 0; i < 0x200; ++i) buffer[kRecMirror + i] = mirror_[i];
  if (opna_) {
    const uint8_t* memory = chip_.AdpcmMemory();
    for (uint32_t i = 0; i < Ym2608::kAdpcmMemory; ++i) buffer[kRecMemory + i] = memory ? memory[i] : 0;
  }
  return true;
}

bool OpnPort::LoadStatus(const uint8_t* r) {
  // A version mismatch returns before any state changes.
  if (r[kRecVersion] != kStatusVersion) return false;
  last_sync_ = scheduler_ ? scheduler_->GetTime() : last_sync_;
  uint8_t mirror[0x200];
  for (int i = 0; i < 0x200; ++i) mirror[i] = r[kRecMirror + i];

  // Silence first, so the chip ends in the saved state without clicks.
  for (uint32_t a = 8; a <= 10; ++a) ChipWrite(a, 0);
  // Addresses 0x40-0x4E in both halves fall in WriteOperator's TL group, and each gets 127.
  for (uint32_t a = 0x40; a <= 0x4E; ++a) {
    ChipWrite(a, 127);
    ChipWrite(0x100 + a, 127);
  }
  // Replays through the port methods, so each write syncs, updates mirror_ and applies the OPN
  // restrictions.
  auto first = [&](uint32_t a) {
    WriteAddress(a);
    WriteData(mirror[a]);
  };
  auto second = [&](uint32_t a) {
    WriteAddressEx(a);
    WriteDataEx(mirror[0x100 + a]);
  };
  for (uint32_t a = 0x00; a <= 0x0F; ++a) first(a);
  // Register 0x10 is written directly and never replayed.
  ChipWrite(0x10, 0xDF);  // rhythm keys off
  for (uint32_t a = 0x11; a <= 0x27; ++a) first(a);
  // 0x28 is skipped, so no key-on is replayed.
  first(0x29);
  for (uint32_t a = 0x30; a <= 0x9F; ++a) {
    first(a);
    second(a);
  }
  for (uint32_t a = 0xB0; a <= 0xB6; ++a) {
    first(a);
    second(a);
  }
  // WriteFm's 0xA0 case reads the latch written through 0xA4, so each latch goes first.
  for (uint32_t i = 0; i < 3; ++i) {  // latch before low byte
    for (uint32_t a : {0xA4u, 0xA0u, 0xACu, 0xA8u}) first(a + i);
    for (uint32_t a : {0xA4u, 0xA0u, 0xACu, 0xA8u}) second(a + i);
  }
  for (uint32_t a = 0; a <= 13; ++a)
    if (a != 8) second(a);

  // The mask is restored before the line, so the line is signalled only if the saved mask allows
  // it.
  SetMask((r[kRecIntr] & kRecNotMasked) ? 0 : mask_bit_);
  {
    ScopedLock lock(&chip_lock_);
    Intr((r[kRecIntr] & kRecLineAsserted) != 0);
  }

  // The replay moved the address registers, so the saved ones are put back.
  address_ = r[kRecAddress];
  address_ex_ = r[kRecAddressEx];
  data_ex_ = r[kRecDataEx];
  // On an OPN the replay stored filtered values, so mirror_ takes the saved bytes unchanged.
  for (int i = 0; i < 0x200; ++i) mirror_[i] = mirror[i];
  if (opna_) {
    ScopedLock lock(&chip_lock_);
    uint8_t* memory = chip_.AdpcmMemory();
    if (memory)
      for (uint32_t i = 0; i < Ym2608::kAdpcmMemory; ++i) memory[i] = r[kRecMemory + i];
  }
  // Re-arms from the restored timer state.
  ScheduleTimer();
  return true;
}

}  // namespace machine
