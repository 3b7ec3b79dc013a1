// Builds the FM tables with the library-independent functions of
// sound_math, so every build produces the same integers.
#include "machine/sound/fm_tables.h"

#include "machine/sound/sound_math.h"

namespace machine::fm {

namespace {

using namespace soundmath;

// Fills one static Tables object with integer tables computed through the soundmath functions: the
// amplitude and log-sine output stage, pitch and amplitude LFO rows, signed detune, envelope steps
// and increments with their attack shifts, and the SSG envelope steps. Build runs the four
// builders in turn on a function-local static. GetTables runs Build once through its own static
// pointer, so every caller shares that object. TablesChecksum hashes each field through Fnv1a, in
// declaration order, so reordering the hashing changes the sum.
constexpr int8_t kDetune1[32] = {0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4,
                                 4, 6, 6, 6, 8, 8, 8, 10, 10, 12, 12, 14, 16, 16, 16, 16};
constexpr int8_t kDetune2[32] = {2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 8, 8, 8, 10,
                                 10, 12, 12, 14, 16, 16, 18, 20, 22, 24, 26, 28, 32, 32, 32, 32};
constexpr int8_t kDetune3[32] = {4, 4, 4, 4, 4, 6, 6, 6, 8, 8, 8, 10, 10, 12, 12, 14,
                                 16, 16, 18, 20, 22, 24, 26, 28, 32, 34, 38, 40, 44, 44, 44, 44};

constexpr int8_t kSsgPairs[48][2] = {
    {1, 1},  {1, 1},  {1, 1},  {0, 1},  {1, 1},  {1, 1},  {0, 1},  {2, 0},
    {2, 0},  {0, 1},  {2, 0},  {2, 0},  {1, -1}, {0, 1},  {1, -1}, {0, 1},
    {1, -1}, {0, 1},  {1, -1}, {0, 0},  {0, 0},  {0, 1},  {0, 0},  {0, 0},
    {2, -1}, {2, -1}, {2, -1}, {1, -1}, {2, -1}, {2, -1}, {1, -1}, {0, 0},
    {0, 0},  {1, -1}, {0, 0},  {0, 0},  {0, 1},  {1, -1}, {0, 1},  {1, -1},
    {0, 1},  {1, -1}, {0, 1},  {2, 0},  {2, 0},  {1, -1}, {2, 0},  {2, 0}};

void BuildOutputStage(Tables& t) {
  for (int i = 0; i <= 256; ++i) {
    // Rounds 2^(13 - i/256) to a multiple of 4 by adding 2 and clearing the low bits: i = 0 gives
    // 8192 and i = 256 gives 4096.
    int32_t c = (int32_t(Floor(Exp2(13.0 - i / 256.0))) + 2) & ~3;
    // Even index holds the positive value and odd index its negation, so bit 0 of an index is the
    // sign and the rest is twice the attenuation.
    t.amplitude[2 * i] = c;
    t.amplitude[2 * i + 1] = -c;
  }
  // Index 512 and 513 came from i = 256, so this loop starts at 514 and halves the entry 512
  // places back. Every further 256 attenuation steps halves the level again. Division truncates
  // toward zero, so each odd entry stays the exact negation of its even neighbour.
  for (int k = 514; k < kAmplitudeEntries; ++k) t.amplitude[k] = t.amplitude[k - 512] / 2;

  for (int i = 0; i < 512; ++i) {
    // Sampling at odd half-steps keeps the angle strictly between 0 and pi, so s is never zero and
    // Log2 stays finite.
    double s = Sin((2 * i + 1) * kPi / 1024);
    // Attenuation in 1/256 of a doubling, doubled to land on an even amplitude index. For i = 255,
    // s is about 0.999995 and -256*Log2(s) is about 0.0017, which rounds to 0, so v = 2.
    int32_t v = 2 * (int32_t(Floor(-256 * Log2(s) + 0.5)) + 1);
    t.sine[i] = v;
    t.sine[i + 512] = v + 1;  // the odd entry carries the sign
  }
}

void BuildLfo(Tables& t) {
  static const double kDepth[8] = {0,        1.0 / 360, 1.0 / 180, 1.0 / 120,
                                   1.0 / 90, 1.0 / 60,  1.0 / 30,  1.0 / 15};
  for (int p = 0; p < 8; ++p)
    for (int k = 0; k < kLfoSteps; ++k) {
      // Row p is a sine scaled by 0.6 times kDepth[p], in 1/65536 units. Row 0 is all zeros. For p
      // = 7 and k = 64, v = 0.04, giving 2621.
      double v = (0.6 * kDepth[p] * Sin(2 * kPi * k / kLfoSteps) + 1) - 1;
      t.pitch_lfo[p][k] = int32_t(Trunc(65536 * v));
    }
  static constexpr int kShift[4] = {31, 6, 4, 3};
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < kLfoSteps; ++k)
      t.amplitude_lfo[a][k] = int32_t((uint32_t(4 * k) >> kShift[a]) << 3);
}

void BuildDetune(Tables& t) {
  // The null row makes DT 0 all zeros. Rows 4-7 are the negations of rows 0-3.
  const int8_t* rows[4] = {nullptr, kDetune1, kDetune2, kDetune3};
  for (int dt = 0; dt < 4; ++dt)
    for (int k = 0; k < 32; ++k) {
      int v = rows[dt] ? rows[dt][k] : 0;
      t.detune[dt * 32 + k] = v;
      t.detune[(dt + 4) * 32 + k] = -v;
    }
}

void BuildEnvelope(Tables& t) {
  static constexpr int32_t kStep[16] = {1,   2,   4,    8,    16,   32,   64,   128,
                                        256, 512, 1024, 2047, 2047, 2047, 2047, 2047};
  for (int i = 0; i < 16; ++i) t.envelope_step[i] = kStep[i];

  static constexpr uint8_t kMid[4][8] = {{1, 0, 1, 0, 1, 0, 1, 0},
                                         {1, 1, 1, 0, 1, 0, 1, 0},
                                         {1, 1, 1, 0, 1, 1, 1, 0},
                                         {1, 1, 1, 1, 1, 1, 1, 0}};
  static constexpr uint8_t kHigh[4][8] = {{1, 1, 1, 1, 1, 1, 1, 1},
                                          {2, 1, 1, 1, 2, 1, 1, 1},
                                          {2, 1, 2, 1, 2, 1, 2, 1},
                                          {2, 2, 2, 1, 2, 2, 2, 1}};
  for (int r = 0; r < kRates; ++r)
    for (int i = 0; i < 8; ++i) {
      uint8_t v;
      // Rates below 48 select a pattern by r & 3. From 48 to 59 the kHigh pattern is shifted left
      // by (r - 48) / 4, so r = 52 gives 2 for every step and r = 59 reaches 8. From 60 upward
      // every step is 16.
      if (r < 2) v = 0;
      else if (r < 6) v = 1;
      else if (r < 8) v = (i == 3 || i == 7) ? 0 : 1;
      else if (r < 48) v = kMid[r & 3][i];
      else if (r < 60) v = uint8_t(kHigh[r & 3][i] << ((r - 48) / 4));
      else v = 16;
      t.increment[r][i] = v;
      int8_t shift = kNoShift;
      // Maps the powers of two 1 to 16 onto shifts 4 down to 0. A zero increment keeps kNoShift.
      switch (v) {
        case 1: shift = 4; break;
        case 2: shift = 3; break;
        case 4: shift = 2; break;
        case 8: shift = 1; break;
        case 16: shift = 0; break;
        default: break;
      }
      t.attack_shift[r][i] = shift;
    }

  for (int i = 0; i < 48; ++i) t.ssg_envelope[i] = {kSsgPairs[i][0], kSsgPairs[i][1]};
}

Tables* Build() {
  // Filled in place by the builders. Build runs only from GetTables' static initialisation, so the
  // object is written once.
  static Tables tables;
  BuildOutputStage(tables);
  BuildLfo(tables);
  BuildDetune(tables);
  BuildEnvelope(tables);
  return &tables;
}

}  // namespace

const Tables& GetTables() {
  // The function-local static runs Build exactly once, even with concurrent first calls.
  static const Tables* tables = Build();
  return *tables;
}

uint32_t TablesChecksum() {
  const Tables& t = GetTables();
  uint32_t h = kFnvBasis;
  // Field by field: no padding bytes enter the sum.
  h = Fnv1a(h, t.amplitude, sizeof t.amplitude);
  h = Fnv1a(h, t.sine, sizeof t.sine);
  h = Fnv1a(h, t.pitch_lfo, sizeof t.pitch_lfo);
  h = Fnv1a(h, t.amplitude_lfo, sizeof t.amplitude_lfo);
  h = Fnv1a(h, t.detune, sizeof t.detune);
  h = Fnv1a(h, t.envelope_step, sizeof t.envelope_step);
  h = Fnv1a(h, t.increment, sizeof t.increment);
  h = Fnv1a(h, t.attack_shift, sizeof t.attack_shift);
  // Each SsgEnvelopeStep is hashed as a whole object, one after another.
  for (const SsgEnvelopeStep& s : t.ssg_envelope) h = Fnv1a(h, &s, sizeof s);
  return h;
}

}  // namespace machine::fm
