// Binding evaluation, the pad answer, PollAnyInput's order and the dialog's texts.
#include "console/shell/portable/input.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

PadBindings DefaultPad0() {
  PadBindings b{};
  for (int i = 0; i < 8; ++i) b.buttons[0][i] = Unpack(DefaultButtonKeys[i] | 0x100);
  for (int d = 0; d < 4; ++d) b.directions[0][d] = Unpack(DefaultDirectionKeys[d] | 0x100);
  return b;
}

TEST(PadAnswer, CoreQueryGivesFortyEightIntsInOrder) {
  PadBindings bindings = DefaultPad0();
  bindings.buttons[3][6] = Unpack(0x101);  // pad 3 START on ESC
  InputSnapshot in;
  in.foreground = true;
  in.keys[0x2D] = 0x80;  // X -> pad 0 A
  in.keys[0xCD] = 0x80;  // cursor right
  in.keys[0x39] = 0x80;  // Space -> SELECT
  in.keys[0x01] = 0x80;
  int answer[kPadAnswerInts];
  ASSERT_EQ(FillPadAnswer(0xF0021, bindings, in, answer), 48);
  // RIGHT LEFT DOWN UP A B X Y L R START SELECT
  const int pad0[12] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(answer[i], pad0[i]) << i;
  for (int i = 12; i < 48; ++i) EXPECT_EQ(answer[i], i == 36 + 10 ? 1 : 0) << i;

  in.foreground = false;  // another window has the focus
  FillPadAnswer(0xF0021, bindings, in, answer);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(answer[i], 0);
}

TEST(PadAnswer, QueryWordShapesTheAnswer) {
  PadBindings bindings = DefaultPad0();
  bindings.buttons[5][2] = Unpack(0x110);
  InputSnapshot in;
  in.foreground = true;
  in.keys[0x10] = 0x80;
  int answer[kPadAnswerInts];
  EXPECT_EQ(FillPadAnswer(0x200000 | 3 << 2, bindings, in, answer), 3);  // pad 5, 3 buttons
  EXPECT_EQ(answer[2], 1);
  EXPECT_EQ(FillPadAnswer(0xFFFF0000 | 63 << 2 | 1, bindings, in, answer), 16 * 67);
}

TEST(Binding, AxesButtonsAndWildValues) {
  InputSnapshot in;
  in.foreground = true;
  in.joystickCount = 2;
  in.joysticks[0].x = 50;
  in.joysticks[0].y = -51;
  in.joysticks[1].x = 51;
  in.joysticks[1].buttons[15] = 0x80;
  in.joysticks[1].buttons[16] = 0x80;
  in.keys[0] = 0x80;
  struct Case {
    Binding b;
    bool active;
  };
  const Case cases[] = {
      {{5, 0}, false},   // X of exactly 50 is not right
      {{6, 1}, true},    // Y -51: up
      {{6, 0}, false},
      {{8, 0}, true},    // joystick 1 right
      {{10, 15}, true},  // joystick 1 button 15
      {{10, 16}, false}, // buttons end at 15
      {{11, 0}, false},  // joystick 2 is not attached
      {{53, 0}, false},  // joystick 16 never exists
      {{1, 0}, false},   // key 0: unbound
      {{2, 0}, false},   // types 2-4 are never active
      {{255, 255}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBindingActive(in, c.b), c.active) << c.b.type << "/" << c.b.index;
  EXPECT_EQ(Unpack(-1).type, 255);  // a negative value from the file stays inside the tables
  EXPECT_EQ(Unpack(-1).index, 255);
  in.foreground = false;
  EXPECT_FALSE(IsBindingActive(in, Binding{6, 1}));
}

TEST(Binding, PollAnyInputOrder) {
  InputSnapshot in;
  EXPECT_EQ(PollAnyInput(in), 0);
  in.joystickCount = 2;
  in.joysticks[1].y = -80;
  EXPECT_EQ(PollAnyInput(in), (6 + 3) << 8 | 1);  // Y axis last
  in.joysticks[0].x = -60;
  EXPECT_EQ(PollAnyInput(in), 5 << 8 | 1);  // X axis before Y
  in.joysticks[1].buttons[3] = 0x80;
  EXPECT_EQ(PollAnyInput(in), (7 + 3) << 8 | 3);  // buttons before axes
  in.keys[0x94] = 0x80;  // kanji and eisu keys never count
  in.keys[0x3A] = 0x80;
  EXPECT_EQ(PollAnyInput(in), (7 + 3) << 8 | 3);
  in.keys[0xC8] = 0x80;
  in.keys[0x2C] = 0x80;
  EXPECT_EQ(PollAnyInput(in), 0x12C);  // the lowest key first; no foreground needed
}

TEST(KeyConfigTexts, NamesAndBindingTexts) {
  EXPECT_STREQ(KeyNameTable[0x00], "invalid");
  EXPECT_STREQ(KeyNameTable[0x2B], "_");
  EXPECT_STREQ(KeyNameTable[0x0D], "");
  EXPECT_STREQ(KeyNameTable[0x3A], "\x89\x70\x90\x94");  // 英数 in CP932
  EXPECT_STREQ(KeyNameTable[0xC8], "\x81\xAA");          // ↑
  EXPECT_STREQ(KeyNameTable[0x7B], "\x96\xB3\x95\xCF\x8A\xB7");  // 無変換
  EXPECT_STREQ(KeyNameTable[0xDD], "R-Menu");
  const struct {
    PadBinding b;
    const char* text;
  } cases[] = {
      {0x100, "invalid"}, {0x12D, "X"}, {0x1CD, "\x81\xA8"}, {5 << 8 | 1, "PAD[0] left"},
      {5 << 8, "PAD[0] right"}, {9 << 8, "PAD[1] down"}, {9 << 8 | 1, "PAD[1] up"}, {10 << 8 | 4, "PAD[1] 4"},
  };
  char text[64];
  for (auto c : cases) {
    BindingText(c.b, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  EXPECT_EQ(KeyConfigSlotMap[8].direction, true);
  EXPECT_EQ(KeyConfigSlotMap[8].slot, 3);  // edit 1108 is UP
  EXPECT_EQ(KeyConfigSlotMap[11].slot, 0);  // edit 1111 is RIGHT
}

TEST(KeyConfigTexts, RepeatRule) {
  EXPECT_FALSE(ShouldStoreInput(0, 0x12D, 0, 10000));
  EXPECT_FALSE(ShouldStoreInput(0x12D, 0x12D, 1000, 1500));
  EXPECT_TRUE(ShouldStoreInput(0x12D, 0x12D, 1000, 1501));
  EXPECT_TRUE(ShouldStoreInput(0x12C, 0x12D, 1000, 1001));
}

}  // namespace
}  // namespace shell
