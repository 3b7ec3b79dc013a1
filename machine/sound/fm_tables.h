// Tables shared by every FM operator of every chip: output stage (amplitude
// and log-sine), LFO rows, detune, envelope rates and the SSG-type envelope
// steps. Built once, on first use, and never freed.
#pragma once

#include <cstdint>

namespace machine::fm {

inline constexpr int kAmplitudeEntries = 8192;  // index 2 x attenuation + sign
inline constexpr int kSineEntries = 1024;
inline constexpr int kLfoSteps = 256;
inline constexpr int kRates = 64;
inline constexpr int kNoShift = -1;  // attack does not move at this step

struct SsgEnvelopeStep {
  int8_t offset;     // x 512 levels
  int8_t direction;  // -1, 0, 1
};

struct Tables {
  int32_t amplitude[kAmplitudeEntries];
  int32_t sine[kSineEntries];
  int32_t pitch_lfo[8][kLfoSteps];      // by PMS
  int32_t amplitude_lfo[4][kLfoSteps];  // by AMS
  int32_t detune[8 * 32];               // DT x 32 + key code
  int32_t envelope_step[16];            // by rate >> 2
  uint8_t increment[kRates][8];
  int8_t attack_shift[kRates][8];
  SsgEnvelopeStep ssg_envelope[48];
};

const Tables& GetTables();

// Key code of a block/F-number word (block in bits 11-13).
inline int KeyCode(uint32_t word) {
  uint32_t n = (word >> 7) & 0x7F;
  static constexpr uint8_t kFraction[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};
  return int((n >> 4) * 4 + kFraction[n & 15]);
}

inline constexpr int kSustainLevel[16] = {0,  4,  8,  12, 16, 20, 24, 28,
                                          32, 36, 40, 44, 48, 52, 56, 124};
inline constexpr int kFeedbackShift[8] = {31, 7, 6, 5, 4, 3, 2, 1};

// A checksum over every table, to pin them across C libraries.
uint32_t TablesChecksum();

}  // namespace machine::fm
