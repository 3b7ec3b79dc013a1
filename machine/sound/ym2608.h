// The YM2608 (OPNA): the core of opn_core.h plus the rhythm part played from
// optional "2608_*.wav" files, the 256 KB ADPCM memory, the full register
// map and the mix. It knows nothing of ports or time: its port device
// writes its registers, advances its timers and asks it to mix.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/sound/opn_core.h"

namespace machine {

class Ym2608 : public OpnaCore {
 public:
  static constexpr int kInstruments = 6;  // BD, SD, TOP, HH, TOM, RIM

  Ym2608();
  ~Ym2608() override;

  bool Init(uint32_t clock, uint32_t rate);
  void SetRate(uint32_t clock, uint32_t rate);
  virtual void Reset();
  void SetReg(uint32_t address, uint32_t value);
  uint32_t GetReg(uint32_t address);
  uint32_t ReadStatusEx();
  uint32_t ReadStatus() const { return status_; }
  // Adds n stereo frames: FM, SSG, ADPCM, rhythm.
  void Mix(int32_t* frames, int count);

  void SetVolumeRhythmTotal(int volume);
  void SetVolumeRhythm(int instrument, int volume);
  bool RhythmLoaded() const { return rhythm_loaded_; }

  // The ADPCM memory (kAdpcmMemory bytes), null before Init.
  uint8_t* AdpcmMemory() { return adpcm_memory_; }

  // Checksum of the level table, the SSG noise bits and the FM tables.
  static uint32_t TablesChecksum();

 private:
  struct Instrument {
    std::unique_ptr<int16_t[]> samples;
    uint32_t size = 0;  // samples x 1024
    uint32_t position = 0;  // 1/1024 sample
    uint32_t step = 0;
    uint32_t file_rate = 0;
    uint32_t pan = 0;   // bit 1 left, bit 0 right
    int level = 0;      // 0-31 attenuation
    int volume = 0;     // setting, in 0.75 dB steps
  };

  bool LoadRhythmSamples();
  void FreeRhythm();
  void MixRhythm(int32_t* frames, int count);

  std::unique_ptr<uint8_t[]> memory_;
  Instrument rhythm_[kInstruments];
  bool rhythm_loaded_ = false;
  uint32_t rhythm_key_ = 0;
  int rhythm_total_level_ = 0;  // 0-63 attenuation
  int rhythm_total_volume_ = 0;
};

// One rhythm sample file parsed from its bytes: 16-bit mono PCM only.
struct RhythmSample {
  uint32_t rate = 0;
  uint32_t count = 0;  // samples
};

}  // namespace machine
