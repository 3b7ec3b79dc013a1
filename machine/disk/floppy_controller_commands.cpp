// Floppy controller commands: each is a handler that the phase selects a
// step of. Steps that read, write or format a disk run inside the drive
// bay's lock; waits are timer events.
#include <algorithm>
#include <cstring>
#include <optional>

#include "machine/disk/drive_bay.h"
#include "machine/disk/floppy_controller.h"

namespace machine {

namespace {

// Command byte: bits 0-4 the command, the rest flags.
constexpr uint8_t kCommandMask = 0x1F;
// Bits 5-7 of the command byte. With the multi-track flag, NextSector goes on to head 1 of the
// same cylinder after the last sector of head 0, instead of stepping the cylinder.
constexpr uint8_t kFlagMultiTrack = 0x80;
constexpr uint8_t kFlagMfm = 0x40;
constexpr uint8_t kFlagSkip = 0x20;

// Dispatch matches these values against command_ & kCommandMask. Any other value falls to
// CmdInvalid.
enum Command : uint8_t {
  kReadDiagnostic = 0x02,
  kSpecify = 0x03,
  kSenseDriveStatus = 0x04,
  kWriteData = 0x05,
  kReadData = 0x06,
  kRecalibrate = 0x07,
  kSenseInterruptStatus = 0x08,
  kWriteDeletedData = 0x09,
  kReadId = 0x0A,
  kReadDeletedData = 0x0C,
  kFormatTrack = 0x0D,
  kSeek = 0x0F,
  kScanEqual = 0x11,
  kWriteDataFast = 0x18,  // WRITE DATA without the delays
  kScanLowOrEqual = 0x19,
  kScanHighOrEqual = 0x1D,
};

// Bit 2 of the HDUS byte selects the head; bits 0-1 are the unit number.
constexpr uint8_t kHdusHead = 0x04;
// The one result byte for an invalid command. CmdSenseInterrupt also sends it when no seek status
// is waiting.
constexpr uint8_t kInvalidCommand = 0x80;
// A read's DTL comes from one parameter byte, so it never exceeds 255. A scan stores STP + 0x100,
// which cannot be mistaken for a read's DTL; for example, STP 1 is stored as 0x101.
constexpr uint32_t kScanStepMark = 0x100;  // DTL of a scan: STP + this
// The stored DTL of a scan with STP 2. IsScanStepTwo compares against this value so that
// NextSector skips every second sector.
constexpr uint32_t kScanStepTwo = kScanStepMark + 2;

// Waits, in ticks with disk wait on.
constexpr int32_t kNoDiskRetry = 10000;
// The wait before the end-of-cylinder result, once the EOT sector has been handled.
constexpr int32_t kEndOfCylinderWait = 20;

// The wait grows with sector size: n=2 gives 250<<2 = 1000 ticks. The shift is capped at 7, so the
// longest wait is 32000 ticks.
int32_t ReadSectorWait(uint8_t n) { return 250 << std::min<int>(n, 7); }

}  // namespace

// Each handler is entered again on every phase change, so one command byte is handled by a series
// of calls to the same handler.
void FloppyController::Dispatch() {
  switch (command_ & kCommandMask) {
    case kReadDiagnostic: CmdReadDiagnostic(); break;
    case kSpecify: CmdSpecify(); break;
    case kSenseDriveStatus: CmdSenseDrive(); break;
    case kWriteData:
    case kWriteDeletedData:
    case kWriteDataFast: CmdWriteData(); break;
    case kReadData:
    case kReadDeletedData: CmdReadData(); break;
    case kRecalibrate:
    case kSeek: CmdSeek(); break;
    case kSenseInterruptStatus: CmdSenseInterrupt(); break;
    case kReadId: CmdReadId(); break;
    case kFormatTrack: CmdFormat(); break;
    case kScanEqual:
    case kScanLowOrEqual:
    case kScanHighOrEqual: CmdScan(); break;
    default: CmdInvalid(); break;
  }
}

// ---- Shared steps -------------------------------------------------------------------

void FloppyController::LoadParameters() {
  // Byte 6 (GPL) is not kept. hdus_st0_ holds the HDUS as given for the result, while NextSector
  // may flip the head bit in hdus_.
  const uint8_t* p = buffer_.get();
  hdus_ = hdus_st0_ = p[0];
  c_ = p[1];
  h_ = p[2];
  r_ = p[3];
  n_ = p[4];
  eot_ = p[5];
  dtl_ = p[7];
  status_ = 0;
}

// Returns true when another sector is to be handled. Returns false after moving to the next
// cylinder. Trace with multi-track on head 0 and r_ == eot_: r_ becomes 1, the head becomes 1, and
// it returns true. At the EOT sector of head 1, the head flips back to 0, c_ is incremented and it
// returns false.
bool FloppyController::NextSector() {
  // With STP 2, r_ moves one sector here and one more at the increment below.
  if (IsScanStepTwo()) ++r_;
  if (r_ == eot_) {
    r_ = 1;
    if (command_ & kFlagMultiTrack) {
      h_ ^= 1;
      hdus_ ^= kHdusHead;
      if (hdus_ & kHdusHead) return true;
    }
    ++c_;
    return false;
  }
  ++r_;
  return true;
}

// Combines three values into the recording argument every drive call takes: the drive's density
// bit, the command's MFM flag and the head bit.
uint8_t FloppyController::Recording() const {
  return uint8_t((drives_[hdus_ & 3].mode & kSectorHighDensity) | (command_ & kFlagMfm) |
                 ((hdus_ & kHdusHead) ? kRecordingHead : 0));
}

FloppyDriveUnit* FloppyController::Unit(int unit) const { return bay_ ? bay_->GetUnit(unit) : nullptr; }

// Zero means ready. Units 2 and 3 always report not ready. Units 0 and 1 report no disk when the
// bay has no unit for them or the unit has no disk.
uint32_t FloppyController::CheckReady() const {
  const int unit = hdus_ & 3;
  if (unit >= 2) return kStatusNotReady;
  FloppyDriveUnit* u = Unit(unit);
  return u && u->HasDisk() ? 0 : kStatusNoDisk;
}

// The ready check and the step on the drive under one hold of the bay's
// lock: a disk taken out between the two would look like a disk without
// address marks, and a read would end instead of waiting for a disk.
template <typename Step>
uint32_t FloppyController::OnReadyDrive(Step step, uint32_t* ready) {
  // Without a bay no drive is ever ready: nothing to lock.
  std::optional<ScopedLock> lock;
  // The lock lives until the return, so it covers both CheckReady and the step.
  if (bay_) lock.emplace(&bay_->GetLock());
  const uint32_t st = CheckReady();
  if (ready) *ready = st;
  // The step runs only on a ready drive. A caller that passes `ready` can tell a not-ready status
  // from one the step returned.
  return st ? st : step(*Unit(hdus_ & 3));
}

// For n=0, the DTL sets the length, capped at 128: a DTL of 80 gives 80 bytes. Otherwise the
// length is the full sector size of n.
int32_t FloppyController::TransferLength() const {
  return n_ == 0 ? int32_t(std::min<uint32_t>(dtl_, 128)) : int32_t(SectorLength(n_));
}

// ---- READ DATA, READ DELETED DATA -----------------------------------------------------

void FloppyController::CmdReadData() {
  switch (phase_) {
    // Eight parameter bytes: HDUS, C, H, R, N, EOT, GPL, DTL.
    case kPhaseCommand: BeginParameters(8); break;
    case kPhaseParameters:
      LoadParameters();
      Delay(kPhaseExecute, ReadSectorWait(n_));
      break;
    case kPhaseExecute: ReadSectorData(false); break;
    // The host has taken the sector's data. A nonzero status, such as a data error, ends the
    // command here; otherwise the next sector or the end-of-cylinder wait follows.
    case kPhaseReadDone:
      if (status_) {
        SendResult();
      } else if (NextSector()) {
        Delay(kPhaseExecute, ReadSectorWait(n_));
      } else {
        Delay(kPhaseEnd, kEndOfCylinderWait);
      }
      break;
    // Terminal count from the host stops the command at once with the status reached so far; any
    // pending wait is dropped.
    case kPhaseTerminalCount:
      CancelDelay();
      SendResult();
      break;
    case kPhaseEnd:
      // Reached only after the EOT sector is handled without a terminal count.
      status_ = kStatusEndOfCylinder;
      SendResult();
      break;
  }
}

void FloppyController::ReadSectorData(bool scan) {
  uint32_t ready = 0;
  uint32_t st = OnReadyDrive(
      [&](FloppyDriveUnit& u) { return u.ReadSector(Recording(), SectorID{c_, h_, r_, n_}, buffer_.get()); },
      &ready);
  // A missing disk is polled every kNoDiskRetry ticks rather than failing, so a disk put in later
  // is still read.
  if (ready == kStatusNoDisk) {
    Delay(kPhaseExecute, kNoDiskRetry);
    return;
  }
  // Units 2 and 3 end at once with their not-ready status.
  if (ready) {
    status_ = ready;
    SendResult();
    return;
  }
  // For READ DELETED DATA the control-mark bit is inverted: a deleted mark is what is expected,
  // and normal data is what gets reported.
  if ((command_ & kCommandMask) == kReadDeletedData) st ^= kSt2ControlMark;
  status_ = st;
  // A data error still hands its data over; anything else but a control
  // mark ends here.
  if ((st & ~kSt2ControlMark) && !(st & kSt2DataErrorInData)) {
    SendResult();
    return;
  }
  // With the skip flag, a sector whose mark does not match is not transferred. The command moves
  // to the end phase, which reports end of cylinder.
  if ((st & kSt2ControlMark) && (command_ & kFlagSkip)) {
    Delay(kPhaseEnd, 1000);
    return;
  }
  // A scan compares the sector with bytes from the host; a read hands the buffer over from offset
  // 0.
  if (scan)
    BeginScanData(TransferLength());
  else
    BeginReadData(TransferLength(), 0);
}

// ---- WRITE DATA, WRITE DELETED DATA, WRITE DATA without delays ------------------------

void FloppyController::CmdWriteData() {
  // The fast variant uses 10-tick waits and does not wait for a missing disk: it ends with the
  // no-disk status.
  const bool fast = (command_ & kCommandMask) == kWriteDataFast;
  const bool deleted = (command_ & kCommandMask) == kWriteDeletedData;
  switch (phase_) {
    case kPhaseCommand: BeginParameters(8); break;
    case kPhaseParameters:
      LoadParameters();
      Delay(kPhaseExecute, fast ? 10 : 200);
      break;
    case kPhaseExecute: {
      uint32_t ready = 0;
      // This step only checks that the sector exists before the host sends data. The sector is
      // written in kPhaseWriteDone.
      const uint32_t st = OnReadyDrive(
          [&](FloppyDriveUnit& u) { return u.FindSector(Recording(), SectorID{c_, h_, r_, n_}); }, &ready);
      if (ready == kStatusNoDisk && !fast) {
        Delay(kPhaseExecute, kNoDiskRetry);
        break;
      }
      if (st) {
        status_ = st;
        SendResult();
        break;
      }
      const int32_t length = TransferLength();
      // A short sector is written whole, padded with zeros.
      if (n_ == 0 && length < 128) std::memset(buffer_.get() + length, 0, size_t(128 - length));
      BeginWriteData(length);
      break;
    }
    case kPhaseWriteDone: {
      // Writes the sector under the bay's lock. Not-ready statuses pass through as the result.
      const uint32_t st = WriteSectorData(deleted);
      if (st) {
        status_ = st;
        SendResult();
      } else if (NextSector()) {
        Delay(kPhaseExecute, fast ? 10 : 500);
      } else {
        Delay(kPhaseEnd, fast ? 10 : kEndOfCylinderWait);
      }
      break;
    }
    case kPhaseTerminalCount:
      CancelDelay();
      // Cut short inside the transfer: the rest of the sector is zeros.
      if (phase_before_tc_ == kPhaseWriteDone && count_ > 0) {
        if (data_pos_ >= 0) std::memset(buffer_.get() + data_pos_, 0, size_t(count_));
        count_ = 0;
        msr_ &= ~kMsrExecution;
        status_ = WriteSectorData(deleted);
      }
      SendResult();
      break;
    case kPhaseEnd:
      status_ = kStatusEndOfCylinder;
      SendResult();
      break;
  }
}

uint32_t FloppyController::WriteSectorData(bool deleted) {
  return OnReadyDrive([&](FloppyDriveUnit& u) {
    return u.WriteSector(Recording(), SectorID{c_, h_, r_, n_}, buffer_.get(), deleted);
  });
}

// ---- SCAN EQUAL, SCAN LOW OR EQUAL, SCAN HIGH OR EQUAL ------------------------------------

bool FloppyController::IsScanStepTwo() const {
  const uint8_t c = command_ & kCommandMask;
  return (c == kScanEqual || c == kScanLowOrEqual || c == kScanHighOrEqual) && dtl_ == kScanStepTwo;
}

void FloppyController::CmdScan() {
  switch (phase_) {
    // Nine parameter bytes: the eight of a read, then STP in byte 8.
    case kPhaseCommand: BeginParameters(9); break;
    case kPhaseParameters:
      LoadParameters();
      dtl_ = buffer_[8] + kScanStepMark;
      Delay(kPhaseExecute, 200);
      break;
    case kPhaseExecute: ReadSectorData(true); break;
    case kPhaseScanDone:
      // A nonzero status from the comparison ends the scan; otherwise the next sector is compared
      // after 100 ticks.
      if (status_) {
        SendResult();
      } else if (NextSector()) {
        Delay(kPhaseExecute, 100);
      } else {
        Delay(kPhaseEnd, kEndOfCylinderWait);
      }
      break;
    case kPhaseTerminalCount:
      CancelDelay();
      SendResult();
      break;
    case kPhaseEnd:
      // Scanning to the end of the cylinder without a match reports the scan as not satisfied.
      status_ = kStatusScanNotSatisfied;
      SendResult();
      break;
  }
}

// ---- READ ID ------------------------------------------------------------------------------

void FloppyController::CmdReadId() {
  switch (phase_) {
    // The only parameter byte is HDUS.
    case kPhaseCommand: BeginParameters(1); break;
    case kPhaseParameters:
      hdus_ = hdus_st0_ = buffer_[0];
      status_ = 0;
      // Falls through, so the wait starts straight after the parameter byte.
      [[fallthrough]];
    case kPhaseExecute: {
      // Units 0 and 1 without a disk are polled again. Units 2 and 3 go straight to the end, where
      // OnReadyDrive reports them not ready.
      FloppyDriveUnit* u = (hdus_ & 3) < 2 ? Unit(hdus_ & 3) : nullptr;
      if ((hdus_ & 3) < 2 && !(u && u->HasDisk()))
        Delay(kPhaseExecute, kNoDiskRetry);
      else
        Delay(kPhaseEnd, 50);
      break;
    }
    case kPhaseEnd: {
      // On success, the CHRN found on the disk replaces the current one and is reported in the
      // result.
      status_ = OnReadyDrive([&](FloppyDriveUnit& u) {
        SectorID id;
        const uint32_t st = u.ReadID(Recording(), &id);
        if (!st) {
          c_ = id.c;
          h_ = id.h;
          r_ = id.r;
          n_ = id.n;
        }
        return st;
      });
      SendResult();
      break;
    }
  }
}

// ---- FORMAT A TRACK -------------------------------------------------------------------------

void FloppyController::CmdFormat() {
  switch (phase_) {
    // Five parameter bytes: HDUS, N, sector count, gap and filler.
    case kPhaseCommand: BeginParameters(5); break;
    case kPhaseParameters:
      hdus_ = hdus_st0_ = buffer_[0];
      format_n_ = buffer_[1];
      format_count_ = buffer_[2];
      format_gap_ = buffer_[3];
      format_filler_ = buffer_[4];
      status_ = 0;
      // With no sectors, no IDs are taken, and FormatTrack is called with a count of zero after
      // the wait.
      if (format_count_ == 0)
        Delay(kPhaseEnd, kNoDiskRetry);
      else
        BeginWriteData(format_count_ * 4);
      break;
    case kPhaseWriteDone:
    case kPhaseTerminalCount:
      tc_accepted_ = false;
      // Cut short or not, no more IDs are taken.
      msr_ &= uint8_t(~(kMsrRequest | kMsrExecution));
      // Only whole IDs count.
      format_count_ = uint8_t(std::max(data_pos_, 0) / 4);
      Delay(kPhaseEnd, 40000);
      break;
    case kPhaseEnd: {
      const uint32_t st = OnReadyDrive([&](FloppyDriveUnit& u) {
        FormatParams p{buffer_.get(), format_n_, format_count_, format_gap_, format_filler_};
        return u.FormatTrack(Recording(), &p);
      });
      // The result reports the N given to the format.
      n_ = format_n_;
      status_ = st;
      SendResult();
      break;
    }
  }
}

// ---- READ DIAGNOSTIC ------------------------------------------------------------------------

void FloppyController::CmdReadDiagnostic() {
  switch (phase_) {
    case kPhaseCommand:
      BeginParameters(8);
      // A raw_end_ of 0 makes the first sector read the whole track. raw_pos_ -1 starts the sector
      // search at the track's start.
      raw_end_ = 0;
      raw_pos_ = -1;
      break;
    case kPhaseParameters:
      LoadParameters();
      Delay(kPhaseExecute, 100);
      break;
    case kPhaseExecute: ReadTrackData(); break;
    case kPhaseReadDone:
      // A sector that wraps past the track's end is sent in more than one piece before the next
      // sector is taken.
      if (diag_left_ > 0) {
        NextRawPiece();
      } else if (NextSector()) {
        Delay(kPhaseExecute, 100);
      } else {
        Delay(kPhaseEnd, kEndOfCylinderWait);
      }
      break;
    case kPhaseTerminalCount:
      CancelDelay();
      SendResult();
      break;
    case kPhaseEnd:
      status_ = kStatusEndOfCylinder;
      SendResult();
      break;
  }
}

void FloppyController::ReadTrackData() {
  // The track is read from the drive once per command, and later sectors are found in the same
  // buffer.
  if (raw_end_ == 0) {
    uint32_t size = 0;
    const uint32_t st =
        OnReadyDrive([&](FloppyDriveUnit& u) { return u.ReadDiagnostic(Recording(), buffer_.get(), &size); });
    if (st) {
      status_ = st;
      SendResult();
      return;
    }
    raw_end_ = int32_t(size);
  }
  // Moves raw_pos_ to the sector's data in the raw track. Only an abnormal end stops the read.
  status_ = FloppyDriveUnit::FindRawSector(buffer_.get(), &raw_pos_, SectorID{c_, h_, r_, n_});
  if (status_ & kSt0AbnormalEnd) {
    SendResult();
    return;
  }
  diag_left_ = TransferLength();
  diag_done_ = 0;
  NextRawPiece();
}

void FloppyController::NextRawPiece() {
  // The read goes on round the track from its start.
  if (raw_pos_ < 0 || raw_pos_ >= raw_end_) raw_pos_ = 0;
  const int32_t n = std::min(diag_left_, raw_end_ - raw_pos_);
  BeginReadData(n, raw_pos_);
  raw_pos_ += n;
  diag_left_ -= n;
  diag_done_ += n;
}

// ---- SEEK, RECALIBRATE, SENSE INTERRUPT STATUS, SENSE DRIVE STATUS, SPECIFY ------------------

void FloppyController::CmdSeek() {
  const bool seek = (command_ & kCommandMask) == kSeek;
  switch (phase_) {
    // SEEK takes HDUS and the new cylinder; RECALIBRATE takes only HDUS and seeks cylinder 0.
    case kPhaseCommand: BeginParameters(seek ? 2 : 1); break;
    case kPhaseParameters:
      Seek(buffer_[0] & 3, seek ? buffer_[1] : 0);
      // There is no result phase: the seek's outcome is collected later with SENSE INTERRUPT
      // STATUS.
      Idle();
      break;
  }
}

void FloppyController::CmdSenseInterrupt() {
  // Reports the first unit with a seek status (ST0 and present cylinder) and clears that status.
  // The pending mark stays set while a later unit still has one, so the next sense reports it.
  if (seek_int_pending_) {
    seek_int_pending_ = false;
    for (int u = 0; u < kUnits; ++u) {
      DriveRecord& r = drives_[u];
      if (!r.seek_status) continue;
      buffer_[0] = uint8_t(r.seek_status);
      // The stored cylinder is shifted right by step_shift before it is reported.
      buffer_[1] = uint8_t(r.cylinder >> r.step_shift);
      r.seek_status = 0;
      for (int v = u + 1; v < kUnits; ++v)
        if (drives_[v].seek_status) seek_int_pending_ = true;
      BeginResult(2);
      return;
    }
  }
  // Nothing to report (also a pending mark whose status did not survive a
  // state record): answered like an invalid command, never left hanging.
  buffer_[0] = kInvalidCommand;
  BeginResult(1);
}

void FloppyController::CmdSenseDrive() {
  switch (phase_) {
    case kPhaseCommand: BeginParameters(1); break;
    case kPhaseParameters:
      // The parameter byte's unit bits select the drive; the single result byte is SenseDrive's
      // status.
      buffer_[0] = uint8_t(SenseDrive(buffer_[0] & 3));
      BeginResult(1);
      break;
  }
}

void FloppyController::CmdSpecify() {
  switch (phase_) {
    case kPhaseCommand: BeginParameters(2); break;
    // SPECIFY's two parameter bytes are taken and not used.
    case kPhaseParameters: Idle(); break;
  }
}

void FloppyController::CmdInvalid() {
  buffer_[0] = kInvalidCommand;
  BeginResult(1);
}

}  // namespace machine
