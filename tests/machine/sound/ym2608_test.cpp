// The YM2608 core: key-on decoding, status and its mask, CSM, ADPCM-B in both
// memory layouts, rhythm from WAV files, and register writes of any value.
#include "machine/sound/ym2608.h"

#include <gtest/gtest.h>

#include <random>

#include "chip_helpers.h"
#include "sound_test_util.h"

namespace machine {
namespace {

using soundtest::Chip;

TEST(Ym2608, KeyOnOfChannelValueThreeDoesNothing) {
  Chip a, b;
  a.OneOperatorTone(1040, 4);
  a.W(0x28, 0x00);  // key off channel 1
  b.OneOperatorTone(1040, 4);
  b.W(0x28, 0x00);
  b.W(0x28, 0xF3);  // channel value 3: ignored
  b.W(0x28, 0xF7);
  EXPECT_EQ(a.Render(3000), b.Render(3000));
}

// A note held across a reset (or a snapshot load, which resets first) must
// not leave its operators keyed: the next key-on would be swallowed.
TEST(Ym2608, ANoteHeldAtResetSoundsAgainAtTheNextKeyOn) {
  Chip t;
  t.OneOperatorTone(1040, 4);
  t.Render(500);
  t.chip.Reset();
  t.OneOperatorTone(1040, 4);
  EXPECT_GT(soundtest::Rms(soundtest::Left(t.Render(2000))), 1000.0);
}

TEST(Ym2608, StatusMaskKeepsFlagsAndInterruptsOut) {
  struct Line : Ym2608 {
    void Intr(bool line) override { last = line; }
    bool last = false;
  } chip;
  chip.Init(7987200, 55467);
  chip.SetReg(0x29, 0x1F);
  chip.SetReg(0x24, 0xFF);  // timer A of one count
  chip.SetReg(0x25, 0x03);
  chip.SetReg(0x27, 0x05);
  chip.Count(100);
  EXPECT_EQ(chip.ReadStatus() & kStatusTimerA, kStatusTimerA);
  EXPECT_TRUE(chip.last);

  chip.SetReg(0x27, 0x15);  // reset the flag
  EXPECT_EQ(chip.ReadStatus() & kStatusTimerA, 0u);
  EXPECT_FALSE(chip.last);
  chip.SetReg(0x110, 0x01);  // mask timer A
  chip.Count(100);
  EXPECT_EQ(chip.ReadStatus() & kStatusTimerA, 0u);
  EXPECT_FALSE(chip.last);
  // The extended status shows "ready" whenever the mask lets it pass.
  EXPECT_EQ(chip.ReadStatusEx() & kStatusReady, kStatusReady);
  chip.SetReg(0x110, 0x08);
  EXPECT_EQ(chip.ReadStatusEx() & kStatusReady, 0u);
}

TEST(Ym2608, CsmKeysChannelThreeAtEveryTimerAOverflow) {
  auto setup = [](Chip& t, uint32_t control) {
    for (uint32_t op : {0x02u, 0x06u, 0x0Au, 0x0Eu}) {  // channel 3's operators
      t.W(0x30 + op, 0x01);
      t.W(0x40 + op, 0x00);
      t.W(0x50 + op, 0x1F);
      t.W(0x80 + op, 0x0F);
    }
    t.W(0xB2, 0x07);
    for (uint32_t i : {0u, 1u, 2u}) {  // the special mode's own F-numbers, and channel 3's
      t.W(0xAC + i, 4 << 3 | 4);
      t.W(0xA8 + i, 0x10);
    }
    t.W(0xA6, 4 << 3 | 4);
    t.W(0xA2, 0x10);
    t.W(0x24, 0x00);
    t.W(0x27, control);
  };
  Chip csm, plain;
  setup(csm, 0x81);
  setup(plain, 0x01);
  for (Chip* t : {&csm, &plain}) t->chip.Count(20000);  // one overflow
  auto loud = soundtest::Rms(soundtest::Left(csm.Render(2000)));
  EXPECT_GT(loud, 1000.0);
  EXPECT_EQ(soundtest::Rms(soundtest::Left(plain.Render(2000))), 0.0);
}

// --- ADPCM-B -----------------------------------------------------------------

// 4 bytes of nibbles 7 7 7 7 0 8 8 0 and the decoder values they give, with
// the step sizes worked out by hand from x += step * d / 8, d = d * scale / 64.
constexpr uint8_t kAdpcmBytes[4] = {0x77, 0x77, 0x08, 0x80};
constexpr int32_t kDecoded[8] = {238, 806, 2163, 5406, 5922, 5462, 5053, 5418};

struct AdpcmFixture : ::testing::TestWithParam<bool> {
  bool planes() const { return GetParam(); }
  // Writes the four bytes at address 0 through the data register; the stop
  // address closes right after them in the byte layout, after 32 in planes.
  void Load(Chip& t) {
    t.W(0x100, 0x01);
    t.W(0x101, 0xC0 | (planes() ? 0x02 : 0));
    t.W(0x102, 0);
    t.W(0x103, 0);
    t.W(0x104, 0);
    t.W(0x105, 0);
    t.W(0x10C, 0xFF);
    t.W(0x10D, 0xFF);
    t.W(0x110, 0x00);  // let every flag through
    t.W(0x100, 0x60);
    int bytes = planes() ? 32 : 4;
    for (int i = 0; i < bytes; ++i) t.W(0x108, i < 4 ? kAdpcmBytes[i] : 0);
    t.W(0x100, 0x00);
  }
};

TEST_P(AdpcmFixture, NibblesDecodeToTheHandComputedSamples) {
  Chip t;
  Load(t);
  EXPECT_EQ(t.chip.ReadStatus() & kStatusEndOfData, kStatusEndOfData);  // writing reached the stop
  t.W(0x110, 0x80);
  t.W(0x109, 0xFF);  // delta-N 65535: about one nibble a frame
  t.W(0x10A, 0xFF);
  t.W(0x10B, 0xFF);  // level 255
  t.W(0x100, 0xA0);  // play from memory
  auto out = t.Render(9);
  // Each frame carries the sum of the last two scaled values (x * 4080 >> 13),
  // interpolated by a few units. In bytes the last nibble ends playback, and
  // its frame already ramps out.
  int32_t last = 0;
  for (int k = 0; k < (planes() ? 8 : 7); ++k) {
    int32_t s = kDecoded[k] * 4080 >> 13;
    EXPECT_NEAR(out[2 * (k + 1)], last + s, 4) << "nibble " << k;
    EXPECT_EQ(out[2 * (k + 1)], out[2 * (k + 1) + 1]);
    last = s;
  }
  if (!planes()) {
    // The end of the data stops playback with the end flag; the output ramps out.
    auto rest = t.Render(40);
    EXPECT_EQ(rest[2 * 39], 0);
    EXPECT_EQ(t.chip.ReadStatus() & kStatusEndOfData, kStatusEndOfData);
    EXPECT_EQ(t.chip.ReadStatusEx() & kStatusPlaying, 0u);
  }
}

TEST_P(AdpcmFixture, AStopMidSampleLeavesNothingForTheNextStart) {
  Chip first, again;
  for (Chip* t : {&first, &again}) {
    Load(*t);
    t->W(0x109, 0xFF);  // about one nibble a frame
    t->W(0x10A, 0xFF);
    t->W(0x10B, 0xFF);
  }
  again.W(0x100, 0xA0);
  ASSERT_NE(again.Render(4)[6], 0);
  again.W(0x100, 0x01);  // stopped mid-sample, output high
  again.W(0x100, 0xA0);
  first.W(0x100, 0xA0);
  EXPECT_EQ(again.Render(6), first.Render(6));
}

TEST_P(AdpcmFixture, MemoryReadsBackThroughTheLatch) {
  Chip t;
  Load(t);
  t.W(0x102, 0);  // back to the start
  t.W(0x100, 0x20);  // memory read
  t.chip.GetReg(0x108);  // the latch hands out the byte fetched before
  for (uint8_t b : kAdpcmBytes) EXPECT_EQ(t.chip.GetReg(0x108), b);
  // Layout: in planes, bit k of byte 0 is bit 0 of plane k's first byte.
  const uint8_t* m = t.chip.AdpcmMemory();
  if (planes()) {
    for (int k = 0; k < 8; ++k) EXPECT_EQ(m[k * 0x8000] & 1, (0x77 >> k) & 1) << "plane " << k;
  } else {
    EXPECT_EQ(m[0], 0x77);
    EXPECT_EQ(m[3], 0x80);
  }
}

TEST_P(AdpcmFixture, TheEndRampsTheLastValueOutWithinOneSamplePeriod) {
  Chip stepped, whole;
  for (Chip* t : {&stepped, &whole}) {
    Load(*t);
    t->W(0x109, 0x00);  // delta-N 0x2000: a decoded value every 8 frames
    t->W(0x10A, 0x20);
    t->W(0x10B, 0xFF);
    t->W(0x100, 0xA0);
  }
  // Frame by frame, the frame whose decode reaches the stop.
  int end = 0;
  while (stepped.chip.ReadStatusEx() & kStatusPlaying) {
    stepped.Render(1);
    ASSERT_LT(++end, 1000);
  }
  --end;
  // In one call, the output from that frame falls in a straight line from
  // the last value to silence before the next decode would have come.
  auto out = soundtest::Left(whole.Render(end + 40));
  ASSERT_GT(out[end], 1000);
  double fall = out[end] - out[end + 1];
  EXPECT_GT(fall, out[end] / 9.0);
  for (int k = end; k < end + 40 && out[k + 1] > 0; ++k) EXPECT_NEAR(out[k] - out[k + 1], fall, 2) << k - end;
  for (int k = end + 9; k < end + 40; ++k) ASSERT_EQ(out[k], 0) << k - end;
}

INSTANTIATE_TEST_SUITE_P(Layouts, AdpcmFixture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BitPlanes" : "Bytes"; });

TEST(Ym2608, DeltaNBelow256PlaysAt256) {
  Chip a, b;
  for (Chip* t : {&a, &b}) {
    t->W(0x101, 0xC0);
    t->W(0x104, 0xFF);
    t->W(0x105, 0x0F);
    t->W(0x100, 0x60);
    for (int i = 0; i < 64; ++i) t->W(0x108, uint32_t(i * 37));
    t->W(0x10B, 0xFF);
  }
  a.W(0x109, 0x00);
  a.W(0x10A, 0x01);  // 256
  b.W(0x109, 0x10);  // 16
  b.W(0x10A, 0x00);
  for (Chip* t : {&a, &b}) {
    t->W(0x102, 0);
    t->W(0x100, 0xA0);
  }
  EXPECT_EQ(a.Render(5000), b.Render(5000));
}

// --- Rhythm ------------------------------------------------------------------

const char* const kNames[6] = {"BD", "SD", "TOP", "HH", "TOM", "RIM"};

void WriteKit(const soundtest::ScratchFolder& dir, int skip = -1, uint16_t bits = 16) {
  for (int i = 0; i < 6; ++i)
    if (i != skip)
      dir.Write(std::string("2608_") + kNames[i] + ".wav",
                soundtest::MakeWave(std::vector<int16_t>(16, int16_t(1024 * (i + 1))), {.bits = bits}));
}

TEST(Ym2608Rhythm, SixFilesPlayAtTheirLevelsAndPans) {
  soundtest::ScratchFolder dir;
  WriteKit(dir);
  Chip t;
  ASSERT_TRUE(t.chip.RhythmLoaded());
  t.W(0x11, 0x3F);                       // total level: no attenuation
  t.W(0x18, 0xDF);                       // BD both sides, level 0
  t.W(0x19, 0x9F);                       // SD left only
  t.W(0x1A, 0xDF - 8);                   // TOP both, 8 steps (6 dB) down
  t.W(0x10, 0x07);
  auto out = t.Render(20);
  // v = (level >> 4) * sample >> 12, level[0] = 65535, level[8] = 32767.
  int32_t bd = 4095 * 1024 >> 12, sd = 4095 * 2048 >> 12, top = 2047 * 3072 >> 12;
  EXPECT_EQ(out[0], bd + sd + top);
  EXPECT_EQ(out[1], bd + top);
  EXPECT_EQ(out[2 * 15], bd + sd + top);
  EXPECT_EQ(out[2 * 16], 0);  // each sample plays once
  t.W(0x10, 0x01);            // keyed again: restarts
  EXPECT_EQ(t.Render(1)[1], bd);
}

// 8-bit files (unsigned around 128) play as the same samples in 16 bits.
TEST(Ym2608Rhythm, EightBitFilesPlayAsSixteenBitOnes) {
  std::vector<int32_t> played[2];
  for (int k = 0; k < 2; ++k) {
    soundtest::ScratchFolder dir;
    WriteKit(dir, -1, k ? 8 : 16);
    Chip t;
    ASSERT_TRUE(t.chip.RhythmLoaded()) << (k ? 8 : 16) << " bits";
    t.W(0x11, 0x3F);
    for (uint32_t a = 0x18; a <= 0x1D; ++a) t.W(a, 0xDF);
    t.W(0x10, 0x3F);
    played[k] = t.Render(20);
  }
  EXPECT_EQ(played[0], played[1]);
  EXPECT_NE(played[1][0], 0);
}

TEST(Ym2608Rhythm, OneBadOrMissingFileSilencesTheWholePart) {
  using soundtest::WaveLayout;
  std::vector<int16_t> s(16, 1000);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
  };
  auto wave = [&](WaveLayout layout) { return soundtest::MakeWave(s, layout); };
  std::vector<uint8_t> short_file = wave({});
  short_file.resize(30);
  std::vector<uint8_t> wild_chunk = wave({.extra_chunk = true});
  wild_chunk[40] = 0x00;  // the LIST chunk's size: 0xFFFFFF00
  wild_chunk[41] = wild_chunk[42] = wild_chunk[43] = 0xFF;
  Case cases[] = {
      {"a good file with an odd-sized chunk before the data", wave({.extra_chunk = true}), true},
      {"missing", {}, false},
      {"short", short_file, false},
      {"wild chunk size", wild_chunk, false},
      {"no data chunk", wave({.no_data = true}), false},
      {"8-bit", wave({.bits = 8}), true},
      {"24-bit", wave({.bits = 24}), false},
      {"stereo", wave({.channels = 2}), false},
      {"not PCM", wave({.tag = 3}), false},
      {"huge rate", wave({.rate = 0xFFFFFFF0u}), false},
      {"data beyond the file", wave({.data_size = 0x100000}), false},
      {"data over 2 MB", wave({.data_size = 0x200000}), false},
      {"fmt chunk beyond the file", wave({.fmt_size = 0x7FFFFFF0}), false},
  };
  for (const Case& c : cases) {
    soundtest::ScratchFolder dir;
    WriteKit(dir, 0);
    if (!c.bytes.empty()) dir.Write("2608_BD.wav", c.bytes);
    Chip t;
    EXPECT_EQ(t.chip.RhythmLoaded(), c.loads) << c.what;
    t.W(0x11, 0x3F);
    for (uint32_t a = 0x18; a <= 0x1D; ++a) t.W(a, 0xDF);
    t.W(0x10, 0x3F);
    auto out = t.Render(8);
    EXPECT_EQ(out[0] != 0, c.loads) << c.what;
  }
}

// Guest programs may write anything anywhere: the chip stays inside its
// tables and memory (the sanitizers watch) and keeps producing sound.
TEST(Ym2608, RegisterWritesOfAnyValueStayInBounds) {
  soundtest::ScratchFolder dir;
  WriteKit(dir);
  Chip t;
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    for (int i = 0; i < 200; ++i) t.W(rng() & 0x1FF, rng() & 0xFF);
    t.chip.GetReg(rng() & 0x1FF);
    t.chip.ReadStatusEx();
    t.chip.Count(rng() % 5000);
    t.Render(64);
  }
  SUCCEED();
}

}  // namespace
}  // namespace machine
