// The whole machine through pcrun --wav: a program assembled by the build
// plays a C major scale on FM and then on SSG; the recording must hold
// sixteen notes at the pitches the datasheet formulas give for the values
// the program writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound_test_util.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

TEST(WholeMachine, AScaleOnFmAndSsgComesOutAtItsPitches) {
  const std::string wav = ::testing::TempDir() + "machine_scale_" + std::to_string(std::rand()) + ".wav";
  const std::string command = std::string("\"") + PCRUN + "\" --boot \"" + SCALE_BOOT + "\" --conf \"" +
                              SCALE_CONF + "\" --frames 200 --wav \"" + wav + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<uint8_t> file = ReadAll(wav);
  std::remove(wav.c_str());
  ASSERT_GE(file.size(), 44u);
  ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  ASSERT_EQ(Le32(&file[24]), 44100u);
  ASSERT_EQ(Le32(&file[40]), file.size() - 44);
  std::vector<double> left;
  for (size_t i = 44; i + 3 < file.size(); i += 4) left.push_back(int16_t(file[i] | file[i + 1] << 8));
  // 200 frames of 1666 ticks.
  EXPECT_NEAR(double(left.size()), 200 * 1666 * 10e-6 * 44100, 2);

  // Notes: runs of 5 ms windows with sound in them.
  const size_t kWindow = 220;
  std::vector<std::pair<size_t, size_t>> notes;
  size_t start = 0;
  bool on = false;
  for (size_t w = 0; w * kWindow + kWindow <= left.size(); ++w) {
    std::vector<double> part(left.begin() + long(w * kWindow), left.begin() + long((w + 1) * kWindow));
    bool loud = soundtest::Rms(part) > 300;
    if (loud && !on) start = w * kWindow;
    if (!loud && on) notes.push_back({start, w * kWindow});
    on = loud;
  }
  const double fm_fnum[8] = {618, 694, 779, 825, 926, 1040, 1167, 1237};
  const double ssg_period[8] = {477, 425, 379, 357, 318, 284, 253, 239};
  ASSERT_EQ(notes.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    double expected = i < 8 ? fm_fnum[i] * 16 * soundtest::kChipRate / (1 << 21) : 124800 / ssg_period[i - 8];
    auto [a, b] = notes[size_t(i)];
    // Four periods of timer B: 147.7 ms.
    EXPECT_NEAR(double(b - a) / 44100, 4 * 128 * 2304 / 7.9872e6, 0.012) << "note " << i;
    size_t margin = (b - a) / 8;
    std::vector<double> middle(left.begin() + long(a + margin), left.begin() + long(b - margin));
    EXPECT_NEAR(soundtest::Frequency(middle, 44100), expected, expected * 0.002) << "note " << i;
  }
}

}  // namespace
