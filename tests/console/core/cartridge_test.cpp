// Header detection, de-interleave, battery RAM bounds and hostile image sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "console/core/cartridge.h"
#include "rom_builder.h"

namespace console {
namespace {

using testcarts::Interleave;
using testcarts::MakeRom;
using testcarts::RomLayout;
using testcarts::WithCopierHeader;

struct HeaderCase {
  const char* what;
  std::vector<uint8_t> image;
  bool hiRom;
  bool interleaved;
  int romLength;
  // A reset value of 0 skips the vector check. The all-zero image uses this.
  uint16_t reset;
};

// Both the HiROM header and a LoROM header at 0x7FC0 carry valid pairs and the same map mode, so
// detection has two candidates.
std::vector<uint8_t> HiRomWithLoPair(uint8_t mapMode) {
  RomLayout s{.size = 0x40000, .hiRom = true, .mapMode = mapMode};
  auto rom = MakeRom(s);
  testcarts::PutHeader(rom, 0x7FC0, RomLayout{.mapMode = mapMode, .resetVector = 0x9000});
  return rom;
}

TEST(CartridgeHeader, DetectionTable) {
  const std::vector<HeaderCase> cases = {
      {"LoROM, map mode 0", MakeRom({.mapMode = 0x20}), false, false, 0x40000, 0x8000},
      {"LoROM pair with map mode 1 is an interleaved HiROM",
       MakeRom({.mapMode = 0x21}), true, true, 0x40000, 0x8000},
      {"LoROM pair with map mode 3", MakeRom({.mapMode = 0x23}), false, false, 0x40000, 0x8000},
      {"LoROM pair with map mode 5 keeps what detection found",
       MakeRom({.mapMode = 0x25}), false, false, 0x40000, 0x8000},
      {"HiROM alone: count 1, map mode ignored",
       MakeRom({.hiRom = true, .mapMode = 0x20, .resetVector = 0xC000}), true, false, 0x40000, 0xC000},
      {"HiROM and LoROM pairs, map mode 1: HiROM, not interleaved",
       HiRomWithLoPair(0x21), true, false, 0x40000, 0x8000},
      {"HiROM and LoROM pairs, map mode 0: LoROM header wins the layout",
       HiRomWithLoPair(0x20), false, false, 0x40000, 0x8000},
      {"copier header found in pass 2",
       WithCopierHeader(MakeRom({.mapMode = 0x20, .resetVector = 0x8123})), false, false, 0x40000, 0x8123},
      {"interleaved HiROM with its pair",
       Interleave(MakeRom({.size = 0x80000, .hiRom = true, .mapMode = 0x21, .resetVector = 0xC010})),
       true, true, 0x80000, 0xC010},
      // No valid pair anywhere (a placeholder): the image is read from its
      // start unless its length says a copier header is there, and the header
      // that looks real decides the layout.
      {"placeholder pair, LoROM", MakeRom({.validPair = false}), false, false, 0x40000, 0x8000},
      {"placeholder pair, HiROM",
       MakeRom({.hiRom = true, .mapMode = 0x21, .resetVector = 0xC000, .validPair = false}), true, false,
       0x40000, 0xC000},
      {"placeholder pair, FastROM HiROM of 128 KB",
       MakeRom({.size = 0x20000, .hiRom = true, .mapMode = 0x31, .resetVector = 0x8004, .validPair = false}),
       true, false, 0x20000, 0x8004},
      {"copier header, placeholder pair, LoROM",
       WithCopierHeader(MakeRom({.resetVector = 0x8123, .validPair = false})), false, false, 0x40000, 0x8123},
      {"copier header, placeholder pair, HiROM",
       WithCopierHeader(MakeRom({.hiRom = true, .mapMode = 0x21, .resetVector = 0xC000, .validPair = false})),
       true, false, 0x40000, 0xC000},
      {"nothing that looks like a header: LoROM from the first byte",
       std::vector<uint8_t>(0x40000, 0x00), false, false, 0x40000, 0},
  };
  // Each case gets a fresh Cartridge, so no state from one detection carries over to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Cartridge cart;
    cart.Load(c.image.data(), c.image.size(), nullptr, 0);
    EXPECT_TRUE(cart.IsLoaded());
    EXPECT_EQ(cart.IsHiRom(), c.hiRom);
    EXPECT_EQ(cart.IsInterleaved(), c.interleaved);
    EXPECT_EQ(cart.RomLength(), c.romLength);
    if (c.reset) {
      EXPECT_EQ(cart.VectorAt(Cartridge::kReset), c.reset);
    }
  }
}

TEST(CartridgeHeader, InterleavedHiRomIsRestored) {
  RomLayout s{.size = 0x80000, .hiRom = true, .mapMode = 0x21, .resetVector = 0xC010};
  auto plain = MakeRom(s);
  auto stored = Interleave(plain);
  Cartridge cart;
  cart.Load(stored.data(), stored.size(), nullptr, 0);
  ASSERT_TRUE(cart.IsHiRom());
  ASSERT_TRUE(cart.IsInterleaved());
  // After de-interleave, the loaded ROM must match the plain image byte for byte.
  EXPECT_EQ(0, std::memcmp(cart.Rom(), plain.data(), plain.size()));
  EXPECT_EQ(cart.VectorAt(Cartridge::kReset), 0xC010);
  EXPECT_EQ(cart.VectorAt(Cartridge::kNativeNmi), 0x8100);
  EXPECT_EQ(cart.VectorAt(Cartridge::kEmulationIrq), 0x8400);
}

TEST(CartridgeHeader, TitleIsTerminated) {
  auto rom = MakeRom({});
  Cartridge cart;
  cart.Load(rom.data(), rom.size(), nullptr, 0);
  // The title is 21 characters long and ends in a terminator.
  EXPECT_EQ(std::strlen(cart.Title()), 21u);
  EXPECT_EQ(std::string(cart.Title(), 14), "TEST CARTRIDGE");
}

TEST(CartridgeSram, UnitsPerCode) {
  // Code n is 1024 << n bytes; codes past the 512 KB buffer are held to it.
  const int expected[18] = {0, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                            4096, 4096, 4096, 4096, 4096, 4096, 4096, 0};
  for (int code = 0; code <= 17; ++code) {
    auto rom = MakeRom({.sramCode = uint8_t(code)});
    Cartridge cart;
    cart.Load(rom.data(), rom.size(), nullptr, 0);
    EXPECT_EQ(cart.SramUnits(), expected[code]) << "code " << code;
    EXPECT_LE(cart.SramBytes(), Cartridge::kSramBytes);
  }
}

TEST(CartridgeSram, BatteryIsCopiedAndClampedToTheBuffer) {
  auto rom = MakeRom({.sramCode = 3});
  // The battery is 600 KB, larger than kSramBytes. Copying stops at the buffer's end.
  std::vector<uint8_t> battery(600 * 1024, 0x5A);  // larger than the buffer
  Cartridge cart;
  cart.Load(rom.data(), rom.size(), battery.data(), battery.size());
  EXPECT_EQ(cart.Sram()[0], 0x5A);
  EXPECT_EQ(cart.Sram()[Cartridge::kSramBytes - 1], 0x5A);

  std::vector<uint8_t> small(10, 0x11);
  // Reloading the same Cartridge with a 10-byte battery refills the buffer first, so byte 10 shows
  // the fill again rather than the earlier 0x5A.
  cart.Load(rom.data(), rom.size(), small.data(), small.size());
  EXPECT_EQ(cart.Sram()[9], 0x11);
  EXPECT_EQ(cart.Sram()[10], 0xAA);  // the rest keeps the fill
}

TEST(CartridgeHostile, ImagesOfAnyLength) {
  for (size_t size : {size_t(0), size_t(1), size_t(100), size_t(511), size_t(512), size_t(16384),
                      size_t(40960), size_t(0x7FD0), size_t(100000), size_t(8u << 20)}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> image(size, 0x42);
    Cartridge cart;
    cart.Load(image.data(), image.size(), nullptr, 0);
    EXPECT_TRUE(cart.IsLoaded());
    // The length is cut down to whole 8 KB units no larger than the input. For example, 100 bytes
    // gives 0 and 100000 gives at most 98304.
    EXPECT_EQ(cart.RomLength() % 8192, 0);
    EXPECT_LE(size_t(cart.RomLength()), size);
  }
  Cartridge cart;
  // A null image with a nonzero length must load as an empty ROM.
  cart.Load(nullptr, 12345, nullptr, 99);
  EXPECT_EQ(cart.RomLength(), 0);
}

}  // namespace
}  // namespace console
