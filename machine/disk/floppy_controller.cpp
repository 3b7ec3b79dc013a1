// Floppy controller: ports, the byte exchange with the sub CPU, the phase
// steps every command is built from, seeks, and the state record.
#include "machine/disk/floppy_controller.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "machine/disk/drive_bay.h"
#include "machine/framework/error_state.h"

namespace machine {

namespace {

// Seek timing: with disk wait on, a seek of d physical steps takes d * 400 + 500 ticks, so 4 steps
// take 2100. A seek of no steps, or any seek with disk wait off, takes kShortSeekTicks.
constexpr uint32_t kSeekStepTicks = 400;
constexpr uint32_t kSeekSettleTicks = 500;
constexpr int32_t kShortSeekTicks = 10;
// Seek sets the long-seek bit for any seek over kShortSeekTicks, but SeekDone clears it only when
// the recorded seek time is over this value.
constexpr int32_t kLongSeekTicks = 1000;
constexpr int32_t kResumeTicks = 100;  // after a state record is loaded (disk wait on)
// Used instead of kResumeTicks when disk wait is off. Neither resume delay goes through Delay's
// division by 128.
constexpr int32_t kResumeTicksFast = 10;
constexpr uint8_t kModeHighDensity = 0x80;
// The farthest a head goes: cylinder 255 stepped twice.
constexpr int32_t kFarthestCylinder = 0xFF << 1;

// Each handler casts the device back to the controller. Reading the terminal-count port is what
// raises terminal count, and the value read there is always 0.
uint32_t InStatusPort(ChipDevice* d, uint32_t) { return static_cast<FloppyController*>(d)->InStatus(); }
uint32_t InDataPort(ChipDevice* d, uint32_t) { return static_cast<FloppyController*>(d)->InData(); }
uint32_t InTerminalCount(ChipDevice* d, uint32_t) {
  static_cast<FloppyController*>(d)->TerminalCount();
  return 0;
}
void OutResetPort(ChipDevice* d, uint32_t, uint32_t) { static_cast<FloppyController*>(d)->Reset(); }
void OutDataPort(ChipDevice* d, uint32_t, uint32_t v) { static_cast<FloppyController*>(d)->OutData(uint8_t(v)); }
void OutDriveMode(ChipDevice* d, uint32_t, uint32_t v) { static_cast<FloppyController*>(d)->SetDriveMode(v); }
// Writes to the terminal-count port land here and are dropped.
void OutIgnored(ChipDevice*, uint32_t, uint32_t) {}

// The third field of each connector indexes these tables: outputs 0-3 and inputs 0-2.
constexpr PortInHandler kInHandlers[] = {InStatusPort, InDataPort, InTerminalCount};
constexpr PortOutHandler kOutHandlers[] = {OutResetPort, OutDataPort, OutDriveMode, OutIgnored};
constexpr DeviceDesc kDesc = {kInHandlers, kOutHandlers};

// Each entry ties a port and a direction to a handler index, and the all-zero entry ends the list.
// Port 0xF8 is connected both ways, so a write reaches OutIgnored and a read reaches
// InTerminalCount.
constexpr Connector kConnectors[] = {
    {FloppyController::kPortReset, kConnectOut, 0},
    {FloppyController::kPortData, kConnectOut, 1},
    {FloppyController::kPortDriveMode, kConnectOut, 2},
    {FloppyController::kPortTerminalCount, kConnectOut, 3},
    {FloppyController::kPortTerminalCount, kConnectIn, 2},
    {FloppyController::kPortStatus, kConnectIn, 0},
    {FloppyController::kPortData, kConnectIn, 1},
    {0, 0, 0},
};

// State record offsets.
enum : uint32_t {
  // Bytes 0-11 hold single-byte fields and bytes 12-51 hold little-endian 32-bit fields. A zero
  // format-list word sits at 52 and the format bytes at 56-59. The 12-byte records of drives 0 and
  // 1 start at 60 and 72, and the buffer starts at 84, so 84 + 16384 = 16468 = kStatusSize.
  kRecVersion = 0,
  kRecHdus = 1,
  kRecHdusSt0 = 2,
  kRecDtl = 3,
  kRecEot = 4,
  kRecSeekBusy = 5,
  kRecSt0 = 6,
  kRecMsr = 7,
  kRecCommand = 8,
  kRecDataReg = 9,
  kRecSeekPending = 10,
  kRecTcAccepted = 11,
  kRecDataPos = 12,
  kRecCount = 16,
  kRecPhase = 20,
  kRecPhaseBeforeTc = 24,
  kRecPendingPhase = 28,
  kRecChrn = 32,
  kRecRawPos = 36,
  kRecRawEnd = 40,
  kRecDiagLeft = 44,
  kRecDiagDone = 48,
  kRecFormatList = 52,
  kRecFormat = 56,
  kRecDrives = 60,
  kRecDriveSize = 12,
  kRecBuffer = 84,
};

// Only the low five bits are tested, so flag bits above them do not matter: 0x51 counts as a scan
// just as 0x11 does.
bool IsScan(uint8_t command) {
  const uint8_t c = command & 0x1F;
  return c == 0x11 || c == 0x19 || c == 0x1D;
}

}  // namespace

const Connector* FloppyController::Connectors() { return kConnectors; }

const DeviceDesc* FloppyController::GetDesc() const { return &kDesc; }

// Removing its events keeps the scheduler from calling OnDelay or OnSeekDone on a destroyed
// controller.
FloppyController::~FloppyController() {
  if (scheduler_) scheduler_->DelEventsOf(this);
}

// The buffer is allocated on the first call only and zeroed on every call. If allocation fails,
// the error state is set and false returned, with the pointers already stored. Reset then applies
// drive mode 0 to drives 0 and 1.
bool FloppyController::Init(DriveBay* bay, EventScheduler* scheduler, PortAccess* bus, uint32_t irq_port,
                            uint32_t drive_state_port, StatusLamps* lamps) {
  bay_ = bay;
  scheduler_ = scheduler;
  bus_ = bus;
  irq_port_ = irq_port;
  drive_state_port_ = drive_state_port;
  lamps_ = lamps;
  disk_wait_ = true;
  if (!buffer_) {
    buffer_.reset(new (std::nothrow) uint8_t[kFdcBufferSize]);
    if (!buffer_) {
      ErrorState::Set(ErrorState::kOutOfMemory);
      return false;
    }
  }
  std::memset(buffer_.get(), 0, kFdcBufferSize);
  for (int u = 0; u < kUnits; ++u) drives_[u] = DriveRecord{};
  // Units 2 and 3 have no drive; their records only hold a refused seek.
  drives_[2].step_shift = drives_[3].step_shift = 0;
  Reset();
  return true;
}

void FloppyController::ApplyConfig(const ConfigRecord& config) {
  // With the no-wait flag set, Delay divides its ticks by 128, and every seek takes
  // kShortSeekTicks.
  disk_wait_ = (config.Flag2 & kFlag2NoFddWait) == 0;
}

void FloppyController::Reset() {
  Idle();
  SetIrq(false);
  if (scheduler_) scheduler_->DelEventsOf(this);
  pending_ = nullptr;
  pending_phase_ = 0;
  // The seeks' completions went with the events: their heads stand where
  // they were sent, and nothing is left busy.
  for (int u = 0; u < 2; ++u) {
    if (!(seek_busy_ & (1 << u))) continue;
    if (FloppyDriveUnit* unit = Unit(u)) unit->Seek(drives_[u].cylinder);
  }
  seek_busy_ = 0;
  drive_state_ &= ~kDriveStateLongSeek;
  SetDriveMode(0);
  for (int d = 0; d < 2; ++d) SetLamp(d, false);
  // Clears the command-running bits of drives 0 and 1. SetDriveMode has already written the
  // density bits.
  drive_state_ &= ~3u;
  WriteDriveState();
}

// Bit d selects high density for drive d, and bit 2 + d selects one step per cylinder. For
// example, 0x05 gives drive 0 high density with single stepping and drive 1 normal density with
// double stepping. A density change is mirrored in drive-state bit 2 + d and turns that drive's
// lamp off. The word is written out even when nothing changed.
void FloppyController::SetDriveMode(uint32_t value) {
  for (int d = 0; d < 2; ++d) {
    const uint8_t mode = (value >> d) & 1 ? kModeHighDensity : 0;
    drives_[d].step_shift = (value >> (2 + d)) & 1 ? 0 : 1;
    if (mode != drives_[d].mode) {
      drives_[d].mode = mode;
      drive_state_ = (drive_state_ & ~(4u << d)) | (mode ? 4u << d : 0);
      SetLamp(d, false);
    }
  }
  WriteDriveState();
}

// The upper four bits come from msr_. The low two come from seek_busy_, one bit per drive with a
// seek under way.
uint32_t FloppyController::InStatus() const { return msr_ | seek_busy_; }

// ---- Byte exchange ------------------------------------------------------------

bool FloppyController::ByteMoved() {
  // An empty transfer (N = 0, DTL = 0) still moves the byte the processor
  // asks for; the count stays at 0, where a state record can hold it.
  if (count_ > 0) --count_;
  return count_ > 0;
}

void FloppyController::OutData(uint8_t value) {
  // A byte is taken only while RQM is set and DIO is clear; any other write is dropped. RQM then
  // stays clear until the phase asks for the next byte.
  if ((msr_ & (kMsrRequest | kMsrToCpu)) != kMsrRequest) return;
  msr_ &= ~kMsrRequest;
  data_reg_ = value;
  SetIrq(false);
  const bool in_buffer = data_pos_ >= 0 && data_pos_ < int32_t(kFdcBufferSize);
  switch (phase_) {
    case kPhaseCommand:
      command_ = value;
      Dispatch();
      break;
    case kPhaseParameters:
      // Parameter bytes fill the buffer from offset 0. When the count runs out, Dispatch hands
      // them to the command handler.
      if (in_buffer) buffer_[data_pos_++] = value;
      if (ByteMoved())
        msr_ |= kMsrRequest;
      else
        Dispatch();
      break;
    case kPhaseWriteDone:
    case kPhaseScanDone:
      if (in_buffer) {
        if (phase_ == kPhaseWriteDone) {
          buffer_[data_pos_] = value;
        } else if (value != 0xFF) {
          const uint8_t disk = buffer_[data_pos_];
          const uint8_t c = command_ & 0x1F;
          const bool ok = c == 0x11 ? disk == value : c == 0x19 ? disk <= value : disk >= value;
          if (!ok) status_ &= ~kSt2ScanHit;
        }
        ++data_pos_;
      }
      // Each further byte of a write or scan is requested with an interrupt. After the last byte,
      // EXM is cleared and the handler continues.
      if (ByteMoved()) {
        msr_ |= kMsrRequest;
        SetIrq(true);
      } else {
        msr_ &= ~kMsrExecution;
        Dispatch();
      }
      break;
    default:
      break;
  }
}

uint8_t FloppyController::InData() {
  // Unless the controller has a byte ready for the processor, a read returns the last data
  // register value and changes nothing.
  if ((msr_ & (kMsrRequest | kMsrToCpu)) != (kMsrRequest | kMsrToCpu)) return data_reg_;
  SetIrq(false);
  msr_ &= ~kMsrRequest;
  const bool in_buffer = data_pos_ >= 0 && data_pos_ < int32_t(kFdcBufferSize);
  switch (phase_) {
    case kPhaseReadDone:
      if (in_buffer) data_reg_ = buffer_[data_pos_++];
      if (ByteMoved()) {
        msr_ |= kMsrRequest;
        SetIrq(true);
      } else {
        msr_ &= ~kMsrExecution;
        Dispatch();
      }
      break;
    case kPhaseResult:
      if (in_buffer) data_reg_ = buffer_[data_pos_++];
      // After the last result byte, the controller goes idle and waits for the next command.
      if (ByteMoved())
        msr_ |= kMsrRequest;
      else
        Idle();
      break;
    default:
      break;
  }
  return data_reg_;
}

void FloppyController::TerminalCount() {
  // Terminal count is accepted only in the read or write execution phases that set tc_accepted_.
  // The interrupted phase is saved for the handler dispatched on kPhaseTerminalCount, and a
  // repeated terminal count does nothing.
  if (!tc_accepted_) return;
  phase_before_tc_ = phase_;
  phase_ = kPhaseTerminalCount;
  tc_accepted_ = false;
  Dispatch();
}

// ---- Phase steps ----------------------------------------------------------------

void FloppyController::Idle() {
  phase_ = kPhaseCommand;
  // RQM alone means the controller waits for a command byte. The lamp and command bit of the drive
  // that BeginParameters lit go off.
  msr_ = kMsrRequest;
  tc_accepted_ = false;
  SetLamp(lit_drive_, false);
  drive_state_ &= ~(1u << lit_drive_);
  WriteDriveState();
}

void FloppyController::BeginParameters(int32_t n) {
  phase_ = kPhaseParameters;
  msr_ = kMsrRequest | kMsrBusy;
  tc_accepted_ = false;
  data_pos_ = 0;
  count_ = n;
  // The lamp follows bit 0 of hdus_ as it stands when the parameter phase begins.
  lit_drive_ = hdus_ & 1;
  SetLamp(lit_drive_, true);
  drive_state_ |= 1u << lit_drive_;
  WriteDriveState();
}

void FloppyController::BeginReadData(int32_t n, int32_t from) {
  phase_ = kPhaseReadDone;
  msr_ = kMsrRequest | kMsrToCpu | kMsrExecution | kMsrBusy;
  tc_accepted_ = true;
  SetIrq(true);
  // Every transfer stays inside the buffer.
  data_pos_ = std::clamp<int32_t>(from < 0 ? 0 : from, 0, kFdcBufferSize - 1);
  count_ = std::clamp<int32_t>(n, 0, int32_t(kFdcBufferSize) - data_pos_);
}

void FloppyController::BeginWriteData(int32_t n) {
  phase_ = kPhaseWriteDone;
  msr_ = kMsrRequest | kMsrExecution | kMsrBusy;
  tc_accepted_ = true;
  SetIrq(true);
  data_pos_ = 0;
  // Written bytes fill the buffer from offset 0, at most its 16384 bytes.
  count_ = std::clamp<int32_t>(n, 0, kFdcBufferSize);
}

void FloppyController::BeginScanData(int32_t n) {
  BeginWriteData(n);
  phase_ = kPhaseScanDone;
  // A scan starts counted as a hit, and OutData clears kSt2ScanHit on any mismatch.
  status_ = kSt2ScanHit;
}

void FloppyController::BeginResult(int32_t n) {
  phase_ = kPhaseResult;
  msr_ = kMsrRequest | kMsrToCpu | kMsrBusy;
  tc_accepted_ = false;
  data_pos_ = 0;
  count_ = n;
}

void FloppyController::SendResult() {
  uint8_t* b = buffer_.get();
  // ST0 takes the upper five bits of status_ plus the head and unit bits of hdus_. ST1, ST2 and C,
  // H, R, N follow, making seven bytes over the start of the buffer.
  b[0] = uint8_t((status_ & 0xF8) | (hdus_ & 7));
  b[1] = uint8_t(status_ >> 8);
  b[2] = uint8_t(status_ >> 16);
  b[3] = c_;
  b[4] = h_;
  b[5] = r_;
  b[6] = n_;
  SetIrq(true);
  BeginResult(7);
}

void FloppyController::Delay(int32_t phase, int32_t ticks) {
  CancelDelay();
  // With disk wait off, ticks are divided by 128 and rounded up, so 1000 becomes 8 and 10 becomes
  // 1. Only one delay is pending at a time, and its phase is kept so SaveStatus can store it.
  if (!disk_wait_) ticks = (ticks + 127) / 128;
  pending_phase_ = phase;
  if (scheduler_) pending_ = scheduler_->AddEvent(ticks, this, &FloppyController::OnDelay, phase, false);
}

void FloppyController::CancelDelay() {
  if (pending_ && scheduler_) scheduler_->DelEvent(pending_);
  pending_ = nullptr;
  pending_phase_ = 0;
}

void FloppyController::OnDelay(void* self, int32_t phase) {
  auto* c = static_cast<FloppyController*>(self);
  // Clearing pending_ before Dispatch lets the handler schedule the next delay without CancelDelay
  // deleting the event that is running now.
  c->pending_ = nullptr;
  c->pending_phase_ = 0;
  c->phase_ = phase;
  c->Dispatch();
}

void FloppyController::SetIrq(bool on) {
  if (bus_) bus_->Out(irq_port_, on ? 1 : 0);
}

void FloppyController::WriteDriveState() {
  if (bus_) bus_->Out(drive_state_port_, drive_state_);
}

void FloppyController::SetLamp(int drive, bool on) {
  if (lamps_) lamps_->SetDriveLamp(drive, (drives_[drive].mode & kModeHighDensity) != 0, on);
}

// ---- Seeks ----------------------------------------------------------------------

void FloppyController::Seek(int unit, int32_t cylinder) {
  DriveRecord& r = drives_[unit];
  // The head moves cylinder << step_shift physical steps, so cylinder 40 with double stepping is
  // 80. The record takes the target at once; the unit's head follows in SeekDone.
  const int32_t physical = cylinder << r.step_shift;
  const uint32_t distance = uint32_t(std::abs(physical - r.cylinder));
  // SenseDrive also writes the unit into the low bits of hdus_.
  if (SenseDrive(unit) & 0x80) {
    // No drive there: the seek ends at once, refused.
    r.seek_status = kSt0AbnormalEnd | kSt0SeekEnd | kSt0NotReady | uint32_t(unit);
    SetIrq(true);
    seek_int_pending_ = true;
    return;
  }
  r.cylinder = physical;
  const int32_t time =
      disk_wait_ && distance ? int32_t(distance * kSeekStepTicks + kSeekSettleTicks) : kShortSeekTicks;
  if (scheduler_) scheduler_->AddEvent(time, this, &FloppyController::OnSeekDone, unit, false);
  seek_busy_ |= uint8_t(1 << unit);
  last_seek_time_ = time;
  // A seek over kShortSeekTicks sets the long-seek bit and clears this drive's command bit.
  if (time > kShortSeekTicks) {
    drive_state_ = (drive_state_ & ~(1u << unit)) | kDriveStateLongSeek;
    WriteDriveState();
  }
}

void FloppyController::OnSeekDone(void* self, int32_t unit) {
  static_cast<FloppyController*>(self)->SeekDone(unit);
}

void FloppyController::SeekDone(int unit) {
  // Unit numbers outside 0-1 are ignored. last_seek_time_ is one value for both drives, set by the
  // latest Seek and zeroed here.
  if (unit < 0 || unit > 1) return;
  if (last_seek_time_ > kLongSeekTicks) {
    drive_state_ &= ~kDriveStateLongSeek;
    WriteDriveState();
  }
  last_seek_time_ = 0;
  if (bay_) {
    ScopedLock lock(&bay_->GetLock());
    // The unit's head is moved under the bay's lock.
    if (FloppyDriveUnit* u = Unit(unit)) u->Seek(drives_[unit].cylinder);
  }
  // For example, unit 1 gets ST0 0x21, which SENSE INTERRUPT STATUS reports.
  drives_[unit].seek_status = kSt0SeekEnd | uint32_t(unit);
  SetIrq(true);
  seek_int_pending_ = true;
  seek_busy_ &= uint8_t(~(1 << unit));
}

uint32_t FloppyController::SenseDrive(int unit) {
  // hdus_ keeps its head bit and takes the unit in bits 0-1. With no unit, the result is 0x80 |
  // unit; otherwise it is the unit's Sense word with the unit or'ed in.
  hdus_ = uint8_t((hdus_ & ~3) | unit);
  FloppyDriveUnit* u = Unit(unit);
  return u ? (u->Sense() | uint32_t(unit)) : (0x80u | uint32_t(unit));
}

// ---- State record ------------------------------------------------------------------

bool FloppyController::SaveStatus(uint8_t* b) {
  // The record is zeroed first, so bytes no field uses are 0. Only the low bytes of status_ and
  // dtl_ are stored, and LoadStatus adds 0x100 back to dtl_ for scans.
  std::memset(b, 0, kStatusSize);
  b[kRecVersion] = kStatusVersion;
  b[kRecHdus] = hdus_;
  b[kRecHdusSt0] = hdus_st0_;
  b[kRecDtl] = uint8_t(dtl_);
  b[kRecEot] = eot_;
  b[kRecSeekBusy] = seek_busy_;
  b[kRecSt0] = uint8_t(status_);
  b[kRecMsr] = msr_;
  b[kRecCommand] = command_;
  b[kRecDataReg] = data_reg_;
  b[kRecSeekPending] = seek_int_pending_ ? 1 : 0;
  b[kRecTcAccepted] = tc_accepted_ ? 1 : 0;
  WriteLE32(b + kRecDataPos, uint32_t(data_pos_));
  WriteLE32(b + kRecCount, uint32_t(count_));
  WriteLE32(b + kRecPhase, uint32_t(phase_));
  WriteLE32(b + kRecPhaseBeforeTc, uint32_t(phase_before_tc_));
  // A pending phase is stored only while its event is scheduled; 0 means none.
  WriteLE32(b + kRecPendingPhase, uint32_t(pending_ ? pending_phase_ : 0));
  b[kRecChrn] = c_;
  b[kRecChrn + 1] = h_;
  b[kRecChrn + 2] = r_;
  b[kRecChrn + 3] = n_;
  WriteLE32(b + kRecRawPos, uint32_t(raw_pos_));
  WriteLE32(b + kRecRawEnd, uint32_t(raw_end_));
  WriteLE32(b + kRecDiagLeft, uint32_t(diag_left_));
  WriteLE32(b + kRecDiagDone, uint32_t(diag_done_));
  WriteLE32(b + kRecFormatList, 0);
  b[kRecFormat] = format_n_;
  b[kRecFormat + 1] = format_count_;
  b[kRecFormat + 2] = format_gap_;
  b[kRecFormat + 3] = format_filler_;
  // Only drives 0 and 1 are stored.
  for (int d = 0; d < 2; ++d) {
    uint8_t* r = b + kRecDrives + d * kRecDriveSize;
    WriteLE32(r, uint32_t(drives_[d].cylinder));
    WriteLE32(r + 4, drives_[d].seek_status);
    r[8] = drives_[d].mode;
    r[9] = drives_[d].step_shift;
  }
  std::memcpy(b + kRecBuffer, buffer_.get(), kFdcBufferSize);
  return true;
}

bool FloppyController::LoadStatus(const uint8_t* b) {
  // Every value is checked before any field is written, so a refused record leaves the controller
  // unchanged.
  if (b[kRecVersion] != kStatusVersion || !buffer_) return false;
  // Positions, phases and cylinders come from a file: a record that would
  // reach outside the buffer, name no phase or put a head where no seek
  // goes is refused whole.
  const int32_t data_pos = int32_t(ReadLE32(b + kRecDataPos));
  const int32_t count = int32_t(ReadLE32(b + kRecCount));
  const int32_t phase = int32_t(ReadLE32(b + kRecPhase));
  const int32_t before_tc = int32_t(ReadLE32(b + kRecPhaseBeforeTc));
  const int32_t pending = int32_t(ReadLE32(b + kRecPendingPhase));
  const int32_t raw_pos = int32_t(ReadLE32(b + kRecRawPos));
  const int32_t raw_end = int32_t(ReadLE32(b + kRecRawEnd));
  const int32_t diag_left = int32_t(ReadLE32(b + kRecDiagLeft));
  const int32_t diag_done = int32_t(ReadLE32(b + kRecDiagDone));
  auto is_phase = [](int32_t p) { return p >= kPhaseCommand && p <= kPhaseScanDone; };
  if (!is_phase(phase) || !is_phase(before_tc) || !is_phase(pending)) return false;
  // For example, data_pos 16000 with count 500 is refused, since only 384 bytes remain. A data_pos
  // of -1 or 16384 passes only with count 0.
  if (data_pos < -1 || data_pos > int32_t(kFdcBufferSize) || count < 0 ||
      (count > 0 && (data_pos < 0 || count > int32_t(kFdcBufferSize) - data_pos)))
    return false;
  if (raw_end < 0 || raw_end > int32_t(kRawImageLimit) || raw_pos < -1 || raw_pos > raw_end) return false;
  if (diag_left < 0 || diag_left > int32_t(kFdcBufferSize) || diag_done < 0) return false;
  for (int d = 0; d < 2; ++d) {
    const int32_t cylinder = int32_t(ReadLE32(b + kRecDrives + d * kRecDriveSize));
    // Cylinders must lie in 0..510.
    if (cylinder < 0 || cylinder > kFarthestCylinder) return false;
  }

  hdus_ = b[kRecHdus];
  hdus_st0_ = b[kRecHdusSt0];
  command_ = b[kRecCommand];
  dtl_ = b[kRecDtl] + (IsScan(command_) ? 0x100u : 0);
  eot_ = b[kRecEot];
  seek_busy_ = b[kRecSeekBusy] & 3;
  status_ = b[kRecSt0];
  // Only the upper four MSR bits are restored; InStatus supplies the drive-busy bits from
  // seek_busy_.
  msr_ = b[kRecMsr] & 0xF0;
  data_reg_ = b[kRecDataReg];
  seek_int_pending_ = b[kRecSeekPending] != 0;
  tc_accepted_ = b[kRecTcAccepted] != 0;
  data_pos_ = data_pos;
  count_ = count;
  phase_ = phase;
  phase_before_tc_ = before_tc;
  c_ = b[kRecChrn];
  h_ = b[kRecChrn + 1];
  r_ = b[kRecChrn + 2];
  n_ = b[kRecChrn + 3];
  raw_pos_ = raw_pos;
  raw_end_ = raw_end;
  diag_left_ = diag_left;
  diag_done_ = diag_done;
  format_n_ = b[kRecFormat];
  format_count_ = b[kRecFormat + 1];
  format_gap_ = b[kRecFormat + 2];
  format_filler_ = b[kRecFormat + 3];
  std::memcpy(buffer_.get(), b + kRecBuffer, kFdcBufferSize);

  // Events from before the load are dropped. A pending phase restarts after kResumeTicks, or
  // kResumeTicksFast with disk wait off.
  if (scheduler_) scheduler_->DelEventsOf(this);
  pending_ = nullptr;
  pending_phase_ = 0;
  const int32_t resume = disk_wait_ ? kResumeTicks : kResumeTicksFast;
  if (pending) {
    pending_phase_ = pending;
    if (scheduler_) pending_ = scheduler_->AddEvent(resume, this, &FloppyController::OnDelay, pending, false);
  }
  for (int d = 0; d < 2; ++d) {
    const uint8_t* r = b + kRecDrives + d * kRecDriveSize;
    drives_[d].cylinder = int32_t(ReadLE32(r));
    drives_[d].seek_status = ReadLE32(r + 4);
    // Mode and step_shift are masked to values SetDriveMode can produce.
    drives_[d].mode = r[8] & kModeHighDensity;
    drives_[d].step_shift = r[9] & 1;
    if (bay_) {
      ScopedLock lock(&bay_->GetLock());
      if (FloppyDriveUnit* u = Unit(d)) u->Seek(drives_[d].cylinder);
    }
    // A seek that was under way at save time ends after the resume delay. last_seek_time_ is set
    // above kLongSeekTicks so that SeekDone clears the long-seek bit.
    if (seek_busy_ & (1 << d)) {
      if (scheduler_) scheduler_->AddEvent(resume, this, &FloppyController::OnSeekDone, d, false);
      drive_state_ |= kDriveStateLongSeek;
      last_seek_time_ = kLongSeekTicks + 1;  // so that its end clears the bit
    }
    SetLamp(d, false);
    drive_state_ = (drive_state_ & ~(4u << d)) | (drives_[d].mode ? 4u << d : 0);
  }
  // Units 2 and 3 lose any refused-seek status.
  for (int u = 2; u < kUnits; ++u) drives_[u].seek_status = 0;
  // The interrupt line is left alone: the sub CPU's record holds its level.
  WriteDriveState();
  return true;
}

}  // namespace machine
