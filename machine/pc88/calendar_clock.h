// The calendar clock (a uPD1990A with the uPD4990A's extended commands) on
// ports 0x10 and 0x40. Commands and data are shifted in and out one bit at a
// time; the time it keeps is the host's local time plus an offset that a
// time-set command changes.
#pragma once

#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/pc88/host_clock.h"

namespace machine {

class CalendarClock final : public ChipDevice {
 public:
  static constexpr DeviceID kID = MakeDeviceID("CALN");
  static constexpr uint32_t kStatusSize = 20;
  static const Connector kConnector[];

  // Shift register bytes, seconds first.
  enum Register { kSeconds, kMinutes, kHours, kDay, kMonthWeekday, kYear, kRegisters };

  explicit CalendarClock(HostClock* clock = &SystemHostClock());
  void SetHostClock(HostClock* clock) { clock_ = clock; }

  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  void Reset();
  void OutCommand(uint32_t value);  // port 0x10
  void OutStrobe(uint32_t value);   // port 0x40
  uint32_t InData() const;          // port 0x40

  // For inspection.
  int64_t Offset() const { return offset_; }
  uint8_t Reg(int i) const { return reg_[i]; }
  uint8_t ExtendedRegister() const { return ext_; }

 private:
  void ExecuteCommand();
  void ShiftBit();
  void LatchTime();
  void SetTime();

  HostClock* clock_;
  int64_t offset_ = 0;      // emulated time = host time + offset, in seconds
  bool data_out_ = false;
  bool hold_ = false;
  uint8_t data_in_ = 0;
  uint8_t last_strobe_ = 0;  // last port 0x40 value
  uint8_t command_ = 0x80;   // bit 7: an extended command
  uint8_t ext_ = 0;          // 4-bit extended command register
  uint8_t command_bits_ = 0; // port 0x10 bits 0-2
  uint8_t reg_[kRegisters] = {};
};

}  // namespace machine
