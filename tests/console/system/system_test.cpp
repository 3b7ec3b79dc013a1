// The frame driver's road through the host, pads, battery RAM and state chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/system/system.h"
#include "../core/rom_builder.h"

namespace console {
namespace {

// Records each callback's name in call order and lends buffers only when asked to: a 520x488
// 16-bit frame and 1764 stereo frames of 16-bit sound at 44100.
class FakeHost : public Host {
 public:
  std::vector<std::string> calls;
  bool giveVideo = true, giveAudio = true;
  const int* padValues = nullptr;
  std::vector<uint16_t> frame = std::vector<uint16_t>(520 * 488);
  std::vector<int16_t> sound = std::vector<int16_t>(1764 * 2);
  uint32_t lastQuery = 0;

  void LockVideo(VideoRequest& r) override {
    calls.push_back("LockVideo");
    EXPECT_EQ(r.width, 520);
    EXPECT_EQ(r.height, 488);
    EXPECT_EQ(r.bitsPerPixel, 16);
    // When video is withheld, pixels stays as the system left it, so the frame must run without a
    // buffer.
    if (giveVideo) {
      r.pixels = frame.data();
      r.pitch = 520 * 2;
    }
  }
  void LockAudio(AudioRequest& r) override {
    calls.push_back("LockAudio");
    if (giveAudio) {
      r.samples = sound.data();
      r.rate = 44100;
      r.bitsPerSample = 16;
      r.frames = 1764;
    }
  }
  void ReadPads(PadRequest& r) override {
    calls.push_back("ReadPads");
    lastQuery = r.query;
    // A null pointer means the host gave no pad answer this frame.
    r.values = padValues;
  }
  void UnlockVideo(VideoRequest&) override { calls.push_back("UnlockVideo"); }
  void UnlockAudio(AudioRequest&) override { calls.push_back("UnlockAudio"); }
  void LockSpare() override { calls.push_back("LockSpare"); }
  void UnlockSpare() override { calls.push_back("UnlockSpare"); }
  void Log(const char*) override { calls.push_back("Log"); }
};

// sramCode 0 builds a cartridge with no battery RAM; 3 gives 8192 bytes.
std::vector<uint8_t> Rom(uint8_t sramCode = 0) { return testcarts::MakeRom({.sramCode = sramCode}); }

TEST(SystemFrame, HostCallOrder) {
  struct Case {
    bool video, audio;
    std::vector<std::string> expected;
  };
  // Locks and pad reads always happen, with audio before pads; each unlock happens only when its
  // buffer was given, and video is unlocked last.
  const Case cases[] = {
      {true, true, {"LockVideo", "LockAudio", "UnlockAudio", "ReadPads", "UnlockVideo"}},
      {false, true, {"LockVideo", "LockAudio", "UnlockAudio", "ReadPads"}},
      {true, false, {"LockVideo", "LockAudio", "ReadPads", "UnlockVideo"}},
      {false, false, {"LockVideo", "LockAudio", "ReadPads"}},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.giveVideo = c.video;
    host.giveAudio = c.audio;
    System sys(host);
    auto rom = Rom();
    sys.LoadGame(rom.data(), rom.size(), nullptr, 0);
    sys.RunFrame();
    EXPECT_EQ(host.calls, c.expected);
    EXPECT_EQ(host.lastQuery, 0xF0021u);
  }
}

// The host lends its frame buffer for one frame only: lines drawn after the
// frame ended (a state load, another frame without a buffer) never reach it.
TEST(SystemFrame, FrameBufferIsLentForOneFrame) {
  FakeHost host;
  System sys(host);
  auto rom = Rom();
  sys.LoadGame(rom.data(), rom.size(), nullptr, 0);
  sys.GetBus().WriteIo8(0x2100, 0x0F);  // display on: every line is drawn
  sys.RunFrame();
  // Marks every pixel once the frame is over, so any later write shows up.
  std::fill(host.frame.begin(), host.frame.end(), uint16_t(0xABCD));
  // Drawn after the frame ended, so the buffer must no longer be in reach.
  sys.GetPpu().RenderLine(10);
  host.giveVideo = false;
  sys.RunFrame();
  EXPECT_EQ(std::count(host.frame.begin(), host.frame.end(), uint16_t(0xABCD)), long(host.frame.size()));
}

TEST(SystemFrame, PadAnswersBecomePadWords) {
  // Position in the host's answer -> PadWord bit.
  const PadWord bits[12] = {kPadRight, kPadLeft, kPadDown, kPadUp, kPadA, kPadB,
                            kPadX, kPadY, kPadL, kPadR, kPadStart, kPadSelect};
  FakeHost host;
  System sys(host);
  auto rom = Rom();
  sys.LoadGame(rom.data(), rom.size(), nullptr, 0);
  for (int pad = 0; pad < 4; ++pad) {
    for (int i = 0; i < 12; ++i) {
      // 4 pads times 12 buttons; only one button is pressed per frame.
      int values[48] = {};
      values[pad * 12 + i] = 1;
      host.padValues = values;
      sys.RunFrame();
      // Only the pressed pad gets the button's bit; the others read 0.
      for (int p = 0; p < 4; ++p) EXPECT_EQ(sys.GetBus().pads[p], p == pad ? bits[i] : 0);
    }
  }
  // Bit 11 A ... bit 0 RIGHT, as the joypad registers read them.
  EXPECT_EQ(kPadA, 1 << 11);
  EXPECT_EQ(kPadSelect, 1 << 5);

  host.padValues = nullptr;  // no answer keeps the last words
  sys.RunFrame();
  // The last answer in the loop pressed Select on pad 3, and that word is kept.
  EXPECT_EQ(sys.GetBus().pads[3], kPadSelect);
}

TEST(SystemSram, CopiesTheBatteryRam) {
  FakeHost host;
  System sys(host);
  auto none = Rom(0);
  sys.LoadGame(none.data(), none.size(), nullptr, 0);
  uint8_t* data = nullptr;
  // 99 is set so the test can see GetSram overwrite it with 0.
  size_t size = 99;
  sys.GetSram(data, size);
  EXPECT_EQ(size, 0u);
  // The caller frees what GetSram returns; here data was never set, so it is null.
  delete[] data;

  auto withRam = Rom(3);
  std::vector<uint8_t> saved(8192);
  for (size_t i = 0; i < saved.size(); ++i) saved[i] = uint8_t(i * 3);
  System sys2(host);
  sys2.LoadGame(withRam.data(), withRam.size(), saved.data(), saved.size());
  sys2.GetSram(data, size);
  ASSERT_EQ(size, 8192u);
  EXPECT_EQ(0, std::memcmp(data, saved.data(), size));
  delete[] data;
}

// Owns the chunks a save hands back and frees all count entries when it goes out of scope.
struct Chunks {
  StateChunk list[kStateChunkCount] = {};
  int count = 0;
  ~Chunks() { FreeChunks(list, count); }
  const StateChunk* Find(const char* name) const { return FindChunk(list, count, name); }
};

TEST(SystemState, ChunkNamesAndSizes) {
  FakeHost host;
  System sys(host);
  auto rom = Rom(3);
  sys.LoadGame(rom.data(), rom.size(), nullptr, 0);
  Chunks c;
  c.count = sys.SaveState(c.list);
  // One header chunk, nine bus chunks and a trailing chunk make at least 11.
  ASSERT_GE(c.count, 11);
  EXPECT_STREQ(c.list[0].name, "tag1");
  EXPECT_EQ(c.list[0].size, 4u);
  EXPECT_STREQ(c.list[c.count - 1].name, "tag2");
  EXPECT_EQ(c.list[c.count - 1].size, 12u);
  const std::pair<const char*, uint32_t> bus[9] = {
      {"tag3", 131072}, {"tag4", 8192}, {"tag5", 65536}, {"tag6", 544}, {"tag7", 512},
      {"tag8", 236},    {"tag9", 76},   {"tag10", 160},  {"tag11", 8}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(c.list[1 + i].name, bus[i].first);
    EXPECT_EQ(c.list[1 + i].size, bus[i].second);
  }
}

TEST(SystemState, SaveThenLoadIntoAFreshSystemGivesTheSameBytes) {
  FakeHost host;
  auto rom = Rom(3);
  System a(host);
  a.LoadGame(rom.data(), rom.size(), nullptr, 0);
  Bus& ba = a.GetBus();
  for (int i = 0; i < Bus::kWorkRamSize; i += 97) ba.workRam[i] = uint8_t(i);
  ba.vram[100] = 1;
  // Each write hits the last byte of its array (543, 511, 75, 159, 7, 8191), so a chunk cut short
  // would drop it.
  ba.oam[543] = 2;
  ba.cgram[511] = 3;
  ba.registers[reg::kMemsel] = 1;
  ba.latches[75] = 4;
  ba.hdma[159] = 5;
  ba.soundPorts[7] = 6;
  ba.cartridge.Sram()[8191] = 7;
  Chunks saved;
  saved.count = a.SaveState(saved.list);

  System b(host);
  b.LoadGame(rom.data(), rom.size(), nullptr, 0);
  // The same game is loaded first, so the state is applied over an identical cartridge.
  b.LoadState(saved.list, saved.count);
  Chunks again;
  again.count = b.SaveState(again.list);
  ASSERT_EQ(again.count, saved.count);
  for (int i = 0; i < saved.count; ++i) {
    SCOPED_TRACE(saved.list[i].name);
    ASSERT_EQ(again.list[i].size, saved.list[i].size);
    EXPECT_EQ(0, std::memcmp(again.list[i].data, saved.list[i].data, saved.list[i].size));
  }
  // The loader re-applies the ROM speed from the restored MEMSEL.
  EXPECT_EQ(b.GetBus().pages.cost8[PageTables::PageOf(0x808000)], 6);
}

TEST(SystemState, ShortAndUnknownChunksChangeNothing) {
  FakeHost host;
  auto rom = Rom(3);
  System sys(host);
  sys.LoadGame(rom.data(), rom.size(), nullptr, 0);
  sys.GetBus().workRam[0] = 0x42;
  uint8_t small[4] = {1, 2, 3, 4};
  // Each name gets fewer bytes than its chunk size or is unknown; none of them may be applied.
  StateChunk hostile[3] = {{"tag3", 4, small}, {"tag4", 1, small}, {"tagX", 4, small}};
  sys.LoadState(hostile, 3);
  EXPECT_EQ(sys.GetBus().workRam[0], 0x42);
  EXPECT_EQ(sys.GetBus().cartridge.Sram()[0], 0xAA);
  // An empty list with a null pointer changes nothing.
  sys.LoadState(nullptr, 0);
  EXPECT_EQ(sys.GetBus().workRam[0], 0x42);
}

TEST(SystemLoad, ResetMapsTheNewGame) {
  FakeHost host;
  System sys(host);
  auto lo = Rom();
  sys.LoadGame(lo.data(), lo.size(), nullptr, 0);
  EXPECT_TRUE(sys.IsGameLoaded());
  auto hi = testcarts::MakeRom({.hiRom = true});
  sys.LoadGame(hi.data(), hi.size(), nullptr, 0);
  // In the HiROM image, bank $C0 maps from the start of the ROM, so this byte proves the second
  // LoadGame remapped the banks.
  uintptr_t e = sys.GetBus().pages.read[PageTables::PageOf(0xC00000)];
  ASSERT_TRUE(PageTables::IsMemory(e));
  EXPECT_EQ(*PageTables::HostByte(e, 0xC00010), hi[0x10]);
}

}  // namespace
}  // namespace console
