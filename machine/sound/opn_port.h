// The sound board's device: puts a Ym2608 on the main I/O bus. Decodes the
// chip's four ports, applies the older OPN's restrictions when configured for
// it, mirrors every written register for snapshots, drives the chip's timers
// from emulated time, forwards its interrupt to the interrupt controller, reads
// the joystick lines for SSG ports 0x0E/0x0F, and is a source of the mixer.
#pragma once

#include <atomic>
#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/lock.h"
#include "machine/framework/port_bus.h"
#include "machine/sound/sound_source.h"
#include "machine/sound/ym2608.h"

namespace machine {

struct ConfigRecord;

class OpnPort : public ChipDevice, public SoundSource {
 public:
  static constexpr uint32_t kClock = 7987200;
  static constexpr uint32_t kStatusVersion = 3;
  static constexpr uint32_t kOpnStatusSize = 518;
  static constexpr uint32_t kOpnaStatusSize = 518 + Ym2608::kAdpcmMemory;

  // Handler indexes of the IN and OUT tables.
  enum InHandler : uint8_t { kInStatus, kInStatusEx, kInData, kInDataEx };
  enum OutHandler : uint8_t { kOutReset, kOutAddress, kOutAddressEx, kOutData, kOutDataEx, kOutMask };

  // Connector tables of the two boards on the main bus.
  static const Connector kOpn1Connectors[];
  static const Connector kOpn2Connectors[];

  explicit OpnPort(DeviceID id);
  ~OpnPort() override;

  bool Init(PortAccess* bus, uint32_t interrupt_port, uint32_t pad_port, uint32_t mask_bit,
            EventScheduler* scheduler);

  // Written by the machine's configuration at reset.
  void SetPresent(bool present) { present_ = present; }
  void SetOpnaMode(bool opna) { opna_ = opna; }
  bool IsPresent() const { return present_; }
  bool IsOpnaMode() const { return opna_; }

  void SetMode(uint32_t mode);
  void SetVolume(const ConfigRecord& record);

  // SoundSource.
  bool Connect(SoundControl* control) override;
  bool SetRate(uint32_t rate) override;
  void Mix(int32_t* frames, int count) override;
  void HandOver() override;

  // ChipDevice.
  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override;
  bool SaveStatus(uint8_t* buffer) override;
  bool LoadStatus(const uint8_t* record) override;

  // Port operations (also reached through the handler tables).
  uint32_t ReadStatus();
  uint32_t ReadStatusEx();
  uint32_t ReadData();
  uint32_t ReadDataEx();
  void Reset();
  void WriteAddress(uint32_t value);
  void WriteAddressEx(uint32_t value);
  void WriteData(uint32_t value);
  void WriteDataEx(uint32_t value);
  void SetMask(uint32_t value);

  // Brings the chip up to the present emulated time; with `arm` the timer
  // event is re-armed. Also the timer event's callback.
  void Sync(bool arm);

  Ym2608& chip() { return chip_; }
  uint32_t mode() const { return mode_; }

 private:
  // The chip whose interrupt line ends in this device.
  class Chip : public Ym2608 {
   public:
    explicit Chip(OpnPort* port) : port_(port) {}

   protected:
    void Intr(bool line) override { port_->Intr(line); }

   private:
    OpnPort* port_;
  };

  void Intr(bool line);
  void SetLine(bool line);
  void DeliverParked();
  void ScheduleTimer();
  void ChipWrite(uint32_t address, uint32_t value);
  static void OnTimerEvent(void* instance, int32_t argument);

  Chip chip_;
  // Set under the emulation lock, read by the sound feeder too.
  std::atomic<bool> present_{false};
  std::atomic<bool> opna_{false};
  uint32_t mode_ = 1;

  PortAccess* bus_ = nullptr;
  uint32_t interrupt_port_ = 0x104;
  uint32_t pad_port_ = 0x10C;
  uint32_t mask_bit_ = 0x80;
  bool line_ = false;        // the chip's interrupt line is asserted
  bool not_masked_ = true;

  SoundControl* control_ = nullptr;
  uint32_t rate_ = 0;

  EventScheduler* scheduler_ = nullptr;
  int32_t last_sync_ = 0;

  uint8_t address_ = 0;      // first half
  uint8_t address_ex_ = 0;   // second half
  uint8_t data_ex_ = 0;      // second-half data latch
  uint8_t mirror_[0x200] = {};

  // The chip is shared with the sound feeder's thread, which may mix it while
  // the emulation thread writes it.
  CritSection chip_lock_;
  // A mix may run on the feeder's thread, which must not reach the bus: what
  // the chip raises while mixing is parked for the emulation side, which
  // passes it on before any later change of the line. Under the chip lock.
  bool mixing_ = false;
  bool parked_ = false;
  bool parked_raise_ = false;  // the line was asserted while parked
  bool parked_line_ = false;   // the last state parked
};

}  // namespace machine
