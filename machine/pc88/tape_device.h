// The cassette recorder: port 0x30 bit 3 runs the motor, IN 0x40 bit 2 shows
// the carrier, and the bytes of a T88 image reach the serial port SIO through
// pseudo-port 0x10E at the tape's speed. Once SIO's byte has been read
// (pseudo-port 0x10F) the next follows a tick later. Without an image only
// the motor bit and the carrier are there.
#pragma once

#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/t88_image.h"

namespace machine {

class TapeDevice final : public ChipDevice {
 public:
  static constexpr DeviceID kID = MakeDeviceID("TAPE");
  static constexpr uint32_t kStatusSize = 12;
  static const Connector kConnector[];

  static constexpr uint32_t kMotorBit = 0x08;    // port 0x30
  static constexpr uint32_t kCarrierBit = 0x04;  // port 0x40
  // A stopped byte always needs at least this much tape once restarted.
  static constexpr int64_t kMinRemaining = 10;

  TapeDevice() : ChipDevice(kID) {}
  ~TapeDevice() override;

  // A null scheduler detaches the device from its machine.
  bool Init(EventScheduler* scheduler, PortAccess* bus, uint32_t data_port);

  bool Open(const char* name);
  void Close();
  bool Rewind(bool start);
  // Tape time units (1/4800 s) from the beginning.
  int64_t GetPosition() const;
  // False (and the tape at its end) when the position lies beyond the tape.
  bool SeekTo(int64_t position, uint32_t offset);

  void SetMotor(bool on);         // port 0x30 bit 3
  bool IsCarrier() const { return kind_ == kT88Mark; }
  uint32_t InCarrier() const;     // port 0x40
  void DataTaken();               // pseudo-port 0x10F

  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  T88Error LastError() const { return error_; }
  bool Motor() const { return motor_; }
  uint16_t Kind() const { return kind_; }

 private:
  static void OnEvent(void* instance, int32_t);
  void FeedByte();
  void Advance(bool start);
  void Schedule(int64_t interval);
  void SetInterval(int64_t interval);
  void CancelEvent();
  int32_t Now() const;
  int64_t TicksSince(int32_t start) const;
  uint32_t ByteUnits() const;
  void StopAtEnd();

  EventScheduler* scheduler_ = nullptr;
  ScheduledEvent* event_ = nullptr;
  PortAccess* bus_ = nullptr;
  uint32_t data_port_ = 0;
  T88Image image_;
  T88Error error_ = T88Error::kNone;

  size_t tag_ = 0;          // index of the tag being played
  uint16_t kind_ = 0;       // blank, data, space or mark; 0 without an image
  int64_t position_ = 0;    // time units at the start of the running interval
  int64_t interval_ = 0;    // time units of the running interval
  int64_t remaining_ = 0;   // time units of it still to go as of motor_start_
  int32_t motor_start_ = 0; // ticks
  bool motor_ = false;
  uint32_t offset_ = 0;     // next byte within the data tag
  uint32_t left_ = 0;       // bytes of the data tag still to come
};

}  // namespace machine
