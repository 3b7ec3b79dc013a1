// The boot program, driven by a scripted main side through the four ports the
// way game code uploads its sound driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/core/bus.h"
#include "console/sound/apu.h"
#include "console/sound/boot_program.h"
#include "console/sound/spc700.h"

namespace console {
namespace {

struct Block {
  uint16_t address;
  std::vector<uint8_t> bytes;
};

// The main processor's side of the protocol. Between two of its port
// accesses the sound processor runs `interleave` instructions.
class MainSide {
 public:
  MainSide(Bus& bus, Apu& apu, int interleave) : bus_(bus), apu_(apu), interleave_(interleave) {}

  bool Upload(const std::vector<Block>& blocks, uint16_t entry) {
    if (!Wait(0, 0xAA) || !Wait(1, 0xBB)) return false;
    uint8_t kick = 0xCC;
    for (const Block& b : blocks) {
      if (!Kick(b.address, 1, kick)) return false;
      for (size_t i = 0; i < b.bytes.size(); ++i) {
        Write(1, b.bytes[i]);
        Write(0, uint8_t(i));
        if (!Wait(0, uint8_t(i))) return false;
      }
      kick = uint8_t(b.bytes.size() + 1);  // two above the last index
      if (kick == 0) kick = 1;
    }
    return Kick(entry, 0, kick);
  }

  bool Wait(int port, uint8_t value) {
    for (int tries = 0; tries < 20000; ++tries)
      if (Read(port) == value) return true;
    return false;
  }
  uint8_t Read(int port) {
    Tick();
    return bus_.soundPorts[port];
  }
  void Write(int port, uint8_t value) {
    Tick();
    bus_.soundPorts[4 + port] = value;
  }

 private:
  bool Kick(uint16_t address, uint8_t command, uint8_t kick) {
    Write(2, uint8_t(address));
    Write(3, uint8_t(address >> 8));
    Write(1, command);
    Write(0, kick);
    return Wait(0, kick);
  }
  void Tick() {
    for (int i = 0; i < interleave_; ++i) apu_.RunInstruction();
  }

  Bus& bus_;
  Apu& apu_;
  int interleave_;
};

// Runs until PC reaches `pc`; false after `limit` instructions.
bool RunTo(Apu& apu, uint16_t pc, int limit = 100000) {
  while (limit-- > 0) {
    if (spc700.pc == pc) return true;
    apu.RunInstruction();
  }
  return false;
}

TEST(BootProgram, IsSixtyFourBytesEndingInTheResetVector) {
  EXPECT_EQ(kSoundBootProgram.size(), 64u);
  EXPECT_EQ(kSoundBootProgram[62] | kSoundBootProgram[63] << 8, 0xFFC0);
}

// Sound programs check that the boot area starts as every boot program must:
// MOV X,#$EF / MOV SP,X.
TEST(BootProgram, StartsBySettingTheStackPointer) {
  const uint8_t start[3] = {0xCD, 0xEF, 0xBD};
  EXPECT_TRUE(std::equal(start, start + 3, kSoundBootProgram.begin()));
  Bus bus;
  Apu apu(bus);
  EXPECT_EQ(apu.Read(0xFFC0), 0xCD);
  EXPECT_EQ(spc700.pc, 0xFFC0);
}

TEST(BootProgram, UploadsBlocksAndJumps) {
  // A block crossing a page boundary, then a program that reports itself.
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  const std::vector<uint8_t> program = {
      0x8F, 0x5A, 0xF6,  // 0300  mov $F6,#$5A
      0xC4, 0xF7,        // 0303  mov $F7,a
      0x2F, 0xFE,        // 0305  bra $0305
  };
  for (int interleave : {1, 2, 7}) {
    Bus bus;
    Apu apu(bus);
    MainSide main(bus, apu, interleave);
    ASSERT_TRUE(main.Upload({{0x10FF, data}, {0x0300, program}}, 0x0300)) << interleave;
    ASSERT_TRUE(RunTo(apu, 0x0300)) << interleave;
    // Registers as the loaded program finds them.
    EXPECT_EQ(spc700.a, 0);
    EXPECT_EQ(spc700.x, 0);
    EXPECT_EQ(spc700.y, 0);
    EXPECT_EQ(spc700.sp, 0xEF);
    EXPECT_EQ(spc700.directPage, 0);
    EXPECT_EQ(bus.soundRam[0x00] | bus.soundRam[0x01] << 8, 0x0300);
    EXPECT_EQ(std::vector<uint8_t>(bus.soundRam.begin() + 0x10FF, bus.soundRam.begin() + 0x10FF + 300),
              data);
    EXPECT_EQ(bus.soundRam[0x10FF + 300], 0);
    EXPECT_EQ(bus.soundPorts[1], 0xBB);
    for (int i = 0; i < 4; ++i) apu.RunInstruction();
    EXPECT_EQ(bus.soundPorts[2], 0x5A);
    EXPECT_EQ(bus.soundPorts[3], 0x00);
  }
}

TEST(BootProgram, ZeroCommandOnTheFirstKickJumpsAtOnce) {
  Bus bus;
  Apu apu(bus);
  bus.soundRam[0x0800] = 0x2F;  // bra $0800
  bus.soundRam[0x0801] = 0xFE;
  MainSide main(bus, apu, 3);
  ASSERT_TRUE(main.Upload({}, 0x0800));
  EXPECT_TRUE(RunTo(apu, 0x0800));
}

TEST(BootProgram, ReentryClearsTheZeroPageAndSignalsReady) {
  Bus bus;
  Apu apu(bus);
  for (int a = 0; a < 0xF0; ++a) bus.soundRam[a] = 0x5C;
  bus.soundRam[0x0100] = 0x77;
  spc700.pc = 0xFFC0;
  spc700.sp = 0x20;
  Spc700LoadPsw(0x20);  // direct page 1 on entry
  MainSide main(bus, apu, 1);
  ASSERT_TRUE(main.Wait(1, 0xBB));
  EXPECT_EQ(bus.soundPorts[0], 0xAA);
  EXPECT_EQ(spc700.sp, 0xEF);
  for (int a = 0; a < 0xF0; ++a) ASSERT_EQ(bus.soundRam[a], 0) << a;
  EXPECT_EQ(bus.soundRam[0x0100], 0x77);  // only page 0 is cleared
  EXPECT_EQ(bus.soundRam[0x00F1], 0x00);  // the registers were left alone
  EXPECT_TRUE(apu.BootMapped());
}

}  // namespace
}  // namespace console
