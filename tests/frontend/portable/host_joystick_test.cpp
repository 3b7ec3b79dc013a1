// The host joystick as a pad: exclusive axis thresholds, buttons, and a
// joystick that is missing or goes away.
#include "frontend/portable/host_joystick.h"

#include <gtest/gtest.h>

namespace frontend {
namespace {

class FakeJoystick : public JoystickReader {
 public:
  uint32_t DeviceCount() override { return devices; }
  uint32_t ReadPosition(uint32_t* px, uint32_t* py, uint32_t* pb) override {
    *px = x;
    *py = y;
    *pb = buttons;
    return result;
  }
  uint32_t devices = 1, result = kOk, x = 0x8000, y = 0x8000, buttons = 0;
};

TEST(HostJoystick, AxesAndButtons) {
  struct Case {
    uint32_t x, y, buttons;
    uint16_t pad;
  };
  const Case cases[] = {
      {0x8000, 0x8000, 0, 0x0000},       // centre
      {0x4000, 0xC000, 0, 0x0000},       // on both thresholds: nothing
      {0x3FFF, 0x8000, 0, 0x0004},       // left
      {0xC001, 0x8000, 0, 0x0008},       // right
      {0x8000, 0x3FFF, 0, 0x0001},       // up
      {0x8000, 0xC001, 0x1FF, 0xFF02},   // down, the low eight buttons
  };
  FakeJoystick reader;
  HostJoystick pad(reader);
  ASSERT_TRUE(pad.Detect());
  ASSERT_TRUE(pad.present());
  for (const Case& c : cases) {
    reader.x = c.x;
    reader.y = c.y;
    reader.buttons = c.buttons;
    EXPECT_EQ(pad.GetState(), c.pad) << c.x << "," << c.y;
  }
  reader.x = 0;
  reader.result = JoystickReader::kUnplugged;  // pulled out while running
  EXPECT_EQ(pad.GetState(), 0);
}

TEST(HostJoystick, AMissingJoystickDoesNotStopTheStart) {
  FakeJoystick reader;
  reader.devices = 0;
  HostJoystick pad(reader);
  EXPECT_TRUE(pad.Detect());
  EXPECT_FALSE(pad.present());
  EXPECT_EQ(pad.GetState(), 0);
  reader.devices = 2;
  reader.result = JoystickReader::kUnplugged;
  pad.Detect();
  EXPECT_FALSE(pad.present());
  reader.result = 165;  // another error: a pad may still be there
  pad.Detect();
  EXPECT_TRUE(pad.present());
}

}  // namespace
}  // namespace frontend
