// The drivers' buffer arithmetic: the DirectSound buffer holds the whole
// length, each waveOut buffer a quarter of it in multiples of 8 bytes, the
// timer runs at a fifth of the length, and a fill reaches up to the play
// cursor across the buffer's end.
#include <gtest/gtest.h>

#include "frontend/sound/sound_drivers.h"

namespace frontend {
namespace {

TEST(SoundDriverSizes, BuffersAndTimerPeriod) {
  EXPECT_EQ(DirectSoundBufferBytes(44100, 2, 200), 35280u);  // 8820 frames: exactly 200 ms
  EXPECT_EQ(WaveOutBufferBytes(44100, 2, 200), 8816u);       // one frame less than a quarter
  EXPECT_EQ(DirectSoundBufferBytes(11025, 2, 50), 2200u);    // 2205 down to a multiple of 8
  EXPECT_EQ(WaveOutBufferBytes(22050, 1, 1000), 11024u);
  EXPECT_EQ(TimerSoundDriver::PeriodFor(200), 40u);
  EXPECT_EQ(TimerSoundDriver::PeriodFor(50), 10u);
}

TEST(SoundDriverFill, UpToThePlayCursorInWholeFrames) {
  struct Case {
    uint32_t play, last, size;
    int shift;
    bool restart;
    int32_t bytes;
  } cases[] = {
      {1000, 4, 35280, 2, false, 996},
      {1003, 4, 35280, 2, false, 996},    // part of a frame waits
      {100, 35000, 35280, 2, false, 380},  // the cursor wrapped
      {500, 500, 35280, 2, false, 0},
      {0, 0, 35280, 2, true, 35280},      // restored: the whole buffer
      {501, 500, 35280, 1, false, 0},     // mono: frames of 2 bytes
      {502, 500, 35280, 1, false, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BytesToFill(c.play, c.last, c.size, c.shift, c.restart), c.bytes)
        << "play " << c.play << " last " << c.last << (c.restart ? " restart" : "");
}

}  // namespace
}  // namespace frontend
