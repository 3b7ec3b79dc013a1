#include "machine/pc88/calendar_clock.h"

#include "machine/pc88/signal_ports.h"

namespace machine {

namespace {

constexpr uint8_t kVersion = 1;

// Port 0x10.
constexpr uint32_t kCommandMask = 0x07;
constexpr uint32_t kDataInBit = 0x08;
// Port 0x40.
constexpr uint8_t kStrobeBit = 0x02;
constexpr uint8_t kShiftClockBit = 0x04;
constexpr uint32_t kDataOutBit = 0x10;

// Commands (the low four bits of the current command).
constexpr uint8_t kCmdHold = 0;
constexpr uint8_t kCmdShift = 1;
constexpr uint8_t kCmdTimeSet = 2;
constexpr uint8_t kCmdTimeRead = 3;
constexpr uint8_t kCmdExtended = 7;   // the command comes from the extended register
constexpr uint8_t kExtendedFlag = 0x80;
constexpr uint8_t kCommandCode = 0x0F;  // the 4-bit command of a current command

enum Handler : uint8_t { kOutReset, kOutCommand, kOutStrobe };
enum InHandler : uint8_t { kInData };

uint8_t ToBcd(int v) { return uint8_t((v / 10 % 10) << 4 | v % 10); }
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

CalendarClock* Self(ChipDevice* d) { return static_cast<CalendarClock*>(d); }

void OutReset(ChipDevice* d, uint32_t, uint32_t) { Self(d)->Reset(); }
void OutCommand(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->OutCommand(v); }
void OutStrobe(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->OutStrobe(v); }
uint32_t InData(ChipDevice* d, uint32_t) { return Self(d)->InData(); }

constexpr PortOutHandler kOut[] = {&OutReset, &OutCommand, &OutStrobe};
constexpr PortInHandler kIn[] = {&InData};
constexpr DeviceDesc kDesc = {kIn, kOut};

}  // namespace

const Connector CalendarClock::kConnector[] = {
    {kPortReset, kConnectOut, kOutReset},
    {0x10, kConnectOut, kOutCommand},
    {0x40, kConnectOut, kOutStrobe},
    {0x40, kConnectIn, kInData},
    {0, 0, 0},
};

CalendarClock::CalendarClock(HostClock* clock) : ChipDevice(kID), clock_(clock) { Reset(); }

const DeviceDesc* CalendarClock::GetDesc() const { return &kDesc; }

void CalendarClock::Reset() {
  data_out_ = false;
  data_in_ = 0;
  last_strobe_ = 0;
  command_ = kExtendedFlag;
  ext_ = 0;
  for (uint8_t& r : reg_) r = 0;
}

// port 0x10
void CalendarClock::OutCommand(uint32_t value) {
  command_bits_ = uint8_t(value & kCommandMask);
  data_in_ = (value & kDataInBit) ? 1 : 0;
}

// port 0x40: the strobe and the shift clock act on their rising edges.
void CalendarClock::OutStrobe(uint32_t value) {
  uint8_t rising = uint8_t(value & ~last_strobe_);
  last_strobe_ = uint8_t(value);
  if (rising & kStrobeBit) ExecuteCommand();
  if (rising & kShiftClockBit) ShiftBit();
}

// port 0x40
uint32_t CalendarClock::InData() const {
  if (!data_out_) return 0xFF & ~kDataOutBit;
  return (reg_[kSeconds] & 1) ? 0xFF : (0xFF & ~kDataOutBit);
}

void CalendarClock::ExecuteCommand() {
  command_ = command_bits_ == kCmdExtended ? uint8_t(ext_ | kExtendedFlag) : command_bits_;
  switch (command_ & kCommandCode) {
    case kCmdHold:
      hold_ = true;
      data_out_ = false;
      break;
    case kCmdShift:
      hold_ = false;
      data_out_ = true;
      break;
    case kCmdTimeSet:
      SetTime();
      hold_ = true;
      data_out_ = true;
      break;
    case kCmdTimeRead:
      LatchTime();
      hold_ = true;
      data_out_ = false;
      break;
    default:
      break;
  }
}

void CalendarClock::ShiftBit() {
  bool extended = command_ & kExtendedFlag;
  if (hold_) {
    if (extended) ext_ = uint8_t(ext_ >> 1 | data_in_ << 3);
    return;
  }
  // The register moves towards the seconds byte; bit 0 of the seconds is
  // the one the guest has just read.
  int top = extended ? kYear : kMonthWeekday;
  for (int i = 0; i < top; ++i) reg_[i] = uint8_t(reg_[i] >> 1 | (reg_[i + 1] & 1) << 7);
  if (extended) {
    reg_[kYear] = uint8_t(reg_[kYear] >> 1 | (ext_ & 1) << 7);
    ext_ = uint8_t(ext_ >> 1 | data_in_ << 3);
  } else {
    reg_[kMonthWeekday] = uint8_t(reg_[kMonthWeekday] >> 1 | data_in_ << 7);
  }
}

void CalendarClock::LatchTime() {
  LocalTime t;
  if (!clock_->ToLocal(clock_->Now() + offset_, &t)) return;
  reg_[kSeconds] = ToBcd(t.second);
  reg_[kMinutes] = ToBcd(t.minute);
  reg_[kHours] = ToBcd(t.hour);
  reg_[kDay] = ToBcd(t.day);
  reg_[kMonthWeekday] = uint8_t(t.month << 4 | t.weekday);
  reg_[kYear] = ToBcd(t.year % 100);
}

void CalendarClock::SetTime() {
  int64_t now = clock_->Now();
  LocalTime t = {};
  if (command_ & kExtendedFlag) {
    t.year = FromBcd(reg_[kYear]);
    t.year += t.year < 70 ? 2000 : 1900;
  } else {
    LocalTime host;
    if (!clock_->ToLocal(now, &host)) return;
    t.year = host.year;
  }
  t.month = reg_[kMonthWeekday] >> 4;
  t.day = FromBcd(reg_[kDay]);
  t.hour = FromBcd(reg_[kHours]);
  t.minute = FromBcd(reg_[kMinutes]);
  t.second = FromBcd(reg_[kSeconds]);
  int64_t set;
  if (clock_->FromLocal(t, &set)) offset_ = set - now;
}

// Record: 0 version; 1 data output; 2 hold; 3 data input; 4 last port 0x40
// value; 5 command; 6 extended register; 7 command bits; 8-13 the shift
// register; 14-15 zero; 16-19 the emulated time in seconds since 1970.
// The time is read unsigned, which holds every date the clock can be set
// to (1970-2069) and runs out only in 2106.
bool CalendarClock::SaveStatus(uint8_t* b) {
  b[0] = kVersion;
  b[1] = data_out_;
  b[2] = hold_;
  b[3] = data_in_;
  b[4] = last_strobe_;
  b[5] = command_;
  b[6] = ext_;
  b[7] = command_bits_;
  for (int i = 0; i < kRegisters; ++i) b[8 + i] = reg_[i];
  b[14] = b[15] = 0;
  int64_t t = clock_->Now() + offset_;
  WriteLE32(b + 16, uint32_t(t < 0 ? 0 : t > 0xFFFFFFFF ? 0xFFFFFFFF : t));
  return true;
}

bool CalendarClock::LoadStatus(const uint8_t* b) {
  if (b[0] != kVersion) return false;
  data_out_ = b[1] != 0;
  hold_ = b[2] != 0;
  data_in_ = b[3] & 1;
  last_strobe_ = b[4];
  command_ = b[5];
  ext_ = b[6] & kCommandCode;
  command_bits_ = b[7] & kCommandMask;
  for (int i = 0; i < kRegisters; ++i) reg_[i] = b[8 + i];
  offset_ = int64_t(ReadLE32(b + 16)) - clock_->Now();
  return true;
}

}  // namespace machine
