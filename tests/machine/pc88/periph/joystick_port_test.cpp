// The joystick port's two pseudo-ports in each mode, polled once a frame.
#include "machine/pc88/joystick_port.h"

#include <gtest/gtest.h>

#include "machine/framework/device_registry.h"
#include "machine/framework/port_bus.h"

namespace machine {
namespace {

class FakePad final : public PadSource {
 public:
  uint16_t GetState() override {
    ++reads;
    return state;
  }
  uint16_t state = 0;
  int reads = 0;
};

class Joystick : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.Init(PortBus::kMainPorts, &registry));
    ASSERT_TRUE(bus.Connect(&port, JoystickPort::kConnector));
    EXPECT_EQ(registry.Find(0), nullptr);  // ID 0: never registered
    port.SetPad(&pad);
  }
  DeviceRegistry registry;
  PortBus bus;
  JoystickPort port;
  FakePad pad;
};

TEST_F(Joystick, PortsByModeAndPadState) {
  // Pad state: directions up 1, down 2, left 4, right 8; buttons from bit 8.
  struct Case {
    int mode;
    uint16_t state;
    uint32_t a, b;
  } cases[] = {
      {0, 0x0000, 0xFF, 0xFF}, {0, 0x0109, 0xF6, 0xFE}, {0, 0x0200, 0xFF, 0xFD},
      {0, 0x0406, 0xF9, 0xFE}, {0, 0xFFFF, 0xF0, 0xFC}, {1, 0x0100, 0xFF, 0xFD},
      {1, 0x0800, 0xFF, 0xFE}, {2, 0xFFFF, 0xFF, 0xFF}, {7, 0x0100, 0xFF, 0xFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " state " << c.state);
    port.SetMode(c.mode);
    pad.state = c.state;
    bus.Out(0x10B, 1);
    EXPECT_EQ(bus.In(0x10C), c.a);
    EXPECT_EQ(bus.In(0x10D), c.b);
  }
  port.SetPad(nullptr);
  port.SetMode(0);
  bus.Out(0x10B, 1);
  EXPECT_EQ(bus.In(0x10C), 0xFFu);
  EXPECT_EQ(bus.In(0x10D), 0xFFu);
}

TEST_F(Joystick, PadIsReadOnceAFrame) {
  pad.state = 0x0001;
  EXPECT_EQ(bus.In(0x10C), 0xFEu);
  pad.state = 0x0002;
  EXPECT_EQ(bus.In(0x10C), 0xFEu);
  EXPECT_EQ(bus.In(0x10D), 0xFFu);
  bus.Out(0x10B, 0);  // the retrace ends: no new poll
  EXPECT_EQ(bus.In(0x10C), 0xFEu);
  EXPECT_EQ(pad.reads, 1);
  bus.Out(0x10B, 1);
  EXPECT_EQ(pad.reads, 1);  // polled at the next read, not at the retrace
  EXPECT_EQ(bus.In(0x10C), 0xFDu);
  EXPECT_EQ(pad.reads, 2);
}

}  // namespace
}  // namespace machine
