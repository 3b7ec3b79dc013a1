// The draw backends' status word without a display: a new frame size asks
// for a full redraw until the next frame is unlocked.
#include <gtest/gtest.h>

#include "frontend/draw_backends.h"

namespace frontend {
namespace {

constexpr uint32_t kFullRedraw = 1u << 1;

TEST(FullScreenDraw, ResizeAsksForAFullRedraw) {
  FullScreenDraw draw(nullptr, nullptr, nullptr);
  ASSERT_TRUE(draw.Resize(640, 400));
  uint8_t* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(draw.Lock(&pixels, &pitch));
  EXPECT_EQ(pitch, 640);
  ASSERT_TRUE(draw.Unlock());
  EXPECT_EQ(draw.GetStatus() & kFullRedraw, 0u);
  ASSERT_TRUE(draw.Resize(640, 200));
  EXPECT_NE(draw.GetStatus() & kFullRedraw, 0u);
  ASSERT_TRUE(draw.Lock(&pixels, &pitch));
  ASSERT_TRUE(draw.Unlock());
  EXPECT_EQ(draw.GetStatus() & kFullRedraw, 0u);
}

}  // namespace
}  // namespace frontend
