// The sound cartridge runs headless through System::RunFrame: its main
// program uploads a driver through the boot protocol and keys a square-wave
// note on and off; the sound blocks the host is handed are measured for
// silence, pitch, level and length. The runner's WAV of the same cartridge is
// measured too (native builds).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "console/system/system.h"
#include "note_results.h"

using namespace console;
namespace nc = notecart;

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 1764;
constexpr int kRunFrames = 160;
// What the driver plays: pitch $070A over a 32-sample square with full
// envelope, voice volumes 127 / 64, main volumes 127.
constexpr int kPitch = 0x070A;
constexpr int kPeriodSamples = 32;

// The note's frequency as the voice plays it at 44100 Hz: the step per output
// frame in 1/16384 samples.
double ExpectedFrequency() {
  const int step = ((((kPitch * 32000) >> 12) << 11) / kRate) << 3;
  return double(step) / 16384.0 * kRate / kPeriodSamples;
}
// Plateau level: envelope 0xFF00 over a sample of 16384, then the voice and
// main volumes, each a division by 128 truncated toward zero.
int PlateauLevel(int voiceVolume) {
  const int o = (0xFF00 * 16384) / 65536;
  return (127 * ((voiceVolume * o) / 128)) / 128;
}

// A host without a screen that hands out 1764-frame sound blocks the way the
// shell's looping buffer does at 60 frames a second: a block each time the
// play position (735 frames per emulated frame) enters another quarter.
class PacedHost : public Host {
 public:
  int frame = 0;
  std::vector<int16_t> sound;      // interleaved stereo, all blocks in order
  std::vector<int> blockFrame;     // the frame each block was handed out at

  void LockVideo(VideoRequest&) override {}
  void LockAudio(AudioRequest& r) override {
    const int quarter = int((int64_t(frame) * 735 / kBlockFrames) % 4);
    if (quarter == lastQuarter_) return;
    lastQuarter_ = quarter;
    block_.assign(size_t(kBlockFrames) * 2, 0x5555);  // the core must fill it all
    r.samples = block_.data();
    r.rate = kRate;
    r.bitsPerSample = 16;
    r.frames = kBlockFrames;
  }
  void ReadPads(PadRequest& r) override { r.values = pads_; }
  void UnlockVideo(VideoRequest&) override {}
  void UnlockAudio(AudioRequest&) override {
    sound.insert(sound.end(), block_.begin(), block_.end());
    blockFrame.push_back(frame);
  }
  // Index of the first stereo frame of the first block handed out at `f` or later.
  size_t FirstFrameFrom(int f) const {
    size_t b = 0;
    while (b < blockFrame.size() && blockFrame[b] < f) ++b;
    return b * kBlockFrames;
  }

 private:
  int lastQuarter_ = 3;
  std::vector<int16_t> block_;
  int pads_[48] = {};
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadCart() { return ReadFile(std::string(CART_DIR) + "/note.cart"); }

// One channel of interleaved stereo.
std::vector<int> Channel(const std::vector<int16_t>& stereo, int channel) {
  std::vector<int> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[i * 2 + size_t(channel)];
  return out;
}

// First and one past the last non-zero frame of either channel; {0, 0} for silence.
std::pair<size_t, size_t> SoundingSpan(const std::vector<int16_t>& stereo) {
  size_t first = stereo.size(), last = 0;
  for (size_t i = 0; i < stereo.size(); ++i)
    if (stereo[i] != 0) {
      first = std::min(first, i / 2);
      last = i / 2 + 1;
    }
  return first < last ? std::make_pair(first, last) : std::make_pair(size_t(0), size_t(0));
}

// Frequency from rising zero crossings (interpolated) over [begin, end).
double ZeroCrossingFrequency(const std::vector<int>& x, size_t begin, size_t end) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = begin + 1; i < end; ++i)
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  if (count < 2) return 0;
  return double(count - 1) / (last - first) * kRate;
}

// Amplitude of the component at `frequency` over [begin, end) (Goertzel).
double Amplitude(const std::vector<int>& x, size_t begin, size_t end, double frequency) {
  const double w = 2 * std::numbers::pi * frequency / kRate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = begin; i < end; ++i) {
    const double s = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / double(end - begin);
}

// Pitch, waveform and level of the held note over [begin, end) of `stereo`.
void ExpectSquareNote(const std::vector<int16_t>& stereo, size_t begin, size_t end) {
  ASSERT_LT(begin + kRate / 2, end) << "less than half a second of note";
  const std::vector<int> left = Channel(stereo, 0), right = Channel(stereo, 1);
  const double f = ZeroCrossingFrequency(left, begin, end);
  EXPECT_NEAR(f, ExpectedFrequency(), ExpectedFrequency() * 0.001);
  EXPECT_NEAR(f, 440.0, 440.0 * 0.005);
  EXPECT_NEAR(ZeroCrossingFrequency(right, begin, end), f, f * 0.001);

  // A square wave: odd harmonics at 1/n, no even ones.
  const double a1 = Amplitude(left, begin, end, f);
  EXPECT_NEAR(a1, 4 / std::numbers::pi * PlateauLevel(127), PlateauLevel(127) * 0.05);
  EXPECT_NEAR(Amplitude(left, begin, end, 3 * f) / a1, 1.0 / 3, 0.03);
  EXPECT_LT(Amplitude(left, begin, end, 2 * f) / a1, 0.01);

  // The plateaus hold the exact level, right at half the left; only the
  // sample interval across each edge of the square is interpolated.
  const int hiL = PlateauLevel(127), hiR = PlateauLevel(64);
  EXPECT_EQ(*std::max_element(left.begin() + long(begin), left.begin() + long(end)), hiL);
  EXPECT_EQ(*std::min_element(left.begin() + long(begin), left.begin() + long(end)), -hiL);
  EXPECT_EQ(*std::max_element(right.begin() + long(begin), right.begin() + long(end)), hiR);
  EXPECT_EQ(*std::min_element(right.begin() + long(begin), right.begin() + long(end)), -hiR);
  size_t onPlateau = 0;
  for (size_t i = begin; i < end; ++i)
    if (std::abs(left[i]) == hiL && std::abs(right[i]) == hiR) ++onPlateau;
  EXPECT_NEAR(double(onPlateau) / double(end - begin), 1 - 2.0 / kPeriodSamples, 0.005);
}

struct CartRun {
  PacedHost host;
  System sys{host};
  explicit CartRun(const std::vector<uint8_t>& image) { sys.LoadGame(image.data(), image.size(), nullptr, 0); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      sys.RunFrame();
      ++host.frame;
    }
  }
  uint8_t Wram(uint32_t a) { return sys.GetBus().workRam[a]; }
  int Wram16(uint32_t a) { return Wram(a) | Wram(a + 1) << 8; }
};

TEST(SoundCart, UploadsItsDriverAndPlaysTheNote) {
  const auto image = ReadCart();
  ASSERT_EQ(image.size(), 32768u) << "cartridge not built";
  CartRun run(image);
  run.Frames(kRunFrames);

  // The main program went through every step.
  ASSERT_EQ(std::memcmp(&run.sys.GetBus().workRam[nc::kMagic], "NOTE", 4), 0);
  ASSERT_EQ(run.Wram(nc::kStage), nc::kKeyedOff);
  EXPECT_EQ(run.Wram(nc::kBootAreaWrong), 0);
  const int uploaded = run.Wram16(nc::kUploadedAt), keyOn = run.Wram16(nc::kKeyOnAt),
            keyOnAck = run.Wram16(nc::kKeyOnAckAt), keyOff = run.Wram16(nc::kKeyOffAt),
            keyOffAck = run.Wram16(nc::kKeyOffAckAt);
  EXPECT_LE(uploaded, 5) << "the upload takes a few frames";
  EXPECT_EQ(keyOn, 40);
  EXPECT_LE(keyOnAck - keyOn, 1);
  EXPECT_EQ(keyOff, 130);
  EXPECT_LE(keyOffAck - keyOff, 1);

  // The driver counted timer 0 (80 x 128 sound cycles a period) from key-on
  // to key-off: as many periods as the sound clock ran meanwhile.
  const double periods = double(keyOffAck - keyOn) * kFrameClocks * 2 / (80 * 128 * 42);
  EXPECT_NEAR(run.Wram16(nc::kTimerTicks), periods, 2.0);

  // The driver's ENVX reports: 0 until key-on, full (127) while held, 0 after the release.
  for (int f = 1; f < keyOn - 1; ++f) EXPECT_EQ(run.Wram(nc::kEnvxLog + uint32_t(f)), 0) << f;
  for (int f = keyOnAck + 1; f < keyOff; ++f) EXPECT_EQ(run.Wram(nc::kEnvxLog + uint32_t(f)), 127) << f;
  for (int f = keyOffAck + 2; f < kRunFrames; ++f) EXPECT_EQ(run.Wram(nc::kEnvxLog + uint32_t(f)), 0) << f;

  // Every block before the key-on frame is exactly silent.
  const std::vector<int16_t>& sound = run.host.sound;
  ASSERT_GE(run.host.blockFrame.size(), size_t(kRunFrames * 735 / kBlockFrames));
  const size_t silentUntil = run.host.FirstFrameFrom(keyOn);
  for (size_t i = 0; i < silentUntil * 2; ++i) ASSERT_EQ(sound[i], 0) << "frame " << i / 2;

  // The note starts in a block handed out soon after key-on and ends soon after key-off.
  const auto [onset, end] = SoundingSpan(sound);
  ASSERT_GT(end, onset) << "no sound";
  EXPECT_GE(onset, silentUntil);
  EXPECT_LT(onset, run.host.FirstFrameFrom(keyOn + 5));
  EXPECT_GE(end, run.host.FirstFrameFrom(keyOff));
  EXPECT_LT(end, run.host.FirstFrameFrom(keyOff + 6));
  for (size_t i = end * 2; i < sound.size(); ++i) ASSERT_EQ(sound[i], 0);
  // It lasts as long as the emulated time between key-on and key-off.
  const double seconds = double(end - onset) / kRate;
  EXPECT_NEAR(seconds, (keyOff - keyOn) / 60.0, 0.03);

  // Pitch, waveform and level, leaving out the attack and the release.
  ExpectSquareNote(sound, onset + 441, end - 882);
}

// The driver looks at the boot area's first byte before it starts; with any
// other boot program than one that begins MOV X,#$EF it stops at once.
TEST(SoundCart, DriverRefusesABootAreaThatStartsOtherwise) {
  const auto image = ReadCart();
  ASSERT_EQ(image.size(), 32768u) << "cartridge not built";
  CartRun run(image);
  for (int i = 0; i < 4; ++i) run.sys.GetApu().RunInstruction();  // past the first instructions
  run.sys.GetBus().soundRam[0xFFC0] = 0x20;                        // a boot area starting CLRP
  run.Frames(20);
  EXPECT_EQ(run.Wram(nc::kBootAreaWrong), 0xEE);
  EXPECT_EQ(run.Wram(nc::kStage), nc::kUploaded);
}

TEST(SoundCart, TheNoteGoesOnAfterASavedStateIsLoaded) {
  const auto image = ReadCart();
  ASSERT_EQ(image.size(), 32768u) << "cartridge not built";
  CartRun first(image);
  first.Frames(80);  // the note is held
  StateChunk chunks[kStateChunkCount];
  const int n = first.sys.SaveState(chunks);

  CartRun second(image);
  second.Frames(3);  // as in the shell, a state is loaded into a running machine
  second.sys.LoadState(chunks, n);
  FreeChunks(chunks, n);
  second.host.sound.clear();
  second.host.blockFrame.clear();
  second.host.frame = 80;
  second.Frames(kRunFrames - 80);

  // The main program and the driver carried on: key-off came at its frame.
  EXPECT_EQ(second.Wram(nc::kStage), nc::kKeyedOff);
  EXPECT_EQ(second.Wram16(nc::kKeyOffAt), 130);
  const auto [onset, end] = SoundingSpan(second.host.sound);
  ASSERT_GT(end, onset) << "no sound after the load";
  EXPECT_LT(onset, size_t(2 * kBlockFrames));
  EXPECT_NEAR(double(end - onset) / kRate, (130 - 80) / 60.0, 0.1);
  ExpectSquareNote(second.host.sound, onset + 441, end - 882);
}

// The WAV the headless runner wrote for 160 frames of the cartridge.
TEST(SoundCart, RunnerWavHoldsTheNote) {
#ifndef CONRUN_WAV
  GTEST_SKIP() << "the headless runner is built natively only";
#else
  const std::vector<uint8_t> file = ReadFile(CONRUN_WAV);
  ASSERT_GT(file.size(), 44u) << CONRUN_WAV;
  ASSERT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
  ASSERT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le16(&file[22]), 2);
  EXPECT_EQ(Le32(&file[24]), uint32_t(kRate));
  EXPECT_EQ(Le16(&file[34]), 16);
  ASSERT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
  const uint32_t bytes = Le32(&file[40]);
  ASSERT_EQ(bytes, file.size() - 44);
  std::vector<int16_t> sound(bytes / 2);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t(Le16(&file[44 + i * 2]));

  // As long as the run: 160 frames at 60 a second, from the first block on.
  EXPECT_NEAR(double(sound.size() / 2) / kRate, kRunFrames / 60.0, double(kBlockFrames) / kRate);
  const auto [onset, end] = SoundingSpan(sound);
  ASSERT_GT(end, onset) << "the WAV is silent";
  EXPECT_NEAR(double(onset) / kRate, 40 / 60.0, 0.1) << "silent until key-on at frame 40";
  EXPECT_NEAR(double(end - onset) / kRate, (130 - 40) / 60.0, 0.03) << "key-off at frame 130";
  ExpectSquareNote(sound, onset + 441, end - 882);
#endif
}

}  // namespace
