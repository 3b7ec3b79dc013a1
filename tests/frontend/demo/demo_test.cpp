// The demo title STARFALL on the whole machine, run headless as its player
// would run it: booted from its disk by the project's ROM set, its title
// picture and texts, keys and joystick through their scripts, the tune's
// pitches in the sound, and the high score written to the disk's difference
// file and read back by the next run.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

#include "runner.h"

namespace {

// The game's variables (frontend/demo/hw.inc).
constexpr uint16_t kState = 0x8402;       // 0 title, 1 play, 2 game over
constexpr uint16_t kScore = 0x8410;       // 3 BCD bytes
constexpr uint16_t kPlayerX = 0x8419;     // 16 bits
constexpr uint16_t kLives = 0x8416;
constexpr uint16_t kObjects = 0x8440;     // 6 x {type, x (16 bits), line, speed}
constexpr int kObjectSize = 5, kObjectCount = 6;
constexpr int kStar = 1, kMeteor = 2;
constexpr int kTitle = 0, kPlay = 1, kOver = 2;

constexpr int kLogoFrames = 255;
// Loading the game takes about 200 frames after the logo.
constexpr int kTitleShown = 700;

// Host virtual keys and the extended-key bit of a key message.
constexpr uint8_t kVkLeft = 0x25, kVkRight = 0x27;
constexpr uint32_t kExtended = 1u << 24;

std::string TempPath(const char* name) {
  return ::testing::TempDir() + "demo_" + std::to_string(::getpid()) + "_" + name;
}

pcrun::Inputs DemoInputs(const std::string& save) {
  pcrun::Inputs in;
  EXPECT_TRUE(pcrun::ReadFile(PROJECT_BOOT, in.boot));
  std::vector<uint8_t> text;
  EXPECT_TRUE(pcrun::ReadFile(DEMO_CONF, text));
  in.conf = std::string(text.begin(), text.end());
  EXPECT_TRUE(pcrun::ReadFile(DEMO_DISK, in.disk));
  in.save = save;
  return in;
}

class Demo {
 public:
  explicit Demo(pcrun::Inputs inputs) {
    std::string error;
    started_ = session_.Start(inputs, error);
    EXPECT_TRUE(started_) << error;
  }

  pcrun::Session& s() { return session_; }
  bool started() const { return started_; }
  uint8_t Ram(uint16_t a) { return session_.Machine().Memory()->MainRam()[a]; }
  int PlayerX() { return Ram(kPlayerX) | Ram(kPlayerX + 1) << 8; }
  int Score() {
    int v = 0;
    for (int i = 0; i < 3; ++i) v = v * 100 + (Ram(kScore + i) >> 4) * 10 + (Ram(kScore + i) & 15);
    return v;
  }
  // Text row `row` from column `col`, `n` characters.
  std::string Text(int row, int col, int n) {
    const uint8_t* t = session_.Machine().Memory()->TextRam() + 0x300 + row * 120 + col;
    return std::string(t, t + n);
  }
  // The colour of frame pixel (x, y) as 0xRRGGBB.
  uint32_t Rgb(int x, int y) {
    const uint8_t index = session_.Screen().Pixels()[size_t(y) * pcrun::HeadlessScreen::kWidth + x];
    const machine::PaletteEntry& e = session_.Screen().Palette()[index];
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
  }
  // Runs until the game is in `state`, at most `frames` frames; false on
  // time-out.
  bool RunUntil(int state, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (session_.Frames() > kLogoFrames + 10 && Ram(kState) == state) return true;
      session_.RunFrame();
    }
    return false;
  }
  void Hold(uint8_t vk, bool down) {
    if (down) session_.Keys().KeyDown(vk, kExtended);
    else session_.Keys().KeyUp(vk, kExtended);
  }

 private:
  pcrun::Session session_;
  bool started_ = false;
};

std::vector<pcrun::KeyEvent> Keys(const char* script) {
  std::vector<pcrun::KeyEvent> keys;
  std::string error;
  EXPECT_TRUE(pcrun::ParseKeyScript(script, keys, error)) << error;
  return keys;
}

// The date the calendar gives as the title writes it.
std::string DateText(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  static const char* kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %s", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                kDays[local.tm_wday]);
  return text;
}

TEST(DemoTitle, BootsToItsTitleScreen) {
  Demo d(DemoInputs(TempPath("title.sav")));
  ASSERT_TRUE(d.started());
  const std::time_t before = std::time(nullptr);
  d.s().RunFrames(kTitleShown);
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(d.Ram(kState), kTitle);

  // The texts, with the high score the disk holds (500) and today's date.
  EXPECT_EQ(d.Text(18, 31, 16), "HI-SCORE  000500");
  EXPECT_EQ(d.Text(20, 27, 27), " PUSH SPACE KEY OR TRIGGER ");
  const std::string kana = "\xCE\xBC\xA6 \xB1\xC2\xD2\xC3";  // ﾎｼｦ ｱﾂﾒﾃ
  EXPECT_EQ(d.Text(16, 30, int(kana.size())), kana);
  const std::string date = d.Text(24, 64, 14);
  EXPECT_TRUE(date == DateText(before) || date == DateText(after)) << date;
  // Row 20's attribute pairs: yellow before the text, reverse and blink on
  // it, plain after it; the rest name column 80.
  const std::string pairs = d.Text(20, 80, 10);
  EXPECT_EQ(pairs, std::string("\x00\xE8\x1A\xC8\x1B\x06\x36\x00\x50\xE8", 10));

  // Hand-worked pixels of the logo band (graphics line n is frame lines 2n
  // and 2n + 1): its first line is the first shade; its last line (79 of
  // the band, odd) mixes shade 3 with three quarters of shade 4 (0DDh).
  EXPECT_EQ(d.Rgb(0, 2 * 16), 0x00006Du);
  EXPECT_EQ(d.Rgb(0, 2 * 95 + 1), 0xFF9224u);  // pattern bit 7: shade 4
  EXPECT_EQ(d.Rgb(2, 2 * 95), 0xDB246Du);      // pattern bit 5: shade 3
  EXPECT_EQ(d.Rgb(0, 2 * 100), 0x000000u);     // under the band
  // The last letter's stem (x = 510, the font the build draws with): light
  // at its top, gold at its foot, its shadow to the right.
  EXPECT_EQ(d.Rgb(510, 2 * 36), 0xFFFFDBu);
  EXPECT_EQ(d.Rgb(510, 2 * 74), 0xFFDB49u);
  EXPECT_EQ(d.Rgb(522, 2 * 44), 0x240024u);

  // The kanji row: what the kanji ROM holds for the first character (JIS
  // 4E2Eh at address 5CE0h), in all three planes from line 104, byte 30.
  machine::PortBus& bus = d.s().Machine().MainBus();
  const uint32_t* gvram = d.s().Machine().Memory()->Gvram();
  int dots = 0;
  for (int row = 0; row < 16; ++row) {
    bus.Out(0xE8, 0xE0 + row);
    bus.Out(0xE9, 0x5C);
    const uint32_t left = bus.In(0xE9), right = bus.In(0xE8);
    EXPECT_EQ(gvram[(104 + row) * 80 + 30], left * 0x010101u) << row;
    EXPECT_EQ(gvram[(104 + row) * 80 + 31], right * 0x010101u) << row;
    dots += std::popcount(left) + std::popcount(right);
  }
  EXPECT_GT(dots, 20) << "the kanji ROM drew no character";
}

TEST(DemoTitle, KeysStartPlayAndMoveTheShip) {
  pcrun::Inputs in = DemoInputs(TempPath("keys.sav"));
  in.keys = Keys("700 down SPACE\n704 up SPACE\n760 down RIGHT\n790 up RIGHT\n800 down NUM4\n810 up NUM4\n");
  Demo d(in);
  ASSERT_TRUE(d.started());
  d.s().RunFrames(760);
  ASSERT_EQ(d.Ram(kState), kPlay);
  EXPECT_EQ(d.Text(0, 2, 5), "SCORE");
  const int start = d.PlayerX();
  d.s().RunFrames(40);   // right for 30 frames, 4 pixels a frame
  EXPECT_EQ(d.PlayerX(), start + 30 * 4);
  d.s().RunFrames(20);   // ten-key 4: left for 10 frames
  EXPECT_EQ(d.PlayerX(), start + 20 * 4);
  // The ship is on the screen where it went: its cyan body (colour 5,
  // 1/6/7 levels) at the middle of its sprite.
  const int x = d.PlayerX() + 8, y = 2 * (170 + 8);
  EXPECT_EQ(d.Rgb(x, y), 0x24DBFFu);
}

TEST(DemoTitle, JoystickStartsPlayAndMovesTheShip) {
  pcrun::Inputs in = DemoInputs(TempPath("pad.sav"));
  std::string error;
  in.pad.emplace();
  ASSERT_TRUE(pcrun::ParsePadScript("700 b1\n705\n760 left\n780\n", *in.pad, error)) << error;
  Demo d(in);
  ASSERT_TRUE(d.started());
  d.s().RunFrames(760);
  ASSERT_EQ(d.Ram(kState), kPlay);
  const int start = d.PlayerX();
  d.s().RunFrames(30);
  EXPECT_EQ(d.PlayerX(), start - 20 * 4);
}

// Power of `x` at frequency f (Goertzel).
double Power(const std::vector<double>& x, double f, double rate) {
  const double k = 2 * std::cos(2 * M_PI * f / rate);
  double s1 = 0, s2 = 0;
  for (double v : x) {
    const double s = v + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The strongest semitone (MIDI number 48-95) of the left channel between
// two times.
int Semitone(const std::vector<int16_t>& frames, double from, double to) {
  std::vector<double> x;
  for (size_t i = size_t(from * pcrun::kSoundRate); i < size_t(to * pcrun::kSoundRate); ++i) x.push_back(frames[2 * i]);
  int best = 0;
  double best_power = -1;
  for (int m = 48; m < 96; ++m) {
    const double p = Power(x, 440.0 * std::pow(2.0, (m - 69) / 12.0), pcrun::kSoundRate);
    if (p > best_power) best_power = p, best = m;
  }
  return best;
}

TEST(DemoTitle, TheTitleTunePlaysItsNotes) {
  Demo d(DemoInputs(TempPath("tune.sav")));
  ASSERT_TRUE(d.started());
  // The whole sound of the run, kept for the test.
  struct Recording : wavfile::SoundSink {
    void Write(const int16_t* interleaved, size_t n) override {
      frames.insert(frames.end(), interleaved, interleaved + 2 * n);
    }
    std::vector<int16_t> frames;
  } sound;
  std::string error;
  ASSERT_TRUE(d.s().EnableSound(&sound, error)) << error;
  d.s().RunFrames(kTitleShown + 60);
  d.s().FinishSound();
  const std::vector<int16_t>& frames = sound.frames;
  size_t onset = 0;
  while (onset < frames.size() / 2 && std::abs(frames[2 * onset]) < 200) ++onset;
  ASSERT_LT(onset, frames.size() / 2) << "no sound";
  const double start = double(onset) / pcrun::kSoundRate;
  // Timer B at 200 ticks every 56 x 16 chip samples (7.9872 MHz / 144).
  const double tick = 56.0 * 16.0 / (7987200.0 / 144.0);
  const double quarter = 16 * tick, eighth = 8 * tick;
  // The FM lead alone: C5 E5 G5 C6, quarters.
  const int lead[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Semitone(frames, start + i * quarter + 0.03, start + (i + 1) * quarter - 0.05), lead[i]) << i;
  // Then the SSG alone: G4 B4 D5 G5 D5 B4, eighths.
  const int arpeggio[] = {67, 71, 74, 79, 74, 71};
  const double bar2 = start + 4 * quarter;
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Semitone(frames, bar2 + i * eighth + 0.02, bar2 + (i + 1) * eighth - 0.02), arpeggio[i]) << i;
}

// Plays a game to its end through the keys: after the stars (out of the
// meteors' way) until the score beats 500, then into the meteors. True
// when the game ended.
bool PlayToTheEnd(Demo& d, int max_frames) {
  for (int i = 0; i < max_frames && d.Ram(kState) == kPlay; ++i) {
    const bool chase_meteors = d.Score() > 500;
    const int x = d.PlayerX();
    int target = -1, lowest = -1, danger = -1;
    for (int k = 0; k < kObjectCount; ++k) {
      const uint16_t o = uint16_t(kObjects + k * kObjectSize);
      const int type = d.Ram(o), line = d.Ram(o + 3), ox = d.Ram(o + 1) | d.Ram(o + 2) << 8;
      if (type == kMeteor && !chase_meteors && line > 100 && std::abs(ox - x) < 28) danger = ox;
      if (type != (chase_meteors ? kMeteor : kStar)) continue;
      if (line > lowest) lowest = line, target = ox;
    }
    if (danger >= 0) target = danger < x ? std::min(x + 40, 616) : std::max(x - 40, 0);
    d.Hold(kVkLeft, target >= 0 && target < x - 2);
    d.Hold(kVkRight, target >= 0 && target > x + 2);
    d.s().RunFrame();
  }
  d.Hold(kVkLeft, false);
  d.Hold(kVkRight, false);
  return d.Ram(kState) == kOver;
}

TEST(DemoTitle, ANewHighScoreIsKeptInTheDifferenceFile) {
  const std::string save = TempPath("high.sav");
  std::remove(save.c_str());
  int score = 0;
  {
    pcrun::Inputs in = DemoInputs(save);
    in.keys = Keys("700 down SPACE\n704 up SPACE\n");
    Demo d(in);
    ASSERT_TRUE(d.started());
    d.s().RunFrames(710);
    ASSERT_EQ(d.Ram(kState), kPlay);
    ASSERT_TRUE(PlayToTheEnd(d, 20000));
    score = d.Score();
    EXPECT_GT(score, 500);
    EXPECT_EQ(d.Ram(kLives), 0);
    d.s().RunFrames(10);
    EXPECT_EQ(d.Text(13, 33, 13), "NEW HI-SCORE!");
    EXPECT_EQ(d.Text(15, 31, 17), "SAVED ON THE DISK");
    EXPECT_TRUE(d.s().EjectDisks());
  }
  // The difference file holds the save sector: "STARFALL" and the score.
  std::vector<uint8_t> file;
  ASSERT_TRUE(pcrun::ReadFile(save, file));
  const std::string bytes(file.begin(), file.end());
  const size_t at = bytes.find("STARFALL");
  ASSERT_NE(at, std::string::npos);
  ASSERT_LE(at + 11, bytes.size());
  const int stored = (file[at + 8] >> 4) * 100000 + (file[at + 8] & 15) * 10000 + (file[at + 9] >> 4) * 1000 +
                     (file[at + 9] & 15) * 100 + (file[at + 10] >> 4) * 10 + (file[at + 10] & 15);
  EXPECT_EQ(stored, score);

  // A new start reads it back from the difference file.
  Demo again(DemoInputs(save));
  ASSERT_TRUE(again.started());
  again.s().RunFrames(kTitleShown);
  char expect[8];
  std::snprintf(expect, sizeof expect, "%06d", score);
  EXPECT_EQ(again.Text(18, 41, 6), expect);
  std::remove(save.c_str());
}

TEST(DemoTitle, AWriteProtectedDiskKeepsNoHighScoreAndSaysSo) {
  const std::string save = TempPath("protected.sav");
  std::remove(save.c_str());
  pcrun::Inputs in = DemoInputs(save);
  const size_t at = in.conf->find("0:STARFALL");
  ASSERT_NE(at, std::string::npos);
  in.conf->replace(at, 2, "0r:");
  in.keys = Keys("700 down SPACE\n704 up SPACE\n");
  Demo d(in);
  ASSERT_TRUE(d.started());
  d.s().RunFrames(710);
  ASSERT_TRUE(PlayToTheEnd(d, 20000));
  d.s().RunFrames(10);
  EXPECT_EQ(d.Text(15, 26, 29), "THE DISK COULD NOT BE WRITTEN");
  EXPECT_TRUE(d.s().EjectDisks());
  std::vector<uint8_t> file;
  ASSERT_TRUE(pcrun::ReadFile(save, file));
  EXPECT_EQ(std::string(file.begin(), file.end()).find("STARFALL"), std::string::npos);
  std::remove(save.c_str());
}

}  // namespace
