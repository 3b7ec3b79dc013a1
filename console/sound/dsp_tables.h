// Time and rate tables of the DSP voices, and the envelope constants.
#pragma once

#include <cstdint>

namespace console {

constexpr uint32_t kDspNever = 0xFFFFFFFFu;

// Milliseconds.
inline constexpr uint32_t DspAttackTimes[16] = {4100, 2600, 1500, 1000, 640, 380, 260, 160,
                                                96,   64,   40,   24,   16,  10,  6,   0};
inline constexpr uint32_t DspDecayTimes[8] = {1200, 740, 440, 290, 180, 110, 74, 37};
inline constexpr uint32_t DspSustainTimes[32] = {
    kDspNever, 38000, 28000, 24000, 19000, 14000, 12000, 9400, 7100, 5900, 4700,
    3500,      2900,  2400,  1800,  1500,  1200,  880,   740,  590,  440,  370,
    290,       220,   180,   150,   110,   92,    74,    55,   37,   28};
// GAIN's exponential decrease uses the same times as the sustain phase.
inline constexpr const uint32_t (&DspExpDecreaseTimes)[32] = DspSustainTimes;
inline constexpr uint32_t DspGainTimes[32] = {
    kDspNever, 4100, 3100, 2600, 2000, 1500, 1300, 1000, 770, 640, 510, 380, 320, 260, 190, 160,
    130,       96,   80,   64,   48,   40,   32,   24,   20,  16,  12,  10,  8,   6,   4,   2};
// Hz.
inline constexpr int DspNoiseRates[32] = {0,    16,   21,   25,   31,   42,    50,    63,
                                          83,   100,  125,  167,  200,  250,   333,   400,
                                          500,  667,  800,  1000, 1300, 1600,  2000,  2700,
                                          3200, 4000, 5300, 6400, 8000, 10700, 16000, 32000};

// Envelope reload value: 48000 frames a second x 4096.
constexpr int kEnvelopePeriod = 196608000;
constexpr int kReleaseStep = 130560000;
constexpr int kEnvFull = 0xFF00;
constexpr int kSustainFloor = 6528;

// 255/256 steps (x 1000) from full level to 1/8 and to 1/10; module-wide,
// computed by the first Dsp.
extern uint32_t decayBase;
extern uint32_t sustainBase;
void ComputeEnvelopeConstants();

// The noise generator's state: module-wide, seeded once, never reseeded.
extern uint32_t noiseSeed;

}  // namespace console
