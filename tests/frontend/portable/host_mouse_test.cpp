// The host mouse: capture saves and slows the pointer and boxes it in, the
// first half second reads no movement, offsets from the centre are halved,
// clamped, or dropped as jumps; references end in deletion and release.
#include "frontend/portable/host_mouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontend {
namespace {

class FakeMouseHost : public MouseHost {
 public:
  bool GetMouseParams(int32_t params[3]) override {
    log.push_back("get");
    for (int i = 0; i < 3; ++i) params[i] = system[i];
    return get_ok;
  }
  bool SetMouseParams(const int32_t params[3]) override {
    log.push_back("set " + std::to_string(params[0]) + " " + std::to_string(params[1]) + " " +
                  std::to_string(params[2]));
    if (!set_ok) return false;
    for (int i = 0; i < 3; ++i) system[i] = params[i];
    return true;
  }
  void ShowCursor(bool show) override { log.push_back(show ? "show" : "hide"); }
  void ClipCursor(int32_t change) override { log.push_back("clip " + std::to_string(change)); }
  void WindowCentre(int32_t* x, int32_t* y) override { *x = 400, *y = 300; }
  void GetCursor(int32_t* x, int32_t* y) override { *x = cursor_x, *y = cursor_y; }
  void SetCursor(int32_t x, int32_t y) override { cursor_x = x, cursor_y = y; }
  uint32_t Ticks() override { return now; }
  uint32_t Buttons() override { return buttons; }

  int32_t system[3] = {6, 10, 1};
  bool get_ok = true, set_ok = true;
  int32_t cursor_x = 400, cursor_y = 300;
  uint32_t now = 0xFFFFFF00;  // wraps within the ignore time
  uint32_t buttons = 0;
  std::vector<std::string> log;
};

TEST(HostMouse, CaptureSlowsThePointerAndRestoresItAfter) {
  FakeMouseHost host;
  auto* mouse = new HostMouse(&host);
  EXPECT_TRUE(mouse->SetCapture(true));
  EXPECT_TRUE(mouse->SetCapture(true));  // no change: nothing done
  EXPECT_EQ(host.log, (std::vector<std::string>{"get", "set 999 999 1", "hide", "clip 1"}));
  host.log.clear();
  EXPECT_TRUE(mouse->SetCapture(false));
  EXPECT_EQ(host.log, (std::vector<std::string>{"set 6 10 1", "show", "clip -1"}));

  // Either parameter call failing refuses the capture, leaving the cursor alone.
  for (bool get_fails : {true, false}) {
    host.log.clear();
    host.get_ok = !get_fails;
    host.set_ok = get_fails;
    EXPECT_FALSE(mouse->SetCapture(true));
    EXPECT_FALSE(mouse->captured());
    for (const std::string& call : host.log) EXPECT_TRUE(call == "get" || call.rfind("set", 0) == 0) << call;
  }
  mouse->Release();
}

TEST(HostMouse, MovementIsTheHalvedOffsetFromTheCentre) {
  FakeMouseHost host;
  auto* mouse = new HostMouse(&host);
  int32_t x = 9, y = 9;
  host.cursor_x = 390;
  mouse->GetMovement(&x, &y);  // not captured
  EXPECT_EQ(x, 0);
  EXPECT_EQ(host.cursor_x, 390);

  ASSERT_TRUE(mouse->SetCapture(true));
  host.now += 499;
  mouse->GetMovement(&x, &y);  // the jump into the box is ignored
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  host.now += 1;

  struct Case {
    int32_t cursor_x, cursor_y, x, y;
  } cases[] = {
      {390, 305, 5, -2},     // (centre - cursor) / 2, truncated
      {401, 299, 0, 0},
      {100, 300, 127, 0},    // clamped
      {400, 550, 0, -125},
      {81, 101, 127, 99},
      {-239, -99, 127, 127},  // just inside the jump limits
      {-240, 300, 0, 0},      // |dx| 320: a jump
      {1040, 300, 0, 0},
      {400, 700, 0, 0},       // |dy| 200: a jump
      {400, -100, 0, 0},
  };
  for (const Case& c : cases) {
    host.cursor_x = c.cursor_x;
    host.cursor_y = c.cursor_y;
    mouse->GetMovement(&x, &y);
    EXPECT_EQ(x, c.x) << c.cursor_x << "," << c.cursor_y;
    EXPECT_EQ(y, c.y) << c.cursor_x << "," << c.cursor_y;
    EXPECT_EQ(host.cursor_x, 400);  // back to the centre every time
    EXPECT_EQ(host.cursor_y, 300);
  }
  host.buttons = 3;
  EXPECT_EQ(mouse->GetButtons(), 3u);
  mouse->Release();
}

TEST(HostMouse, InterfacesAndReferences) {
  FakeMouseHost host;
  auto* mouse = new HostMouse(&host);
  void* out = nullptr;
  EXPECT_TRUE(mouse->QueryInterface(debugtools::MouseSource::kId, &out));
  EXPECT_EQ(out, static_cast<debugtools::MouseSource*>(mouse));
  const debugtools::InterfaceId unknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  EXPECT_TRUE(mouse->QueryInterface(unknown, &out));
  const debugtools::InterfaceId other = {0x6B126C9C, 0x60BE, 0x49EE, {0x9F, 0x12, 3, 0x10, 1, 0x15, 0x6D, 0x78}};
  out = mouse;
  EXPECT_FALSE(mouse->QueryInterface(other, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(mouse->AddRef(), 4u);

  // The mouse port takes its source through the same calls.
  ASSERT_TRUE(mouse->SetCapture(true));
  EXPECT_EQ(mouse->Release(), 3u);
  EXPECT_EQ(mouse->Release(), 2u);
  EXPECT_EQ(mouse->Release(), 1u);
  host.log.clear();
  EXPECT_EQ(mouse->Release(), 0u);  // deleted, and the capture let go
  EXPECT_EQ(host.log, (std::vector<std::string>{"set 6 10 1", "show", "clip -1"}));
}

}  // namespace
}  // namespace frontend
