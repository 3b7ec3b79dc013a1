// The two demo games run headless: what a player would see and hear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game_runner.h"

namespace {

using console::PadWord;
using console::Pixel15;
using games::GameRunner;

struct Title {
  const char* name;
  int height;          // picture lines
  int padRow;          // text row of the pad display
  int countRow;        // text row of the games-played count on the title
  const char* magic;   // battery RAM signature
  double tuneHz;       // the title tune's opening note
};

const Title kKestrel{"kestrel", 224, 26, 16, "KSTR", 440.0};
const Title kMerlin{"merlin", 240, 28, 23, "MRLN", 659.26};

Pixel15 Cgram(GameRunner& r, int index) {
  const auto& cgram = r.GetSystem().GetBus().cgram;
  return Pixel15(cgram[2 * index] | cgram[2 * index + 1] << 8);
}
int Red(Pixel15 p) { return p & 31; }
int Green(Pixel15 p) { return p >> 5 & 31; }
int Blue(Pixel15 p) { return p >> 10 & 31; }

// Colour 1 of text palettes 2 and 3: a button name dim and lit.
constexpr int kDimColour = 9;
constexpr int kLitColour = 13;

// The pad display: each button's cells, counted from column 3.
struct PadCell {
  PadWord button;
  int column;
  int cells;
  const char* name;
};
const PadCell kPadCells[] = {
    {console::kPadLeft, 0, 1, "left"},     {console::kPadRight, 2, 1, "right"},
    {console::kPadUp, 4, 1, "up"},         {console::kPadDown, 6, 1, "down"},
    {console::kPadA, 8, 1, "A"},           {console::kPadB, 10, 1, "B"},
    {console::kPadX, 12, 1, "X"},          {console::kPadY, 14, 1, "Y"},
    {console::kPadL, 16, 1, "L"},          {console::kPadR, 18, 1, "R"},
    {console::kPadStart, 20, 2, "START"},  {console::kPadSelect, 23, 2, "SELECT"},
};

int CellCount(GameRunner& r, const Title& t, const PadCell& c, int colour) {
  return r.Count(Cgram(r, colour), (3 + c.column) * 8, t.padRow * 8, 8 * c.cells, 8);
}

// Pixels of one colour inside a rectangle, as a bounding box.
struct Box {
  int n = 0, left = 1 << 20, right = -1;
};
Box Find(GameRunner& r, Pixel15 colour, int x, int y, int w, int h) {
  Box b;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (r.At(i, j) == colour) {
        ++b.n;
        b.left = std::min(b.left, i);
        b.right = std::max(b.right, i);
      }
  return b;
}

std::vector<uint8_t> Image(const Title& t) {
  std::vector<uint8_t> image = games::LoadGame(t.name);
  EXPECT_EQ(image.size(), 131072u) << t.name;
  return image;
}

// The title's art is on the screen: kestrel's logo, merlin's emblem.
bool OnTitle(GameRunner& r, const Title& t) {
  if (t.height == 224) {
    int logo = 0;
    for (int c = 64; c < 80; ++c) logo += r.Count(Cgram(r, c), 40, 32, 176, 32);
    return logo > 2000;
  }
  // The emblem's colours share their palette entries with the land in
  // flight: the sky beside the emblem tells the two apart.
  const Pixel15 sky = r.At(8, 96);
  if (Blue(sky) <= Green(sky) + 2) return false;
  for (int c = 33; c < 64; ++c)
    if (r.At(128, 96) == Cgram(r, c)) return true;
  return false;
}

class Games : public ::testing::TestWithParam<Title> {};

// The title: its picture size, its art in place, the sky gradient of colour
// maths, and every button lighting its own name and no other.
TEST_P(Games, TitleAndPadDisplay) {
  const Title t = GetParam();
  GameRunner r(Image(t), {});
  r.Run(90);
  ASSERT_EQ(r.Width(), 256);
  ASSERT_EQ(r.Height(), t.height);

  EXPECT_TRUE(OnTitle(r, t));
  if (t.height == 224) {
    // A backdrop sky that fades with height.
    const Pixel15 high = r.At(8, 40), low = r.At(8, 70);
    EXPECT_GT(Blue(high), Red(high));
    EXPECT_NE(high, low);
  } else {
    // Around the mode 7 emblem, the sky of colour maths.
    const Pixel15 sky = r.At(8, 96);
    EXPECT_NE(sky, 0);
    EXPECT_GT(Blue(sky), Green(sky));
    EXPECT_NE(r.At(8, 20), r.At(8, 200));
  }

  for (const PadCell& c : kPadCells) {
    if (c.button == console::kPadStart) continue;  // starts the game
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CellCount(r, t, c, kLitColour), 0);
    r.Run(4, c.button);
    EXPECT_GT(CellCount(r, t, c, kLitColour), 0);
    for (const PadCell& other : kPadCells) {
      if (other.button != c.button) {
        EXPECT_EQ(CellCount(r, t, other, kLitColour), 0) << other.name;
      }
    }
    r.Run(4);
    EXPECT_EQ(CellCount(r, t, c, kLitColour), 0);
    EXPECT_GT(CellCount(r, t, c, kDimColour), 0);
  }
  r.Run(12, console::kPadStart);  // the game's screen has the display too
  EXPECT_GT(CellCount(r, t, kPadCells[10], kLitColour), 0);
}

// START leaves the title for the game; the D-pad moves the player's sprite,
// L and R change its colour.
TEST_P(Games, PlayerFlies) {
  const Title t = GetParam();
  GameRunner r(Image(t), {});
  r.Run(60);
  const std::vector<Pixel15> title = r.Region(0, 0, 256, 64);
  r.Press(console::kPadStart, 4, 60);
  EXPECT_NE(r.Region(0, 0, 256, 64), title);
  // The score line: "SCORE" in white on row 1.
  EXPECT_GT(r.Count(Cgram(r, 1), 8, 8, 40, 8), 20);

  // The player's main colour is colour 2 of sprite palette 0.
  const Pixel15 body = Cgram(r, 130);
  const Box before = Find(r, body, 0, 16, 256, t.height - 40);
  ASSERT_GT(before.n, 5);
  r.Run(20, console::kPadRight);
  const Box after = Find(r, body, 0, 16, 256, t.height - 40);
  ASSERT_GT(after.n, 5);
  EXPECT_GE(after.left - before.left, 30);

  r.Press(console::kPadR, 4, 4);
  const Pixel15 changed = Cgram(r, 130);
  EXPECT_NE(changed, body);
  EXPECT_GT(Find(r, changed, 0, 16, 256, t.height - 40).n, 5);
  EXPECT_EQ(Find(r, body, 0, 16, 256, t.height - 40).n, 0);
  r.Press(console::kPadL, 4, 4);
  EXPECT_EQ(Cgram(r, 130), body);
}

// Left alone, the player is hit until the game is over, and the title comes
// back; the high score is kept when there is one.
TEST_P(Games, GameOverReturnsToTitle) {
  const Title t = GetParam();
  GameRunner r(Image(t), {});
  r.Run(60);
  r.Press(console::kPadStart, 4, 60);
  ASSERT_FALSE(OnTitle(r, t));
  int frames = 0;
  while (!OnTitle(r, t) && frames < 6000) {
    r.Run(100);
    frames += 100;
  }
  EXPECT_TRUE(OnTitle(r, t)) << "still flying after " << frames << " frames";
  const std::vector<uint8_t> sram = r.Sram();
  EXPECT_EQ(sram[6] | sram[7] << 8, 1);
}

// The battery RAM counts the games played and keeps the colour chosen; a
// reload shows the count on the title and the colour on the sprites.
TEST_P(Games, BatteryRamPersists) {
  const Title t = GetParam();
  GameRunner first(Image(t), {});
  first.Run(60);
  auto digit = [&](GameRunner& r, int k) { return r.Region(144 + 8 * k, 8 * t.countRow, 8, 8); };
  std::vector<std::vector<Pixel15>> before;
  for (int k = 0; k < 5; ++k) before.push_back(digit(first, k));
  first.Press(console::kPadStart, 4, 30);
  first.Press(console::kPadR, 4, 10);
  const Pixel15 chosen = Cgram(first, 130);
  const std::vector<uint8_t> sram = first.Sram();
  ASSERT_EQ(sram.size(), 2048u);
  EXPECT_EQ(std::string(sram.begin(), sram.begin() + 4), t.magic);
  EXPECT_EQ(sram[6] | sram[7] << 8, 1);  // plays
  EXPECT_EQ(sram[8] & 3, 1);              // colour

  GameRunner second(Image(t), sram);
  second.Run(60);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(digit(second, k), before[k]) << k;
  EXPECT_NE(digit(second, 4), before[4]);
  EXPECT_EQ(Cgram(second, 130), chosen);
  second.Press(console::kPadStart, 4, 30);
  const std::vector<uint8_t> again = second.Sram();
  EXPECT_EQ(again[6] | again[7] << 8, 2);

  // A damaged record is replaced by a fresh one, not trusted.
  std::vector<uint8_t> bad = sram;
  bad[6] ^= 0x55;
  GameRunner third(Image(t), bad);
  third.Run(60);
  const std::vector<uint8_t> fresh = third.Sram();
  EXPECT_EQ(std::string(fresh.begin(), fresh.begin() + 4), t.magic);
  EXPECT_EQ(fresh[6] | fresh[7] << 8, 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(digit(third, k), before[k]) << k;
}

// The title tune is heard, and it opens on its note.
TEST_P(Games, TitleTuneSounds) {
  const Title t = GetParam();
  GameRunner r(Image(t), {});
  r.Run(20);
  r.ClearAudio();
  r.Run(50);
  const std::vector<int16_t>& audio = r.Audio();
  ASSERT_FALSE(audio.empty());
  double energy = 0;
  for (int16_t s : audio) energy += double(s) * s;
  EXPECT_GT(energy / double(audio.size()), 1000.0 * 1000.0);  // RMS above 1000
  const double tune = games::PowerAt(audio, GameRunner::kRate, t.tuneHz);
  for (double ratio : {0.8909, 0.9439, 1.0595, 1.1225, 0.5, 0.75})
    EXPECT_GT(tune, 20 * games::PowerAt(audio, GameRunner::kRate, t.tuneHz * ratio)) << ratio;
}

double Rms(const std::vector<int16_t>& audio) {
  double energy = 0;
  for (int16_t s : audio) energy += double(s) * s;
  return audio.empty() ? 0 : std::sqrt(energy / double(audio.size()));
}

// SELECT silences the music and brings it back; effects still sound while it
// is off (the shot when B fires).
TEST_P(Games, MuteAndEffects) {
  const Title t = GetParam();
  GameRunner r(Image(t), {});
  r.Run(60);
  r.Press(console::kPadSelect, 4, 30);
  r.ClearAudio();
  r.Run(20);
  EXPECT_LT(Rms(r.Audio()), 50.0);
  r.Press(console::kPadSelect, 4, 150);
  r.ClearAudio();
  r.Run(60);
  EXPECT_GT(Rms(r.Audio()), 1000.0);

  r.Press(console::kPadSelect, 4, 4);
  r.Press(console::kPadStart, 4, 50);
  r.ClearAudio();
  r.Run(10);
  EXPECT_LT(Rms(r.Audio()), 50.0);
  r.Run(1, console::kPadB);
  r.ClearAudio();
  r.Run(8);
  EXPECT_GT(Rms(r.Audio()), 500.0);
}

INSTANTIATE_TEST_SUITE_P(Demo, Games, ::testing::Values(kKestrel, kMerlin),
                         [](const auto& info) { return std::string(info.param.name); });

// kestrel: X turns the day sky to dusk through the colour-maths gradient.
TEST(Kestrel, SkyFollowsX) {
  GameRunner r(Image(kKestrel), {});
  r.Run(60);
  const Pixel15 day = r.At(8, 40);
  r.Press(console::kPadX, 4, 4);
  const Pixel15 dusk = r.At(8, 40);
  EXPECT_GT(Blue(day), Red(day));
  EXPECT_GT(Red(dusk), Blue(dusk));
  EXPECT_EQ(r.Sram()[8] & 4, 4);
}

// merlin: the title's two bottom lines, which the shell crops, are red; the
// line above them is the sky.
TEST(Merlin, BottomLinesMarked) {
  GameRunner r(Image(kMerlin), {});
  r.Run(60);
  const Pixel15 red = 31;
  EXPECT_EQ(r.Count(red, 0, 238, 256, 2), 256 * 2);
  EXPECT_EQ(r.Count(red, 0, 230, 256, 8), 0);
}

// merlin: A drops a bomb, and the picture flashes white for a moment.
TEST(Merlin, BombFlashes) {
  GameRunner r(Image(kMerlin), {});
  r.Run(60);
  r.Press(console::kPadStart, 4, 60);
  auto brightness = [&] {
    long sum = 0;
    for (Pixel15 p : r.Region(0, 16, 256, 200)) sum += Red(p) + Green(p) + Blue(p);
    return sum / (256 * 200);
  };
  const long calm = brightness();
  r.Run(1, console::kPadA);
  r.Run(2);  // read at the frame's V-blank, shown after the next one
  const long flash = brightness();
  EXPECT_GT(flash, calm + 20);
  r.Run(40);
  EXPECT_LT(brightness(), calm + 10);
}

}  // namespace
