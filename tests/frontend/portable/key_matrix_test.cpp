// The keyboard device: host keys to matrix rows through tables A and B and
// every kind of pair, the numeric-pad release pairs, the half-width key,
// inactivity, the per-frame key-state fetch, lock lamps and the port bus.
#include "frontend/portable/key_matrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "frontend/portable/status_bar.h"
#include "frontend/portable/virtual_keys.h"
#include "machine/framework/device_registry.h"
#include "machine/framework/port_bus.h"

namespace frontend {
namespace {

// Bit 24 of a key message's flags, marking an extended key: with it 0x0D is the pad's enter (row E
// bit 1) rather than return (row E bit 0), and INS or a cursor key is told apart from its
// numeric-pad twin.
constexpr uint32_t kExtended = 1u << 24;

// Stands in for the host: Prepare decides whether Init succeeds, KeyboardSubtype picks the table,
// and FetchKeyState hands over the 256-byte key state the matrix reads on each frame.
class FakeKeyHost : public KeyHost {
 public:
  bool Prepare() override { return prepared; }
  // Every call is counted, refused ones too; with answer false the buffer is left untouched and
  // false returned, standing for an answer that came too late.
  bool FetchKeyState(uint8_t* out) override {
    ++fetches;
    if (!answer) return false;
    std::memcpy(out, state, sizeof state);
    return true;
  }
  uint32_t KeyboardSubtype() override { return subtype; }

  bool prepared = true;
  bool answer = true;
  uint32_t subtype = 0;
  // Indexed by virtual key code: as the cases use it, 0x01 marks a lock that is on and 0x80 a key
  // that is held, so caps at 0x80 alone presses nothing.
  uint8_t state[256] = {};
  int fetches = 0;
};

using Keys = std::set<std::pair<int, int>>;  // pressed (row, bit)

struct KeyMatrixTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(keys.Init(&host));
    keys.SetActive(true);
  }
  // Subtype 0x0D01 is one of those that select table B. ApplyConfig comes before Reset so the
  // reset sees the new flags and BASIC mode, as the port test shows with its reset write.
  void Configure(bool table_b, bool ten_key, int32_t basic) {
    host.subtype = table_b ? 0x0D01 : 0;
    machine::ConfigRecord record;
    record.Flags = ten_key ? uint32_t(machine::kFlagCursorAsTenKey) : 0u;
    record.BASIC = basic;
    keys.ApplyConfig(record);
    keys.Reset();
  }
  // Reads all sixteen rows and collects each cleared bit; rows only change at a VSync(1), so this
  // shows the last computed frame.
  Keys Pressed() {
    Keys pressed;
    for (int row = 0; row < 16; ++row) {
      uint32_t value = keys.ReadRow(uint32_t(row));
      for (int bit = 0; bit < 8; ++bit)
        if (!(value >> bit & 1)) pressed.insert({row, bit});
    }
    return pressed;
  }

  FakeKeyHost host;
  StatusBar status;
  KeyMatrix keys{&status};
};

TEST_F(KeyMatrixTest, KeysReachTheirMatrixCells) {
  struct Case {
    bool table_b;
    bool ten_key;
    int32_t basic;
    uint8_t vk;         // held through a key message (0: none)
    bool extended;
    uint8_t state_vk;   // set in the fetched key state (0: none)
    uint8_t state;
    Keys pressed;
    const char* what;
  };
  const Case cases[] = {
      {false, false, 0, 0x41, false, 0, 0, {{2, 1}}, "A"},
      {false, false, 0, 0x60, false, 0, 0, {{0, 0}}, "numeric pad 0"},
      {false, false, 0, vk::kInsert, false, 0, 0, {{0, 0}}, "pad 0 with NumLock off"},
      {false, false, 0, vk::kInsert, true, 0, 0, {{8, 3}, {8, 6}, {0xC, 6}}, "INS: INS/DEL, SHIFT, INS"},
      {false, false, 0, 0x0D, false, 0, 0, {{1, 7}, {0xE, 0}}, "return"},
      {false, false, 0, 0x0D, true, 0, 0, {{1, 7}, {0xE, 1}}, "pad enter"},
      {false, false, 0, 0x75, false, 0, 0, {{9, 1}, {8, 6}, {0xC, 0}}, "F6 = shift F1"},
      {false, false, 0, 0xE2, false, 0, 0, {{7, 7}}, "underscore"},
      {false, false, 0, vk::kUp, true, 0, 0, {{8, 1}}, "cursor up"},
      {false, false, 0, 0, false, vk::kCapital, 0x01, {{0xA, 7}}, "caps lock on"},
      {false, false, 0, 0, false, vk::kCapital, 0x80, {}, "caps held but not locked"},
      {false, false, 0, 0, false, vk::kKana, 0x01, {{8, 5}}, "kana lock"},
      {false, false, 0, vk::kDown, true, vk::kDown, 0x80, {{0xA, 1}}, "cursor down"},
      {false, true, 0, vk::kDown, true, vk::kDown, 0x80, {{0, 2}}, "cursor down as pad 2"},
      {false, false, 0x02, vk::kDown, true, vk::kDown, 0x80, {{0xA, 1}, {8, 1}, {8, 6}},
       "two-cursor mode: down is shift+up too"},
      {false, false, 0x02, vk::kLeft, true, vk::kLeft, 0x80, {{0xA, 2}, {8, 2}, {8, 6}}, "two-cursor left"},
      {true, false, 0, 0x92, false, 0, 0, {{1, 4}}, "B: pad ="},
      {true, false, 0, 0xDF, false, 0, 0, {{7, 7}}, "B: underscore"},
      {true, false, 0, 0xE2, false, 0, 0, {}, "B has no E2"},
      {true, false, 0, 0x70, false, 0, 0, {{9, 1}, {0xC, 0}}, "B: F1"},
      {true, false, 0, vk::kInsert, true, 0, 0, {{0xC, 6}}, "B: INS"},
      {true, false, 0, vk::kDown, true, vk::kDown, 0x80, {{0xA, 1}}, "B: cursor down held"},
      {true, true, 0, vk::kDown, true, vk::kDown, 0x80, {{0, 2}}, "B: cursor down as pad 2"},
  };
  // Each case starts from nothing held and its own table, flags and BASIC mode, then sends at most
  // one key message and sets at most one state byte.
  for (const Case& c : cases) {
    keys.SetActive(true);  // clears the down table
    Configure(c.table_b, c.ten_key, c.basic);
    std::memset(host.state, 0, sizeof host.state);
    if (c.vk) keys.KeyDown(c.vk, c.extended ? kExtended : 0);
    if (c.state_vk) host.state[c.state_vk] = c.state;
    // The key message and the state byte only reach the rows once a frame starts, so this call
    // must follow both.
    keys.VSync(1);
    EXPECT_EQ(Pressed(), c.pressed) << c.what;
  }
}

TEST_F(KeyMatrixTest, KeyboardSubtypeChoosesTheTable) {
  // 0x0D01 and 0x0401 select table B; 0, 0x0201 and 0x0001 leave table A.
  const std::pair<uint32_t, bool> cases[] = {
      {0x0000, false}, {0x0D01, true}, {0x0401, true}, {0x0201, false}, {0x0001, false}};
  for (auto [subtype, b] : cases) {
    host.subtype = subtype;
    keys.ApplyConfig(machine::ConfigRecord{});
    EXPECT_EQ(keys.uses_table_b(), b) << subtype;
  }
}

// Pad 8 read with NumLock on and released as the up cursor (NumLock off by then): table A treats
// the two as one key, so the release clears row 1 bit 0.
TEST_F(KeyMatrixTest, ReleasingOneKeyOfANumericPadPairReleasesBoth) {
  Configure(false, false, 0);
  keys.KeyDown(vk::kNumpad8, 0);  // pressed with NumLock on
  keys.VSync(1);
  EXPECT_EQ(Pressed(), (Keys{{1, 0}}));
  keys.KeyUp(vk::kUp, 0);  // released after NumLock went off
  keys.VSync(1);
  EXPECT_EQ(Pressed(), Keys{});

  // Here the release of up leaves pad 8 held, so row 1 bit 0 stays pressed.
  Configure(true, false, 0);  // table B keeps them apart
  keys.KeyDown(vk::kNumpad8, 0);
  keys.KeyUp(vk::kUp, 0);
  keys.VSync(1);
  EXPECT_EQ(Pressed(), (Keys{{1, 0}}));
}

// Press and release arrive together, yet row D bit 3 reads pressed in frames 0 and 1 and is clear
// in frame 2.
TEST_F(KeyMatrixTest, TheHalfWidthKeyReadsPressedForTwoFrames) {
  Configure(false, false, 0);
  keys.KeyDown(vk::kHalfWidthA, 0);
  keys.KeyUp(vk::kHalfWidthA, 0);  // its release comes at once
  for (int frame = 0; frame < 3; ++frame) {
    keys.VSync(1);
    EXPECT_EQ(Pressed(), (frame < 2 ? Keys{{0xD, 3}} : Keys{})) << frame;
  }
}

TEST_F(KeyMatrixTest, RowsHoldForTheFrameAndInactiveRowsReadFF) {
  Configure(false, false, 0);
  EXPECT_EQ(keys.ReadRow(0x02), 0xFFu);
  keys.KeyDown(0x41, 0);
  EXPECT_EQ(keys.ReadRow(0x02), 0xFFu);  // computed once per frame
  keys.VSync(0);                         // a retrace write of 0 starts no frame
  EXPECT_EQ(keys.ReadRow(0x02), 0xFFu);
  keys.VSync(1);
  // 0x12 AND 15 is row 2, and 0xFD has bit 1 clear: the A held since before the frame started.
  EXPECT_EQ(keys.ReadRow(0x12), 0xFDu);  // port AND 15

  // While inactive every row reads 0xFF, even after a new frame that would press row A from caps
  // lock.
  keys.SetActive(false);  // a menu opens
  for (uint32_t port = 0; port < 16; ++port) EXPECT_EQ(keys.ReadRow(port), 0xFFu);
  host.state[vk::kCapital] = 1;  // toggled: would press row A if the matrix looked
  keys.VSync(1);
  for (uint32_t port = 0; port < 16; ++port) EXPECT_EQ(keys.ReadRow(port), 0xFFu);
  host.state[vk::kCapital] = 0;
  keys.SetActive(true);  // back with no key down
  keys.VSync(1);
  EXPECT_EQ(keys.ReadRow(0x02), 0xFFu);
}

// The second fetch is refused, so row A bit 7 stays pressed from the first frame's state even
// though caps is now off.
TEST_F(KeyMatrixTest, ALateAnswerKeepsThePreviousKeyState) {
  Configure(false, false, 0);
  host.state[vk::kCapital] = 1;
  keys.VSync(1);
  EXPECT_EQ(Pressed(), (Keys{{0xA, 7}}));
  host.answer = false;
  host.state[vk::kCapital] = 0;
  keys.VSync(1);
  EXPECT_EQ(Pressed(), (Keys{{0xA, 7}}));
}

TEST_F(KeyMatrixTest, LockLampsFollowTheKeyStateEveryFrame) {
  Configure(false, false, 0);
  host.state[vk::kCapital] = 1;
  host.state[vk::kScroll] = 1;
  keys.VSync(1);
  EXPECT_EQ(status.LampWord(StatusBar::kCapsLamp), 1u);
  EXPECT_EQ(status.LampWord(StatusBar::kKanaLamp), 1u);  // table A: scroll lock

  // Table B takes the kana lamp from the kana key, so the scroll lock still set above no longer
  // lights it.
  Configure(true, false, 0);
  keys.VSync(1);
  EXPECT_EQ(status.LampWord(StatusBar::kKanaLamp), 0u);  // table B: the kana key
  host.state[vk::kKana] = 1;
  keys.VSync(1);
  EXPECT_EQ(status.LampWord(StatusBar::kKanaLamp), 1u);
  // Inactive (another program has the focus): the lamps still follow.
  keys.SetActive(false);
  host.state[vk::kCapital] = 0;
  host.state[vk::kKana] = 0;
  keys.VSync(1);
  EXPECT_EQ(status.LampWord(StatusBar::kCapsLamp), 0u);
  EXPECT_EQ(status.LampWord(StatusBar::kKanaLamp), 0u);
  host.state[vk::kCapital] = 1;
  host.answer = false;  // no answer in time: the lamps keep their state
  keys.VSync(1);
  EXPECT_EQ(status.LampWord(StatusBar::kCapsLamp), 0u);
  host.answer = true;
  keys.VSync(1);
  EXPECT_EQ(status.LampWord(StatusBar::kCapsLamp), 1u);
}

// Reset (out 0x108) turns on two-cursor mode from BASIC 0x02, then the retrace write (out 0x10B,
// 1) starts a frame: 0xBD has bits 1 and 6 clear (up and shift) and row A's 0xFD is the held down.
TEST_F(KeyMatrixTest, ServesItsPortsOnTheMainBus) {
  machine::DeviceRegistry registry;
  machine::PortBus bus;
  ASSERT_TRUE(bus.Init(machine::PortBus::kMainPorts, &registry));
  ASSERT_TRUE(bus.Connect(&keys, KeyMatrix::kConnectors));
  machine::ConfigRecord record;
  record.BASIC = 0x02;
  keys.ApplyConfig(record);
  bus.Out(0x108, 0);  // machine reset: two-cursor mode from BASIC
  keys.KeyDown(vk::kDown, kExtended);
  host.state[vk::kDown] = 0x80;
  bus.Out(0x10B, 1);  // vertical retrace
  EXPECT_EQ(bus.In(0x08), 0xBDu);  // shift and up
  EXPECT_EQ(bus.In(0x0A), 0xFDu);
  EXPECT_EQ(bus.In(0x02), 0xFFu);
  EXPECT_EQ(bus.In(0x10), 0xFFu);  // port 0x10 is not the keyboard's
}

// Init fails when Prepare refuses, and the device then reports a zero ID and status size.
TEST(KeyMatrix, InitFailsWithoutItsHandOver) {
  FakeKeyHost host;
  host.prepared = false;
  KeyMatrix keys;
  EXPECT_FALSE(keys.Init(&host));
  EXPECT_EQ(keys.GetID(), 0u);
  EXPECT_EQ(keys.GetStatusSize(), 0u);
}

}  // namespace
}  // namespace frontend
