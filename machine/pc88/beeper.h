// The beeper on port 0x40: bit 5 gates a 2400 Hz tone, bit 7 drives the
// speaker directly. It renders into the sound mixer, placing each level
// change at the point within a frame where the guest made it.
#pragma once

#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/framework/lock.h"
#include "machine/sound/sound_source.h"

namespace machine {

class Beeper final : public ChipDevice, public SoundSource {
 public:
  static constexpr DeviceID kID = MakeDeviceID("BEEP");
  static constexpr uint32_t kStatusSize = 8;
  static const Connector kConnector[];

  static constexpr uint32_t kToneGate = 0x20;  // port 0x40 bit 5
  static constexpr uint32_t kLevel = 0x80;     // port 0x40 bit 7
  static constexpr uint32_t kDefaultMask = kToneGate | kLevel;

  Beeper() : ChipDevice(kID) {}
  ~Beeper() override;

  bool Init();
  // 0x20 keeps only the tone (the speaker bit is then ignored).
  void SetMask(uint32_t mask);
  void Out40(uint32_t value);  // port 0x40

  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  bool Connect(SoundControl* control) override;
  bool SetRate(uint32_t rate) override;
  void Mix(int32_t* frames, int count) override;

  uint32_t Value() const { return value_; }
  uint32_t Step() const { return step_; }

 private:
  // The sound feeder may mix while the guest writes the port.
  CritSection lock_;
  uint32_t value_ = 0;
  uint32_t mask_ = kDefaultMask;
  SoundControl* control_ = nullptr;
  // Where in the next block bits 5 and 7 changed, in 1/4000 of a frame.
  int tone_change_ = 0;
  int level_change_ = 0;
  uint32_t phase_ = 0;  // the tone is bit 16
  uint32_t step_ = 0;   // phase step per eighth of a frame
};

}  // namespace machine
