// uPD3301 commands, row timing, DMA row fetch and the state record.
// The pattern tables and the cell drawing are in crt_text_layer.cpp.
#include "machine/pc88/crt_controller.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "machine/framework/config_record.h"
#include "machine/framework/error_state.h"
#include "machine/pc88/dma_controller.h"
#include "machine/pc88/signal_ports.h"
#include "machine/stream/file_stream.h"

namespace machine {

namespace {

// These are indices into the handler arrays GetDesc builds, in the same order: OnReset, Out50,
// WritePcg.
enum : uint8_t { kOutReset, kOutCommand, kOutPcg };
enum : uint8_t { kInStatus };

constexpr uint32_t kPortCrtParameter = 0x50;
// At reset, bit 1 of this port chooses 15 kHz timing.
constexpr uint32_t kPortSystemStatus = 0x40;
constexpr uint8_t kSystem15kHz = 0x02;  // IN 0x40 bit 1

constexpr int kFontBytes = 2048;
// These are the 8-byte rows of characters 128 to 255, seeded from the second kilobyte of the
// character ROM.
constexpr int kPcgBytes = 1024;
// row_data_ holds two of these, and fill_buffer_ picks the half that rows are fetched into.
constexpr int kRowDataBytes = CrtController::kMaxRows * CrtController::kMaxRowBytes;

// Reset parameter 5 bits 7-5 -> mode bits 1, 2, 4, 5 and 8.
constexpr uint32_t kAttrModeBits = 0x136;
// The table is indexed by bits 7-5 of reset parameter 5. Entries 3, 6 and 7 clear all five mode
// bits.
constexpr uint32_t kCrtAttrModeTable[8] = {0x124, 0x100, 0x126, 0, 0x114, 0x110, 0, 0};

// Uses of the special code 0x60 in a row's last pair.
constexpr uint8_t kSpecialCode = 0x60;
constexpr uint8_t kSpecialEndOfScreen = 0x01;
// In the byte after the code, bit 0 ends the screen and bit 1 blanks the rest of the frame.
constexpr uint8_t kSpecialStop = 0x02;

// Row time in ticks for 1024 lines.
constexpr int32_t kRowTime15k = 6408;
constexpr int32_t kRowTime24k = 4124;

// Commands (command byte >> 5).
enum : uint8_t {
  kCmdReset = 0,
  kCmdStartDisplay = 1,
  kCmdInterruptMask = 2,
  kCmdReadLightPen = 3,
  kCmdLoadCursor = 4,
  kCmdResetInterrupt = 5,
  kCmdResetCounters = 6,
};

}  // namespace

// Commands and parameters share one handler, both ports read status, and the three PCG ports share
// WritePcg.
const Connector CrtController::kConnectors[] = {
    {kPortReset, kConnectOut, kOutReset},
    {0x50, kConnectOut, kOutCommand},
    {0x51, kConnectOut, kOutCommand},
    {0x50, kConnectIn, kInStatus},
    {0x51, kConnectIn, kInStatus},
    {0x00, kConnectOut, kOutPcg},
    {0x01, kConnectOut, kOutPcg},
    {0x02, kConnectOut, kOutPcg},
    {0, 0, 0},
};

CrtController::CrtController() : ChipDevice(kID) {}
// A pending event would otherwise call OnEvent on a freed object.
CrtController::~CrtController() { CancelEvent(); }

const DeviceDesc* CrtController::GetDesc() const {
  static const PortInHandler in[] = {&CrtController::InStatus};
  static const PortOutHandler out[] = {&CrtController::OnReset, &CrtController::Out50,
                                       &CrtController::WritePcg};
  static const DeviceDesc desc = {in, out};
  return &desc;
}

bool CrtController::Init(PortAccess* bus, EventScheduler* scheduler, DmaTransfer* dma, DrawTarget* draw) {
  bus_ = bus;
  scheduler_ = scheduler;
  dma_ = dma;
  draw_ = draw;
  font_.reset(new (std::nothrow) uint8_t[kFontBytes]);
  pcg_.reset(new (std::nothrow) uint8_t[kPcgBytes]);
  patterns_.reset(new (std::nothrow) uint8_t[2 * 256 * 8 * 8]);
  wide_.reset(new (std::nothrow) uint8_t[2 * 256 * 8 * 16]);
  row_data_.reset(new (std::nothrow) uint8_t[2 * kRowDataBytes]);
  attr_cache_.reset(new (std::nothrow) uint8_t[kMaxRows * kCells]);
  if (!font_ || !pcg_ || !patterns_ || !wide_ || !row_data_ || !attr_cache_) {
    ErrorState::Set(ErrorState::kOutOfMemory);
    return false;
  }
  std::memset(row_data_.get(), 0, 2 * kRowDataBytes);
  FillAttributeCache(2);

  // The character ROM must be whole: a short one would leave characters
  // that were never defined.
  FileStream file;
  int got = 0;
  if (file.Open("*TROM", kOpenReadOnly)) {
    // Read may return less than asked, so this loops until the ROM is whole or the stream gives
    // nothing.
    while (got < kFontBytes) {
      int n = file.Read(font_.get() + got, kFontBytes - got);
      if (n <= 0) break;
      got += n;
    }
  }
  if (got != kFontBytes) {
    ErrorState::Set(ErrorState::kGeneral);
    return false;
  }
  std::memcpy(pcg_.get(), font_.get() + 0x400, kPcgBytes);
  BuildFontPatterns();
  BuildSemigraphicPatterns();
  SetTextLayerMasks(true);
  pcg_enabled_ = true;
  return true;
}

void CrtController::ApplyConfig(const ConfigRecord& config) { SetPcgEnabled(config.Flags & kFlagCrtcOption); }

// ---- Ports

void CrtController::OnReset(ChipDevice* d, uint32_t, uint32_t) {
  auto* self = static_cast<CrtController*>(d);
  // The 15 kHz flag is read before ResetDisplay, which takes its row time from it. Without a bus,
  // 24 kHz timing is used.
  self->k15_ = self->bus_ && (self->bus_->In(kPortSystemStatus) & kSystem15kHz);
  // A reset also undoes any PCG writes.
  std::memcpy(self->pcg_.get(), self->font_.get() + 0x400, kPcgBytes);
  self->BuildFontPatterns();
  self->ResetDisplay();
}

void CrtController::Out50(ChipDevice* d, uint32_t port, uint32_t data) {
  // port 0x51 command, port 0x50 parameter
  static_cast<CrtController*>(d)->Command(port & 1, uint8_t(data));
}

// Both ports read the status byte: programs poll port 0x51, and a read
// must not feed a parameter into the command in progress.
uint32_t CrtController::InStatus(ChipDevice* d, uint32_t) { return static_cast<CrtController*>(d)->status_; }

void CrtController::WritePcg(ChipDevice* d, uint32_t port, uint32_t data) {
  auto* self = static_cast<CrtController*>(d);
  switch (port & 3) {
    case 0:  // port 0x00: data
      self->pcg_data_ = uint8_t(data);
      break;
    case 1:  // port 0x01: address low
      self->pcg_address_ = uint16_t((self->pcg_address_ & 0xFF00) | (data & 0xFF));
      break;
    case 2:  // port 0x02: address high
      self->pcg_address_ = uint16_t((self->pcg_address_ & 0x00FF) | (data & 0xFF) << 8);
      break;
  }
  // While address bit 12 is set, every write to any of the three ports stores a byte. Bit 13 takes
  // that byte from the ROM instead of the data port. For example, address 0x1008 stores row 0 of
  // character 129.
  constexpr uint16_t kPcgWrite = 0x1000, kPcgFromFont = 0x2000;
  uint16_t a = self->pcg_address_;
  if (!(a & kPcgWrite)) return;
  uint32_t offset = a & 0x3FF;
  self->pcg_[offset] = (a & kPcgFromFont) ? self->font_[0x400 | offset] : self->pcg_data_;
  // With the PCG off, only the stored byte changes; the patterns in use change when SetPcgEnabled
  // turns it on.
  if (self->pcg_enabled_) {
    self->ExpandRow(int(128 + offset / 8), int(offset & 7), self->pcg_[offset]);
    self->mode_ |= kModePatternsChanged;
  }
}

void CrtController::SetPcgEnabled(bool on) {
  pcg_enabled_ = on;
  // Before Init there are no patterns to rebuild.
  if (!font_) return;
  if (on) {
    // Every stored row is expanded again, so writes made while the PCG was off take effect.
    for (int i = 0; i < kPcgBytes; ++i) ExpandRow(128 + i / 8, i & 7, pcg_[i]);
  } else {
    BuildFontPatterns();
  }
  mode_ |= kModePatternsChanged;
}

void CrtController::SetWideCharacters(bool on) {
  wide_chars_ = on;
  FillAttributeCache(2);
}

void CrtController::SetTextLayerMasks(bool colour) {
  colour_layout_ = colour;
  keep_mask_ = colour ? 0xF0 : 0xE0;
  reverse_bit_ = colour ? 0x08 : 0x10;
  mode_ |= kModePatternsChanged;
}

// ---- Commands

void CrtController::ResetDisplay() {
  cursor_mode_ = -1;
  status_ = 0;
  width_ = kWidth;
  height_ = kHeight;
  rows_ = 25;
  // These match the formula in reset parameter 3: 6408 × 8 / 1024 = 50 at 15 kHz, and 4124 × 16 /
  // 1024 = 64 at 24 kHz.
  row_time_ = k15_ ? 50 : 64;
  retrace_rows_ = k15_ ? 7 : 3;
  mode_ = kModeGeometry | kModeClearText;
  // Any pending row or retrace event is dropped, and a new frame starts at once.
  CancelEvent();
  StartFrame();
}

void CrtController::Command(bool is_command, uint8_t value) {
  // A command byte restarts the count and is itself handled as parameter 0. So case 0 runs for the
  // reset command byte, and reset_bytes_[0] holds it.
  if (is_command) {
    param_count_ = 0;
    command_ = value >> 5;
  }
  switch (command_) {
    case kCmdReset:
      if (param_count_ < 6) {
        reset_bytes_[param_count_] = value;
        reset_count_ = param_count_ + 1;
      }
      switch (param_count_) {
        case 0:
          attribute_ = 0xE0;
          display_started_ = false;
          status_ = 0;
          mode_ |= kModeClearText;
          break;
        case 1:
          // For example, 0x4E gives 80 characters.
          chars_ = (value & 0x7F) + 2;
          break;
        case 2:
          rows_ = (value & 0x3F) + 1;
          // Bits 7-6 choose a blink period of 32, 64, 96 or 128 frames.
          blink_period_ = ((value >> 6) + 1) * 32;
          break;
        case 3:
          cursor_form_ = (value >> 5) & 3;
          lines_per_row_ = (value & 0x1F) + 1;
          // The 1024-line figure is scaled: 8 lines at 15 kHz give 6408 × 8 / 1024 = 50 ticks.
          // This runs before the 15 kHz doubling of lines_per_row_.
          row_time_ = (k15_ ? kRowTime15k : kRowTime24k) * lines_per_row_ / 1024;
          mode_ = (value & 0x80) ? mode_ | kModeSkipOddRows : mode_ & ~kModeSkipOddRows;
          if (k15_) lines_per_row_ *= 2;
          pattern_height_ = std::min(lines_per_row_, 16);
          break;
        case 4:
          retrace_rows_ = ((value >> 5) & 7) + 1;
          break;
        case 5:
          mode_ = (mode_ & ~kAttrModeBits) | kCrtAttrModeTable[value >> 5];
          pairs_ = (mode_ & kModeAttributes) ? (value & 0x1F) + 1 : 0;
          // Rows of more than 120 bytes clear kModeEnabled, and start display then leaves the
          // display off.
          if (chars_ + pairs_ > 120) mode_ &= ~kModeEnabled;
          width_ = kWidth;
          height_ = std::min(rows_ * lines_per_row_, kHeight);
          mode_ |= kModeGeometry;
          break;
      }
      break;
    case kCmdStartDisplay:
      // Only the command byte acts; parameters to it are ignored.
      if (param_count_ != 0) break;
      start_byte_ = value;
      display_started_ = true;
      // Each fetched row is the characters followed by two bytes per attribute pair.
      bytes_per_row_ = chars_ + 2 * pairs_;
      mode_ = (mode_ & ~kModeReverse) | (value & kModeReverse);
      if (mode_ & kModeEnabled) {
        // A display that is already running keeps its timing. Otherwise the first frame follows a
        // retrace of retrace_rows_ row times.
        if (!(status_ & kStatusDisplay)) {
          status_ |= kStatusDisplay;
          CancelEvent();
          phase_ = kPhaseRetrace;
          Schedule(retrace_rows_ * row_time_, kEventStartFrame);
        }
      } else {
        status_ &= ~kStatusDisplay;
      }
      break;
    case kCmdInterruptMask:
      if (!(value & 1)) {
        status_ = 0;
        mode_ |= kModeClearText;
      }
      break;
    case kCmdReadLightPen:
      status_ &= ~kStatusLightPen;
      break;
    case kCmdLoadCursor:
      // Bit 0 of the command shows the cursor in the form from reset parameter 3, and -1 hides it.
      // Parameters 1 and 2 are the cursor's column and row.
      if (param_count_ == 0)
        cursor_mode_ = (value & 1) ? cursor_form_ : -1;
      else if (param_count_ == 1)
        cursor_x_ = value;
      else if (param_count_ == 2)
        cursor_y_ = value;
      break;
    case kCmdResetCounters:
      status_ = 0;
      mode_ |= kModeClearText;
      break;
    default:  // reset interrupt, and command 7: nothing
      break;
  }
  // The count saturates, so a long run of parameters never wraps back to case 0.
  if (param_count_ < 255) ++param_count_;
}

// ---- Row timing

void CrtController::OnEvent(void* instance, int32_t kind) {
  auto* self = static_cast<CrtController*>(instance);
  self->event_ = nullptr;  // a one-shot record is free once it fires
  switch (kind) {
    case kEventNextRow:
      self->NextRow();
      break;
    case kEventSkipEnd:
      self->BeginRetrace();
      break;
    case kEventStartFrame:
      self->StartFrame();
      break;
  }
}

void CrtController::Schedule(int32_t ticks, EventKind kind) {
  // Only one event is pending at a time; scheduling replaces it.
  CancelEvent();
  if (scheduler_) event_ = scheduler_->AddEvent(ticks, this, &CrtController::OnEvent, kind, false);
}

void CrtController::CancelEvent() {
  if (scheduler_ && event_) scheduler_->DelEvent(event_);
  event_ = nullptr;
}

void CrtController::StartFrame() {
  row_ = 0;
  mode_ &= ~kModeDmaStopped;
  // VRTC goes low as the rows begin and high again in BeginRetrace.
  if (bus_) bus_->Out(kPortVrtc, 0);
  if (++frame_count_ >= blink_period_) frame_count_ = 0;
  NextRow();
}

void CrtController::BeginRetrace() {
  if (bus_) bus_->Out(kPortVrtc, 1);
  phase_ = kPhaseRetrace;
  Schedule(retrace_rows_ * row_time_, kEventStartFrame);
}

// The last row, like skipped ones, takes its row time: programs time retraces a frame period apart.
void CrtController::NextRow() {
  int skip = FetchRow();
  // phase_ stores skip + 2, one more than the row times waited, so LoadStatus can resume. For
  // example, with 25 rows and end of screen on row 10, skip is 14, phase is 16, and 15 row times
  // pass before retrace.
  if (skip > 0 || row_ + 1 >= rows_) {
    phase_ = uint8_t(std::min(skip + 2, 254));
    Schedule((skip + 1) * row_time_, kEventSkipEnd);
    return;
  }
  ++row_;
  phase_ = kPhaseNextRow;
  Schedule(row_time_, kEventNextRow);
}

int CrtController::FetchRow() {
  // Skipped odd rows are not fetched, and their buffer bytes stay as they were.
  if ((mode_ & kModeSkipOddRows) && (row_ & 1)) return 0;
  // Rows past kMaxRows are timed but not stored.
  if (row_ >= kMaxRows) return 0;
  const int n = bytes_per_row_;
  uint8_t* row = row_data_.get() + fill_buffer_ * kRowDataBytes + row_ * n;
  if (!(status_ & kStatusDisplay)) {
    std::memset(row, 0, size_t(n));
    return 0;
  }
  // A missing DMA controller counts as an underrun.
  int got = dma_ ? dma_->RequestRead(DmaController::kCrtChannel, row, n) : 0;
  if (got < n) {  // underrun: the display stops until started again
    mode_ = (mode_ & ~kModeEnabled) | kModeClearText;
    status_ = uint8_t((status_ & ~kStatusDisplay) | kStatusUnderrun);
    std::memset(row, 0, size_t(n));
    return 0;
  }
  // After a stop code, each row is still read from DMA but shown blank until the next frame.
  if (mode_ & kModeDmaStopped) {
    std::memset(row, 0, size_t(n));
    return 0;
  }
  // The code sits in the first byte of the row's last pair, with bit 7 ignored.
  if ((mode_ & kModeSpecialCode) && n >= 2 && (row[n - 2] & 0x7F) == kSpecialCode) {
    uint8_t code = row[n - 1];
    if (code & kSpecialEndOfScreen) {
      // rest is the rows left after this one. The blanked span ends at kMaxRows, the last row the
      // buffer holds.
      int rest = rows_ - row_ - 1;
      if (rest > 0) {
        int end = std::min(rows_, kMaxRows);
        std::memset(row + n, 0, size_t((end - row_ - 1) * n));
        return rest;
      }
    }
    // This is also reached when the end-of-screen code falls on the last row.
    if (code & kSpecialStop) mode_ |= kModeDmaStopped;
  }
  return 0;
}

// ---- State record

bool CrtController::SaveStatus(uint8_t* b) {
  // The record is zeroed first, so bytes not set below are always 0.
  std::memset(b, 0, kStatusSize);
  b[0] = kStatusVersion;
  b[1] = command_;
  b[2] = uint8_t(std::min(param_count_, 255));
  b[3] = uint8_t(reset_count_);
  b[4] = display_started_ ? 1 : 0;
  std::memcpy(b + 5, reset_bytes_, 6);
  b[11] = start_byte_;
  b[12] = uint8_t(cursor_x_);
  b[13] = uint8_t(cursor_y_);
  // A hidden cursor (-1) is stored as 0xFF.
  b[14] = uint8_t(int8_t(cursor_mode_));
  // Only the low eight mode bits are stored; the rest are rebuilt by replaying the reset bytes.
  b[15] = uint8_t(mode_);
  b[16] = status_;
  b[17] = uint8_t(row_);
  b[18] = attribute_;
  b[19] = phase_;
  b[20] = colour_layout_ ? 1 : 0;
  return true;
}

bool CrtController::LoadStatus(const uint8_t* b) {
  if (b[0] != 1 && b[0] != kStatusVersion) return false;
  int stored = std::min<int>(b[3], 6);
  // The stored reset bytes go through Command again, the first as the command byte. This rebuilds
  // geometry, row time and the upper mode bits instead of storing them, and the start-display byte
  // follows if the display was started.
  for (int i = 0; i < stored; ++i) Command(i == 0, b[5 + i]);
  if (b[4]) Command(true, b[11]);
  display_started_ = b[4] != 0;
  // The replay left the command and count of its last byte; the saved values replace them.
  command_ = b[1] & 7;
  param_count_ = b[2];
  reset_count_ = stored;
  cursor_x_ = b[12];
  cursor_y_ = b[13];
  cursor_mode_ = int8_t(b[14]) < 0 ? -1 : (b[14] & 3);
  mode_ = (mode_ & ~0xFFu) | b[15];
  status_ = uint8_t(b[16] | 0x40);
  // A row beyond the rebuilt geometry restarts at 0.
  row_ = b[17] < rows_ ? b[17] : 0;
  attribute_ = b[18];
  SetTextLayerMasks(b[20] != 0);
  // This drops any event the replayed start-display scheduled, so only the saved phase sets the
  // timing.
  CancelEvent();
  uint8_t phase = b[19];
  // Version-1 records always resume in retrace.
  if (b[0] == 1) phase = kPhaseRetrace;
  phase_ = phase;
  if (phase == kPhaseNextRow) {
    Schedule(row_time_, kEventNextRow);
  } else if (phase == kPhaseRetrace) {
    // Saved in retrace: the display restarts with the next frame.
    Schedule(retrace_rows_ * row_time_, kEventStartFrame);
  } else if (phase != kPhaseStopped) {
    // Any other phase except stopped is a skip wait from NextRow, resumed in full as phase - 1 row
    // times before retrace.
    Schedule((phase - 1) * row_time_, kEventSkipEnd);
  }
  return true;
}

}  // namespace machine
