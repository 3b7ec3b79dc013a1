// The timing cartridges run headless through System::RunFrame: 300 frames,
// results checked in work RAM, and a save state replayed.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/core/registers.h"
#include "console/system/system.h"
#include "timing_results.h"

using namespace console;
namespace tc = timingcart;

namespace {

// Pad 1 and pad 2 words of frame f: every button shows up over the run.
PadWord Pad1(int f) { return PadWord(((f * 37) ^ (f >> 2)) & 0xFFF); }
// Both words are masked to the 12 button bits. At frame 0, pad 1 reads 0 and pad 2 reads ~0 &
// 0xFFF = 0xFFF (every button down). At frame 1, pad 1 reads 37 = 0x025 and pad 2 reads ~91 &
// 0xFFF = 0xFA4.
PadWord Pad2(int f) { return PadWord(~(f * 91) & 0xFFF); }

// A host without a screen or speaker that scripts the pads.
class ScriptHost : public Host {
 public:
  // This is the frame whose pads ReadPads reports. CartRun::Frames raises it only after RunFrame
  // returns, so pads read during frame n come from Pad1(n) and Pad2(n).
  int frame = 0;
  void LockVideo(VideoRequest&) override {}
  void LockAudio(AudioRequest&) override {}
  void ReadPads(PadRequest& r) override {
    // Slot i of each pad's twelve values is 1 when the bit kOrder[i] is set in that pad's word.
    static constexpr PadWord kOrder[12] = {kPadRight, kPadLeft, kPadDown, kPadUp, kPadA,     kPadB,
                                           kPadX,     kPadY,    kPadL,    kPadR,  kPadStart, kPadSelect};
    // Pads 3 and 4 stay released for the whole run.
    const PadWord words[4] = {Pad1(frame), Pad2(frame), 0, 0};
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < 12; ++i) values_[p * 12 + i] = (words[p] & kOrder[i]) ? 1 : 0;
    // r.values points into the member buffer, so it stays readable after ReadPads returns, until
    // the next call rewrites it.
    r.values = values_;
  }
  void UnlockVideo(VideoRequest&) override {}
  void UnlockAudio(AudioRequest&) override {}

 private:
  // Four pads of twelve buttons each.
  int values_[48] = {};
};

// A missing or unreadable file gives an empty vector. The tests catch it through their 131072-byte
// size assertion.
std::vector<uint8_t> ReadCart(const char* name) {
  std::ifstream in(std::string(CART_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// This is one FNV-1a pass: each byte is XORed in, then the hash is multiplied by the 64-bit FNV
// prime. Passing the previous h back in chains several buffers into one hash.
uint64_t Fnv(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// Everything a frame leaves behind that the program can see.
uint64_t MachineHash(System& sys) {
  Bus& bus = sys.GetBus();
  // The hash starts from the 64-bit FNV offset basis. The buffers are folded in a fixed order, so
  // the same machine state always gives the same value.
  uint64_t h = 0xCBF29CE484222325ull;
  h = Fnv(h, bus.workRam.data(), Bus::kWorkRamSize);
  h = Fnv(h, bus.vram.data(), bus.vram.size());
  h = Fnv(h, bus.oam.data(), bus.oam.size());
  h = Fnv(h, bus.cgram.data(), bus.cgram.size());
  h = Fnv(h, bus.registers.data(), bus.registers.size());
  h = Fnv(h, bus.latches.data(), bus.latches.size());
  h = Fnv(h, bus.hdma.data(), bus.hdma.size());
  h = Fnv(h, bus.cartridge.Sram(), bus.cartridge.SramBytes());
  return h;
}

struct CartRun {
  // host must stay declared before sys. sys is built from host, and members are initialized in
  // declaration order.
  ScriptHost host;
  System sys{host};
  // No battery data is passed, so SRAM starts from whatever Load fills it with.
  explicit CartRun(const std::vector<uint8_t>& image) { sys.LoadGame(image.data(), image.size(), nullptr, 0); }
  // When hashes is given, one machine hash is appended per frame, taken after that frame has run.
  void Frames(int n, std::vector<uint64_t>* hashes = nullptr) {
    for (int i = 0; i < n; ++i) {
      sys.RunFrame();
      // host.frame is raised after the frame runs, so it counts finished frames.
      ++host.frame;
      if (hashes) hashes->push_back(MachineHash(sys));
    }
  }
  uint8_t Wram(uint32_t a) { return sys.GetBus().workRam[a]; }
  // This is a little-endian read: bytes 0x34 at a and 0x12 at a + 1 give 0x1234.
  uint16_t Wram16(uint32_t a) { return uint16_t(Wram(a) | Wram(a + 1) << 8); }
};

class TimingCart : public ::testing::TestWithParam<const char*> {};

TEST_P(TimingCart, Runs300FramesAndLeavesItsResults) {
  const auto image = ReadCart(GetParam());
  // A cartridge that is not exactly 128 KB, including the empty vector from a missing file, means
  // the build did not produce it.
  ASSERT_EQ(image.size(), 131072u) << "cartridge not built: " << GetParam();
  CartRun run(image);
  // The layout expected from the file name must match what header detection chose on its own.
  const bool hi = std::string(GetParam()).find("hirom") != std::string::npos;
  ASSERT_EQ(run.sys.GetBus().cartridge.IsHiRom(), hi);

  // The counters are sampled at frame 150, so the differences below cover only the last 150 frames
  // and ignore set-up.
  run.Frames(150);
  const uint16_t nmis150 = run.Wram16(tc::kNmiCount);
  const uint16_t irqs150 = run.Wram16(tc::kIrqCount);
  run.Frames(150);
  Bus& bus = run.sys.GetBus();

  EXPECT_EQ(std::memcmp(&bus.workRam[tc::kMagic], "TIMG", 4), 0);
  EXPECT_EQ(run.Wram(tc::kLayout), hi ? 1 : 0);
  EXPECT_EQ(bus.registers[reg::kMemsel], 1);  // FastROM
  EXPECT_FALSE(run.sys.GetCpu().GetRegisters().e);

  // One NMI and one IRQ a frame once running.
  EXPECT_EQ(run.Wram16(tc::kNmiCount) - nmis150, 150);
  EXPECT_EQ(run.Wram16(tc::kIrqCount) - irqs150, 150);
  // The total after 300 frames may fall a few short of 300, since early frames may pass before
  // NMIs are counted.
  EXPECT_GE(run.Wram16(tc::kNmiCount), 296);
  const uint16_t irqs = run.Wram16(tc::kIrqCount);
  // Every IRQ is counted as exactly one of the two kinds, and the two kinds split the total evenly
  // to within one.
  EXPECT_EQ(run.Wram16(tc::kVIrqCount) + run.Wram16(tc::kHvIrqCount), irqs);
  EXPECT_NEAR(run.Wram16(tc::kVIrqCount), run.Wram16(tc::kHvIrqCount), 1);
  EXPECT_EQ(run.Wram16(tc::kVIrqHOk), run.Wram16(tc::kVIrqCount));
  EXPECT_EQ(run.Wram16(tc::kHvIrqHOk), run.Wram16(tc::kHvIrqCount));
  EXPECT_EQ(run.Wram16(tc::kIrqV), 100);
  EXPECT_EQ(run.Wram16(tc::kNmiV), 225);  // waiting processor: the NMI comes at once
  EXPECT_EQ(run.Wram(tc::k4211), 0x80);

  // Arithmetic and ports.
  EXPECT_EQ(run.Wram16(tc::kMul), 0x12 * 0x34);
  EXPECT_EQ(run.Wram16(tc::kDivQuotient), 71);
  EXPECT_EQ(run.Wram16(tc::kDivRemainder), 3);
  // Dividing by zero must give quotient 0xFFFF, with remainder 500.
  EXPECT_EQ(run.Wram16(tc::kDiv0Quotient), 0xFFFF);
  EXPECT_EQ(run.Wram16(tc::kDiv0Remainder), 500);
  // The three product bytes are little-endian: 0x00, 0xE0, 0xFF form 0xFFE000.
  EXPECT_EQ(run.Wram(tc::kM7Product), 0x00);
  EXPECT_EQ(run.Wram(tc::kM7Product + 1), 0xE0);
  EXPECT_EQ(run.Wram(tc::kM7Product + 2), 0xFF);
  EXPECT_EQ(std::memcmp(&bus.workRam[tc::kPortLong], "PORT", 4), 0);
  EXPECT_EQ(std::memcmp(&bus.workRam[tc::kPortRead], "PORT", 4), 0);
  // The three address bytes are little-endian and form 0x018000.
  EXPECT_EQ(run.Wram(tc::kWmadd), 0x00);
  EXPECT_EQ(run.Wram(tc::kWmadd + 1), 0x80);
  EXPECT_EQ(run.Wram(tc::kWmadd + 2), 0x01);

  // DMA to VRAM read back through the prefetch: the first word twice.
  const uint8_t vramRead[8] = {0x10, 0x11, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
  EXPECT_EQ(std::memcmp(&bus.workRam[tc::kVramRead], vramRead, 8), 0);
  // The whole-bank transfer: ROM pattern -> $7F:0000 (twice 32 KB) -> all of VRAM.
  const uint8_t* pattern = bus.cartridge.Rom() + (hi ? 0x10000 : 0x8000);
  EXPECT_EQ(std::memcmp(&bus.workRam[0x10000], pattern, 0x8000), 0);
  EXPECT_EQ(std::memcmp(&bus.workRam[0x18000], pattern, 0x8000), 0);
  EXPECT_EQ(std::memcmp(bus.vram.data(), &bus.workRam[0x10000], 0x10000), 0);

  // Pads: both ways agree, and the ring holds the scripted words.
  EXPECT_EQ(run.Wram16(tc::kPadMismatch), 0);
  EXPECT_EQ(run.Wram(tc::kSerialRest), 0);
  EXPECT_EQ(run.Wram(tc::k4016Auto), 1);
  // This is the index of the last frame that ran, because host.frame was raised after it.
  const int last = run.host.frame - 1;
  const PadWord p1 = Pad1(last), p2 = Pad2(last);
  // The auto-read bytes hold bits 8-11 of the word in their high nibble, then bits 0-7. For
  // example, 0xFA4 gives 0xF0 and then 0xA4.
  EXPECT_EQ(run.Wram(tc::kPadAuto), (p1 >> 4) & 0xF0);
  EXPECT_EQ(run.Wram(tc::kPadAuto + 1), p1 & 0xFF);
  EXPECT_EQ(run.Wram(tc::kPadAuto + 2), (p2 >> 4) & 0xF0);
  EXPECT_EQ(run.Wram(tc::kPadAuto + 3), p2 & 0xFF);
  const int count = run.Wram16(tc::kNmiCount);
  // The ring is indexed by NMI count & 0xFF, two bytes per slot. Walking back 200 frames, fewer
  // than the 256 slots, pairs each slot with the pad word scripted for that frame, and no slot is
  // read twice.
  for (int back = 0; back < 200; ++back) {
    const uint32_t slot = 2 * ((count - back) & 0xFF);
    const PadWord p = Pad1(last - back);
    // This is the same byte pair as kPadAuto, read little-endian: the nibble byte is low and p &
    // 0xFF is high.
    const uint16_t want = uint16_t(((p >> 4) & 0xF0) | (p & 0xFF) << 8);
    ASSERT_EQ(run.Wram16(tc::kRingAuto + slot), want) << back;
    ASSERT_EQ(run.Wram16(tc::kRingSerial + slot), want) << back;
  }

  // HDMA: CGRAM and OAM words by line, as the cartridge copied them at V-blank.
  auto cg = [&](int line) { return run.Wram16(tc::kCgramCopy + 2 * line); };
  auto oam = [&](int line) { return run.Wram16(tc::kOamCopy + 2 * line); };
  // The marker goes in both bytes: 0x5A * 0x101 = 0x5A5A. Every line without a listed value must
  // keep it.
  const uint16_t mark = tc::kMarker * 0x101;
  for (int line = 0; line < 256; ++line) {
    uint16_t want = mark;
    if (line == 0) want = 0x0101;
    if (line >= 3 && line <= 5) want = uint16_t(0x0101 * (line - 1));
    if (line == 6) want = 0x0505;
    if (line >= 134 && line <= 138) want = uint16_t(0x0606 + 0x0101 * (line - 134));
    EXPECT_EQ(cg(line), want) << "CGRAM line " << line;
  }
  for (int line = 0; line < 272; ++line) {
    uint16_t want = mark;
    if (line == 0) want = 0x1111;
    if (line >= 2 && line <= 4) want = uint16_t(0x2121 + 0x0101 * (line - 2));
    if (line == 5) want = 0x3131;
    if (line == 133) want = 0x4141;
    EXPECT_EQ(oam(line), want) << "OAM line " << line;
  }
  // The four HDMA line counters ($431A, $433A, $434A, $435A) must all be zero at V-blank.
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(run.Wram(tc::kNltr + ch), 0) << ch;
  EXPECT_EQ(run.Wram16(tc::kCh4Table), run.Wram16(tc::kCh4Expect));
  EXPECT_EQ(run.Wram(tc::kPortMark), tc::kMarker);

  // Battery RAM.
  uint8_t* sram = nullptr;
  size_t size = 0;
  // GetSram hands back a buffer the caller owns. It is released with delete[] below.
  run.sys.GetSram(sram, size);
  ASSERT_EQ(size, 8192u);
  EXPECT_EQ(std::memcmp(sram, "SRAM", 4), 0);
  // Bytes 4-5 of SRAM, read little-endian, must equal the NMI count after all 300 frames.
  EXPECT_EQ(sram[4] | sram[5] << 8, count);
  delete[] sram;
}

TEST_P(TimingCart, StateSavedAtFrame150ReplaysTheNext150Frames) {
  const auto image = ReadCart(GetParam());
  ASSERT_EQ(image.size(), 131072u);
  CartRun original(image);
  original.Frames(150);
  StateChunk chunks[kStateChunkCount];
  // SaveState fills the chunk array and returns how many chunks it used. That count is what
  // LoadState and FreeChunks take.
  const int n = original.sys.SaveState(chunks);
  ASSERT_GE(n, 12);
  std::vector<uint64_t> expected;
  // The hashes of frames 151-300 are the reference that both replays must reproduce.
  original.Frames(150, &expected);

  // Into a freshly loaded machine.
  CartRun fresh(image);
  // The fresh machine runs a few frames first, so LoadState has to overwrite a running machine,
  // not one just reset.
  fresh.Frames(3);  // somewhere else entirely
  fresh.sys.LoadState(chunks, n);
  // The pad script's frame lives in the host, outside the saved state. Without this line the
  // replay would read other pads and its hashes would drift.
  fresh.host.frame = 150;
  std::vector<uint64_t> replay;
  fresh.Frames(150, &replay);
  EXPECT_EQ(replay, expected);

  // And back into the original, which ran on meanwhile.
  original.sys.LoadState(chunks, n);
  original.host.frame = 150;
  std::vector<uint64_t> again;
  original.Frames(150, &again);
  EXPECT_EQ(again, expected);
  // The chunks are freed only after both loads, since each LoadState reads them.
  FreeChunks(chunks, n);
}

// Homebrew often leaves a placeholder where the checksum pair belongs: the
// image then runs exactly as with its pair.
TEST_P(TimingCart, PlaceholderChecksumRunsAsWithItsPair) {
  const auto image = ReadCart(GetParam());
  ASSERT_EQ(image.size(), 131072u);
  auto placeholder = image;
  // The checksum pair is the 4 bytes at header + 0x1C, in the header at 0xFFC0 (HiROM) or 0x7FC0
  // (LoROM). Zeroing them leaves a placeholder.
  const size_t header = std::string(GetParam()).find("hirom") != std::string::npos ? 0xFFC0 : 0x7FC0;
  std::memset(&placeholder[header + 0x1C], 0, 4);
  CartRun with(image), without(placeholder);
  // The placeholder image must still map its whole 128 KB, with no length lost to header
  // detection.
  EXPECT_EQ(without.sys.GetBus().cartridge.RomLength(), 131072);
  std::vector<uint64_t> a, b;
  with.Frames(150, &a);
  without.Frames(150, &b);
  EXPECT_EQ(a, b);
}

// substr(7, 5) drops the "timing_" prefix, so the instances are named "lorom" and "hirom".
INSTANTIATE_TEST_SUITE_P(Layouts, TimingCart, ::testing::Values("timing_lorom.cart", "timing_hirom.cart"),
                         [](const auto& info) { return std::string(info.param).substr(7, 5); });

}  // namespace
