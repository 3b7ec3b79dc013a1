// The board on its own: the connector tables, the two 8255s wired back to
// back, the idle counter, the sub processor's memory map, the ROM read from
// "BOOT" and its patch, and the state record, damaged ones included.
#include <gtest/gtest.h>

#include <vector>

#include "board_rig.h"

namespace boardtest {
namespace {

using machine::Pio8255;
using machine::SubBoard;

const uint8_t kSubRom[] = {
#include "sub_rom.inc"
};

// Each test gets a fresh Rig holding the disk unit's ROM, and the four helpers go through the
// rig's main or sub port bus, so every access reaches the board as a processor's would; reads are
// cut to a byte.
struct Board : ::testing::Test {
  Rig rig{kSubRom};
  SubBoard& board = rig.board;
  uint8_t MainIn(uint32_t port) { return uint8_t(rig.main_bus.In(port)); }
  uint8_t SubIn(uint32_t port) { return uint8_t(rig.sub_bus.In(port)); }
  void MainOut(uint32_t port, uint8_t v) { rig.main_bus.Out(port, v); }
  void SubOut(uint32_t port, uint8_t v) { rig.sub_bus.Out(port, v); }
};

TEST_F(Board, WiredOnBothBusesWithTheInterfacePortsSynchronised) {
  ASSERT_TRUE(rig.board_ready);
  // Only 0xFC to 0xFF, the four 8255 ports, carry the sync flag on both buses, and 0xFB, just
  // below them, must not.
  for (uint32_t port = 0xFB; port <= 0xFF; ++port) {
    SCOPED_TRACE(port);
    bool sync = port >= 0xFC;
    EXPECT_EQ(rig.main_bus.SyncFlags()[port], sync);
    EXPECT_EQ(rig.sub_bus.SyncFlags()[port], sync);
  }
  EXPECT_EQ(SubIn(0x102), 0);  // the sub processor's interrupt vector
  EXPECT_EQ(rig.registry.Find(SubBoard::kID), &board);
  // Port 0xFF reads nothing; the main bus's reset clears latches and idling.
  MainOut(0xFC, 0x12);
  SubOut(0xFD, 0x34);
  // Five sub port C reads start the idle count, so the reset below has a count to clear.
  for (int i = 0; i < 5; ++i) SubIn(0xFE);
  EXPECT_EQ(MainIn(0xFF), 0xFF);
  // An Out to 0x108 on the main bus is the reset: the latches written above and the idle count
  // must all be zero afterward.
  MainOut(0x108, 0);
  EXPECT_EQ(board.MainPio().Latch(Pio8255::kPortA), 0);
  EXPECT_EQ(board.SubPio().Latch(Pio8255::kPortB), 0);
  EXPECT_EQ(board.IdleCount(), 0u);
}

TEST_F(Board, ModeWordsSetThePinDirectionsAndClearTheLatches) {
  // The masks follow the 8255 mode word bits: bit 4 for port A, bit 1 for port B, bit 3 for the
  // upper and bit 0 for the lower half of port C, so 0x91 gives A 0xFF, B 0x00, C 0x0F.
  struct Case {
    uint8_t mode;
    uint8_t a, b, c;  // input masks
  } cases[] = {
      {0x91, 0xFF, 0x00, 0x0F},
      {0x80, 0x00, 0x00, 0x00},
      {0x9B, 0xFF, 0xFF, 0xFF},
      {0x8A, 0x00, 0xFF, 0xF0},
      {0xE5, 0x00, 0x00, 0x0F},  // group modes are not modelled: mode 0 pins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    for (bool main_side : {true, false}) {
      auto out = [&](uint32_t p, uint8_t v) { main_side ? MainOut(p, v) : SubOut(p, v); };
      // The latches are filled first so that the check that a mode word clears them can fail.
      out(0xFC, 0x11);
      out(0xFD, 0x22);
      out(0xFE, 0x33);
      out(0xFF, c.mode);
      const Pio8255& pio = main_side ? board.MainPio() : board.SubPio();
      EXPECT_EQ(pio.InputMask(Pio8255::kPortA), c.a);
      EXPECT_EQ(pio.InputMask(Pio8255::kPortB), c.b);
      EXPECT_EQ(pio.InputMask(Pio8255::kPortC), c.c);
      for (auto p : {Pio8255::kPortA, Pio8255::kPortB, Pio8255::kPortC}) EXPECT_EQ(pio.Latch(p), 0);
      EXPECT_EQ(main_side ? board.MainMode() : board.SubMode(), c.mode);
    }
  }
  // A bit set/reset word changes one bit of port C and is no mode word.
  SubOut(0xFF, 0x0F);
  // Bits 3 to 1 pick the bit and bit 0 sets or clears it: 0x0F sets bit 7 and 0x05 sets bit 2,
  // giving 0x84, then 0x0E clears bit 7, leaving 0x04, while the mode stays the last mode word,
  // 0xE5.
  SubOut(0xFF, 0x05);
  EXPECT_EQ(board.SubPio().Latch(Pio8255::kPortC), 0x84);
  SubOut(0xFF, 0x0E);
  EXPECT_EQ(board.SubPio().Latch(Pio8255::kPortC), 0x04);
  EXPECT_EQ(board.SubMode(), 0xE5);
}

TEST_F(Board, EachSideReadsThePartnerOnItsInputPins) {
  // Mode 0x91 on both sides gives port A input, port B output, the lower half of port C input and
  // its upper half output.
  MainOut(0xFF, 0x91);
  SubOut(0xFF, 0x91);
  MainOut(0xFD, 0x3C);  // main B -> sub A
  SubOut(0xFD, 0xC3);   // sub B -> main A
  EXPECT_EQ(SubIn(0xFC), 0x3C);
  EXPECT_EQ(MainIn(0xFC), 0xC3);
  // Port C: the partner's nibbles swapped, on the input half only.
  SubOut(0xFE, 0x5A);
  MainOut(0xFE, 0x60);
  EXPECT_EQ(MainIn(0xFE), 0x60 | 0x05);
  EXPECT_EQ(SubIn(0xFE), 0x50 | 0x06);
  MainOut(0xFF, 0x88);  // port C upper half input
  MainOut(0xFE, 0x0F);
  // Mode 0x88 cleared main's latches, so the upper half comes from sub's 0x5A swapped (0xA0) and
  // the lower half from main's own 0x0F.
  EXPECT_EQ(MainIn(0xFE), 0xA0 | 0x0F);
  // An output port reads back its own latch, whatever the partner drives.
  MainOut(0xFF, 0x80);
  MainOut(0xFC, 0x77);
  EXPECT_EQ(MainIn(0xFC), 0x77);
  // Port B has had nothing written since mode 0x80 cleared the latches, so it reads 0.
  EXPECT_EQ(MainIn(0xFD), 0x00);
}

TEST_F(Board, IdleCounterCountsOnlyUnbrokenSubPortCReads) {
  EXPECT_TRUE(board.IsBusy());
  // The board turns idle on the 200th unbroken sub port C read: 199 reads leave it busy and one
  // more makes it idle.
  for (int i = 0; i < 199; ++i) SubIn(0xFE);
  EXPECT_TRUE(board.IsBusy());
  SubIn(0xFE);
  EXPECT_FALSE(board.IsBusy());
  // A single main-side write breaks the run and makes the board busy at once.
  MainOut(0xFD, 1);
  EXPECT_TRUE(board.IsBusy());
  // Any other access of either side starts the count again.
  struct Access {
    bool main_side, out;
    uint32_t port;
  } others[] = {{false, false, 0xFC}, {false, false, 0xFD}, {false, true, 0xFE},
                {false, true, 0xFF},  {true, false, 0xFE},  {true, true, 0xFF}};
  for (const Access& a : others) {
    SCOPED_TRACE(a.port);
    // 300 reads overshoot the threshold, and the count must stop there instead of growing.
    for (int i = 0; i < 300; ++i) SubIn(0xFE);
    EXPECT_FALSE(board.IsBusy());
    EXPECT_EQ(board.IdleCount(), SubBoard::kIdleThreshold);  // held at the threshold
    machine::PortBus& bus = a.main_side ? rig.main_bus : rig.sub_bus;
    // Each listed access, a read or a write on either bus, must reset the count; a sub port C
    // write is among them, although sub port C reads are what build the count.
    a.out ? bus.Out(a.port, 0x0B) : void(bus.In(a.port));
    EXPECT_TRUE(board.IsBusy());
  }
}

TEST_F(Board, SubMemoryMap) {
  machine::MemoryManager& m = rig.sub_memory;
  // The bytes of kSubRom sit from address 0 up.
  for (uint32_t a = 0; a < sizeof kSubRom; ++a) ASSERT_EQ(m.Read8(a), kSubRom[a]) << a;
  struct Case {
    uint32_t address;
    bool writable;
  } cases[] = {{0x0000, false}, {0x0800, false}, {0x1FFF, false}, {0x2000, false},
               {0x3FFF, false}, {0x4000, true},  {0x5A5A, true},  {0x7FFF, true},
               {0x8000, false}, {0xC123, false}, {0xFFFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    uint32_t before = m.Read8(c.address);
    // Below 0x800 the bytes are kSubRom's own, so only the higher non-writable addresses are
    // required to read 0xFF.
    if (c.address >= 0x800 && !c.writable) {
      EXPECT_EQ(before, 0xFFu);
    }
    m.Write8(c.address, 0xA5);
    // Only 0x4000 to 0x7FFF stores the write; in ROM or unmapped space the value read must not
    // change.
    EXPECT_EQ(m.Read8(c.address), c.writable ? 0xA5u : before);
  }
  // A sub RAM index is the address less 0x4000, so 0x5A5A lands at index 0x1A5A.
  EXPECT_EQ(board.Ram()[0x5A5A - 0x4000], 0xA5);
  // Writes that go nowhere leave every readable byte alone.
  for (uint32_t a = 0x8000; a < 0x10000; a += 0x155) m.Write8(a, 0x00);
  for (uint32_t a = 0x8000; a < 0x10000; a += 0x155) EXPECT_EQ(m.Read8(a), 0xFFu);
}

// The ROM is 2 KB from BOOT offset 0x8000; without them the unit halts.
TEST(BoardRom, ReadFromBootAndPatched) {
  // At 3000 bytes the image is longer than the 2 KB ROM, so the longer case must be cut at
  // kRomSize; i * 7 + 1 lets each copy be checked byte for byte.
  std::vector<uint8_t> rom(3000);
  for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 7 + 1);
  std::vector<uint8_t> patched = rom;
  const uint8_t call[] = {0xCD, 0xB4, 0x02};
  std::copy(std::begin(call), std::end(call), patched.begin() + 251);
  std::vector<uint8_t> near_miss = patched;
  // Changing the call's high byte makes it CALL 03B4h, which the patch must leave in place.
  near_miss[253] = 0x03;
  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> boot;
    bool loaded;
    size_t rom_bytes;
    const std::vector<uint8_t>* source;
  } cases[] = {
      {"no BOOT", std::nullopt, false, 0, nullptr},
      {"BOOT shorter than the sub ROM's offset", std::vector<uint8_t>(0x7000, 0x00), false, 0, nullptr},
      {"BOOT ending 100 bytes into the sub ROM", BootWith(std::span(rom).first(100)), true, 100, &rom},
      {"BOOT longer than the sub ROM", BootWith(rom), true, 2048, &rom},
      {"CALL 02B4h at 251 is patched out", BootWith(patched), true, 2048, &patched},
      {"another call stays", BootWith(near_miss), true, 2048, &near_miss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Resources resources;
    if (c.boot) resources.Add("BOOT", *c.boot);
    machine::ScopedResourceSource scope(resources);
    machine::MemoryManager memory;
    ASSERT_TRUE(memory.Init(0x10000, nullptr, nullptr));
    SubBoard board;
    ASSERT_TRUE(board.Init(&memory));  // a missing ROM does not stop the machine
    EXPECT_EQ(board.LoadRom(), c.loaded);
    // PatchRom runs in every case, even with no ROM or a short one, and the expected bytes allow
    // changes only where the call was found.
    board.PatchRom();
    std::vector<uint8_t> seen(SubBoard::kRomSize);
    for (uint32_t a = 0; a < seen.size(); ++a) seen[a] = uint8_t(memory.Read8(a));
    // Bytes that BOOT did not supply read 0xFF: in the 100-byte case, offsets 100 to 2047.
    std::vector<uint8_t> expected(SubBoard::kRomSize, 0xFF);
    if (c.source) std::copy_n(c.source->begin(), c.rom_bytes, expected.begin());
    if (!c.loaded) {
      expected[0] = 0xF3;  // DI
      expected[1] = 0x76;  // HALT
    }
    if (c.source == &patched) {
      // A found call clears its own three bytes at 251 and also the three bytes at 261 to 263.
      for (int i : {251, 252, 253, 261, 262, 263}) expected[i] = 0x00;
    }
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(Board, UnitRomLeavesThePatchedBytesAlone) {
  // Rom() must hold the rig's image unchanged, since its byte at 251 is not the CALL opcode and
  // the patch finds nothing.
  for (uint32_t a = 0; a < sizeof kSubRom; ++a) ASSERT_EQ(board.Rom()[a], kSubRom[a]) << a;
  EXPECT_NE(kSubRom[251], 0xCD);
}

TEST_F(Board, StateRecordLayoutAndRoundTrip) {
  MainOut(0xFF, 0x91);
  SubOut(0xFF, 0x8A);
  MainOut(0xFC, 0x11);
  MainOut(0xFD, 0x22);
  MainOut(0xFE, 0x33);
  SubOut(0xFC, 0x44);
  SubOut(0xFD, 0x55);
  SubOut(0xFE, 0x66);
  // 57 reads stay below the idle threshold, so the saved count is exactly 57.
  for (int i = 0; i < 57; ++i) SubIn(0xFE);
  for (uint32_t i = 0; i < SubBoard::kRamSize; ++i) board.Ram()[i] = uint8_t(i * 13 + 5);

  // The 16400 bytes are a 16-byte header followed by the 16 KB of sub RAM.
  ASSERT_EQ(board.GetStatusSize(), 16400u);
  std::vector<uint8_t> rec(board.GetStatusSize());
  ASSERT_TRUE(board.SaveStatus(rec.data()));
  EXPECT_EQ(rec[0], 1);
  // Byte 0 is the version and bytes 4 to 11 are sub A, B, C and mode, then main A, B, C and mode;
  // bytes 12 to 15 hold the idle count in little-endian order.
  EXPECT_EQ(std::vector<uint8_t>(rec.begin() + 4, rec.begin() + 12),
            (std::vector<uint8_t>{0x44, 0x55, 0x66, 0x8A, 0x11, 0x22, 0x33, 0x91}));
  EXPECT_EQ(machine::ReadLE32(&rec[12]), 57u);
  EXPECT_EQ(rec[16 + 0x1234], uint8_t(0x1234 * 13 + 5));

  // Scramble the board, then load: the mode words rebuild the pin directions.
  MainOut(0x108, 0);
  MainOut(0xFF, 0x80);
  SubOut(0xFF, 0x9B);
  board.Ram()[0x1234] = 0;
  ASSERT_TRUE(board.LoadStatus(rec.data()));
  EXPECT_EQ(board.MainMode(), 0x91);
  EXPECT_EQ(board.SubMode(), 0x8A);
  EXPECT_EQ(board.MainPio().InputMask(Pio8255::kPortA), 0xFF);
  EXPECT_EQ(board.SubPio().InputMask(Pio8255::kPortC), 0xF0);
  EXPECT_EQ(board.MainPio().Latch(Pio8255::kPortB), 0x22);
  EXPECT_EQ(board.SubPio().Latch(Pio8255::kPortC), 0x66);
  EXPECT_EQ(board.IdleCount(), 57u);
  EXPECT_EQ(board.Ram()[0x1234], uint8_t(0x1234 * 13 + 5));
  // A second save must reproduce the record byte for byte.
  std::vector<uint8_t> again(rec.size());
  board.SaveStatus(again.data());
  EXPECT_EQ(again, rec);
}

TEST_F(Board, DamagedStateRecordsChangeNothing) {
  MainOut(0xFF, 0x91);
  MainOut(0xFD, 0x5A);
  board.Ram()[7] = 0x77;
  std::vector<uint8_t> good(board.GetStatusSize());
  board.SaveStatus(good.data());

  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"version 2", 0, 2},
      {"version 0", 0, 0},
      {"main mode word without its mode bit", 11, 0x11},
      {"sub mode word without its mode bit", 7, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    bad[c.offset] = c.value;
    // Each bad record also zeroes RAM byte 7, so a load that copied RAM before refusing would lose
    // the 0x77.
    bad[16 + 7] = 0x00;
    EXPECT_FALSE(board.LoadStatus(bad.data()));
    EXPECT_EQ(board.MainMode(), 0x91);
    EXPECT_EQ(board.MainPio().Latch(Pio8255::kPortB), 0x5A);
    EXPECT_EQ(board.Ram()[7], 0x77);
  }

  // Through the registry: a record of the wrong size, and a block cut short.
  std::vector<uint8_t> block(rig.registry.GetStatusSize());
  ASSERT_TRUE(rig.registry.SaveStatus(block.data(), block.size()));
  // Clearing byte 7 after the save lets the final good load be seen restoring it.
  board.Ram()[7] = 0x00;
  std::vector<uint8_t> wrong_size = block;
  // Each record in the block is an 8-byte id and size, then data padded to 4 bytes, and id 0 ends
  // the walk; the board's record is declared 4 bytes short.
  for (size_t at = 0; at + 8 <= wrong_size.size();) {
    uint32_t id = machine::ReadLE32(&wrong_size[at]);
    uint32_t size = machine::ReadLE32(&wrong_size[at + 4]);
    if (id == SubBoard::kID) {
      machine::WriteLE32(&wrong_size[at + 4], size - 4);
      break;
    }
    if (id == 0) break;
    at += 8 + ((size + 3) & ~3u);
  }
  // Half the block ends inside some record.
  std::vector<uint8_t> cut(block.begin(), block.begin() + block.size() / 2);
  EXPECT_FALSE(rig.registry.LoadStatus(wrong_size.data(), wrong_size.size()));
  EXPECT_FALSE(rig.registry.LoadStatus(cut.data(), cut.size()));
  // Neither bad block may change the board.
  EXPECT_EQ(board.Ram()[7], 0x00);
  EXPECT_TRUE(rig.registry.LoadStatus(block.data(), block.size()));
  EXPECT_EQ(board.Ram()[7], 0x77);
}

}  // namespace
}  // namespace boardtest
