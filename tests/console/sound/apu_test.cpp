// The sound unit: address decode, boot area, timers, reset, "tag14", and the
// sound processor's own edge cases as the console runs it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <initializer_list>
#include <vector>

#include "console/core/bus.h"
#include "console/sound/apu.h"
#include "console/sound/spc700.h"

namespace console {
namespace {

class ApuTest : public ::testing::Test {
 protected:
  // Places code at `at` (plain RAM) and points PC at it.
  void Load(uint16_t at, std::initializer_list<uint8_t> code) {
    uint16_t a = at;
    for (uint8_t b : code) bus.soundRam[a++] = b;
    spc700.pc = at;
  }
  SoundClock Run(int instructions) {
    SoundClock total = 0;
    for (int i = 0; i < instructions; ++i) total += apu.RunInstruction();
    return total;
  }
  uint8_t Psw() { return Spc700PackPsw(); }

  Bus bus;
  Apu apu{bus};
};

// ---- address decode

TEST_F(ApuTest, EverySpecialAddressDecodes) {
  struct Row {
    uint16_t address;
    uint8_t written;
    int ramAfter;   // sound-RAM byte after the write (-1: not checked)
    int readBack;   // Read() result (-1: not checked)
  };
  bus.soundPorts = {0, 0, 0, 0, 0x41, 0x42, 0x43, 0x44};
  const Row rows[] = {
      {0x00F0, 0x12, 0x12, 0x12},  // stored, no other effect
      {0x00F2, 0x0C, 0x00, 0x0C},  // DSP address
      {0x00F4, 0x99, 0x00, 0x41},  // out to the main side, reads the main side's byte
      {0x00F5, 0x98, 0x00, 0x42},
      {0x00F6, 0x97, 0x00, 0x43},
      {0x00F7, 0x96, 0x00, 0x44},
      {0x00F8, 0x55, 0x00, 0x00},  // ignored, reads RAM
      {0x00F9, 0x55, 0x00, 0x00},
      {0x00FA, 0x10, 0x00, 0x00},  // timer periods: not RAM, read RAM
      {0x00FB, 0x10, 0x00, 0x00},
      {0x00FC, 0x10, 0x00, 0x00},
      {0x00FD, 0x77, 0x77, 0x00},  // stored, but reads the (disabled) timer
      {0x00FE, 0x77, 0x77, 0x00},
      {0x00FF, 0x77, 0x77, 0x00},
      {0x0123, 0x5A, 0x5A, 0x5A},  // plain RAM
      {0xFFBF, 0x5A, 0x5A, 0x5A},
      {0xFFC0, 0x5A, 0xCD, 0xCD},  // boot program mapped: write lost
  };
  for (const Row& r : rows) {
    apu.Write(r.address, r.written);
    if (r.ramAfter >= 0) { EXPECT_EQ(bus.soundRam[r.address], r.ramAfter) << std::hex << r.address; }
    if (r.readBack >= 0) { EXPECT_EQ(apu.Read(r.address), r.readBack) << std::hex << r.address; }
  }
  EXPECT_EQ((std::array<uint8_t, 4>{bus.soundPorts[0], bus.soundPorts[1], bus.soundPorts[2],
                                    bus.soundPorts[3]}),
            (std::array<uint8_t, 4>{0x99, 0x98, 0x97, 0x96}));
  bus.soundRam[0xF8] = 0x66;  // $F8 reads whatever RAM holds
  EXPECT_EQ(apu.Read(0xF8), 0x66);
}

TEST_F(ApuTest, DspRegistersGoThroughF2AndF3) {
  apu.Write(0xF2, 0x2C);  // EVOL(L)
  apu.Write(0xF3, 0x33);
  EXPECT_EQ(apu.GetDsp().Queued(), 1);
  EXPECT_EQ(apu.Read(0xF3), 0x33);  // the read applies the queue
  EXPECT_EQ(bus.dspRegisters[0x2C], 0x33);
  apu.Write(0xF2, 0x8C);  // the upper half reads 0, writes do nothing
  apu.Write(0xF3, 0x44);
  EXPECT_EQ(apu.Read(0xF3), 0);
  EXPECT_EQ(bus.dspRegisters[0x0C], 0);
}

TEST_F(ApuTest, ControlMapsBootAreaAndClearsPorts) {
  EXPECT_EQ(apu.Read(0xF1), 0);
  apu.Write(0xF1, 0x00);  // unmap: the RAM under it (zero after reset) returns
  EXPECT_FALSE(apu.BootMapped());
  EXPECT_EQ(apu.Read(0xF1), 0x00);
  EXPECT_EQ(bus.soundRam[0xFFC0], 0);
  apu.Write(0xFFC0, 0xAB);
  apu.Write(0xFFFF, 0xCD);
  apu.Write(0xF1, 0x80);  // map: program back, RAM hidden
  EXPECT_TRUE(apu.BootMapped());
  EXPECT_EQ(bus.soundRam[0xFFC0], 0xCD);
  apu.Write(0xFFC0, 0x11);  // lost
  apu.Write(0xF1, 0x80);    // already mapped: hidden bytes untouched
  apu.Write(0xF1, 0x00);
  EXPECT_EQ(bus.soundRam[0xFFC0], 0xAB);
  EXPECT_EQ(bus.soundRam[0xFFFF], 0xCD);

  bus.soundPorts = {1, 2, 3, 4, 5, 6, 7, 8};
  apu.Write(0xF1, 0x10);
  EXPECT_EQ((std::vector<uint8_t>(bus.soundPorts.begin(), bus.soundPorts.end())),
            (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 7, 8}));
  apu.Write(0xF1, 0x20);
  EXPECT_EQ((std::vector<uint8_t>(bus.soundPorts.begin() + 4, bus.soundPorts.end())),
            (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(apu.Read(0xF1), 0x20);
}

// ---- timers

TEST_F(ApuTest, TimerCountsWholePeriodsSinceTheLastRead) {
  const uint32_t period = 0x10 * 256 * 21;
  apu.Write(0xFA, 0x10);
  soundClock = 1000;
  apu.Write(0xF1, 0x01);
  soundClock = 1000 + period;
  EXPECT_EQ(apu.Read(0xFD), 0);  // exactly one period: not yet
  soundClock += 1;
  EXPECT_EQ(apu.Read(0xFD), 1);
  EXPECT_EQ(apu.Read(0xFD), 0);  // the read consumed it
  soundClock = 1000 + period + period * 5 / 2 + 1;
  EXPECT_EQ(apu.Read(0xFD), 2);  // half a period stays pending
  soundClock += period / 2 + 1;
  EXPECT_EQ(apu.Read(0xFD), 1);
}

TEST_F(ApuTest, TimerPeriodsAndEnables) {
  struct Row {
    uint16_t reg;
    uint8_t value;
    uint32_t period;
  };
  const Row rows[] = {
      {0xFA, 1, 256 * 21}, {0xFB, 0, 65536 * 21}, {0xFC, 1, 32 * 21}, {0xFC, 0, 8192 * 21}};
  for (const Row& r : rows) {
    apu.Reset();
    const int t = r.reg - 0xFA;
    apu.Write(r.reg, r.value);
    soundClock = 0xFFFFFF00u;  // counts by difference across the clock's wrap
    apu.Write(0xF1, uint8_t(1 << t));
    soundClock = 0xFFFFFF00u + 3 * r.period + 1;
    EXPECT_EQ(apu.Read(uint16_t(0xFD + t)), 3) << r.reg << " " << int(r.value);
  }

  apu.Reset();  // period 1 after reset: the read returns elapsed units, low 8 bits
  apu.Write(0xF1, 0x04);
  soundClock = 301;
  EXPECT_EQ(apu.Read(0xFF), uint8_t(301));

  apu.Write(0xFC, 1);  // 672 units
  soundClock = 1000;
  apu.Write(0xF1, 0x04);  // already enabled: keeps counting from 301
  EXPECT_EQ(apu.Read(0xFF), 1);
  apu.Write(0xF1, 0x00);
  EXPECT_EQ(apu.Read(0xFF), 0);  // disabled
  soundClock = 5000;
  apu.Write(0xF1, 0x04);  // restarts at 5000
  soundClock = 5000 + 672;
  EXPECT_EQ(apu.Read(0xFF), 0);
}

// ---- reset and state

TEST_F(ApuTest, ResetStartsTheBootProgram) {
  bus.soundRam[0x1234] = 9;
  bus.soundPorts.fill(7);
  spc700.a = 5;
  soundClock = 999;
  apu.Reset();
  EXPECT_EQ(spc700.pc, 0xFFC0);
  EXPECT_EQ(spc700.pc, bus.soundRam[0xFFFE] | bus.soundRam[0xFFFF] << 8);
  EXPECT_EQ(spc700.a, 0);
  EXPECT_EQ(spc700.sp, 0xFF);
  EXPECT_EQ(Psw(), 0);
  EXPECT_EQ(soundClock, 0u);
  EXPECT_EQ(bus.soundRam[0x1234], 0);
  for (uint8_t p : bus.soundPorts) EXPECT_EQ(p, 0);
  EXPECT_TRUE(apu.BootMapped());
}

TEST_F(ApuTest, StateChunkLayoutAndRoundTrip) {
  Load(0x0300, {0xE8, 0x80});  // MOV A,#$80: N live, PSW's stored N stale
  Run(1);
  spc700.x = 0x11;
  spc700.y = 0x22;
  spc700.sp = 0xE0;
  apu.Write(0xF2, 0x5D);
  apu.Write(0xFA, 0x02);
  apu.Write(0xFC, 0x03);
  apu.Write(0xF1, 0x05);  // timers 0 and 2, boot area unmapped
  bus.soundRam[0x4000] = 0xA5;
  bus.dspRegisters[0x0C] = 0x40;
  apu.Write(0xF2, 0x1C);
  apu.Write(0xF3, 0x50);  // still queued when saved
  apu.Write(0xF2, 0x5D);

  StateChunk chunk[1];
  ASSERT_EQ(apu.SaveState(chunk), 1);
  ASSERT_STREQ(chunk[0].name, "tag14");
  ASSERT_EQ(chunk[0].size, 66048u);
  const uint8_t* d = chunk[0].data;
  EXPECT_EQ(d[0x24], 0x1E);
  EXPECT_EQ(Le16(d + 0x25), 0x0302);
  EXPECT_EQ(d[0x27], 0x80);
  EXPECT_EQ(d[0x2A], 0x80);  // N folded in
  EXPECT_EQ(d[0x2B], 0xE0);
  EXPECT_EQ(d[0xDC], 0);     // unmapped
  EXPECT_EQ(d[0xDE], 0x5D);
  EXPECT_EQ(Le32(d + 0xE0), 2u * 256 * 21);
  EXPECT_EQ(Le32(d + 0xE8), 3u * 32 * 21);
  EXPECT_EQ(d[0xF5], 1);
  EXPECT_EQ(d[0xF6], 0);
  EXPECT_EQ(d[0xF7], 1);
  EXPECT_EQ(d[0x100 + 0x4000], 0xA5);
  EXPECT_EQ(d[0x10100 + 0x0C], 0x40);
  EXPECT_EQ(d[0x10100 + 0x1C], 0x50);  // the queued write is part of the state

  apu.Reset();
  apu.LoadState(chunk, 1);
  EXPECT_EQ(spc700.pc, 0x0302);
  EXPECT_EQ(spc700.a, 0x80);
  EXPECT_EQ(spc700.x, 0x11);
  EXPECT_EQ(spc700.y, 0x22);
  EXPECT_EQ(spc700.sp, 0xE0);
  EXPECT_EQ(spc700.nz, 0x80);
  EXPECT_FALSE(apu.BootMapped());
  EXPECT_EQ(apu.DspAddress(), 0x5D);
  EXPECT_EQ(bus.soundRam[0x4000], 0xA5);
  EXPECT_EQ(bus.dspRegisters[0x1C], 0x50);
  EXPECT_EQ(soundClock, 0u);
  soundClock = 2u * 256 * 21 + 1;  // timers count from the restarted clock
  EXPECT_EQ(apu.Read(0xFD), 1);

  StateChunk again[1];
  apu.SaveState(again);
  EXPECT_EQ(std::memcmp(chunk[0].data + 0x24, again[0].data + 0x24, 0xEC - 0x24), 0);
  EXPECT_EQ(std::memcmp(chunk[0].data + 0xF5, again[0].data + 0xF5, 66048 - 0xF5), 0);
  FreeChunks(chunk, 1);
  FreeChunks(again, 1);
}

TEST_F(ApuTest, DamagedChunksAreRefused) {
  spc700.a = 0x42;
  // Too short to hold the layout: ignored rather than read past its end.
  StateChunk shortChunk[1];
  AddChunk(shortChunk[0], "tag14", 0x30);
  shortChunk[0].data[0x27] = 0x99;
  soundClock = 77;
  apu.LoadState(shortChunk, 1);
  EXPECT_EQ(spc700.a, 0x42);
  EXPECT_EQ(soundClock, 0u);
  FreeChunks(shortChunk, 1);

  // Full size but zero periods: timers stay usable.
  StateChunk zero[1];
  AddChunk(zero[0], "tag14", 66048);
  zero[0].data[0xF5] = 1;
  apu.LoadState(zero, 1);
  soundClock = 100000000;
  EXPECT_NE(apu.Read(0xFD), 0);
  FreeChunks(zero, 1);

  apu.LoadState(nullptr, 0);  // no chunk at all
  EXPECT_EQ(soundClock, 0u);
}

// ---- sound-processor edge cases on the console's memory

TEST_F(ApuTest, FetchesSeeRamImmediatesSeeRegisters) {
  apu.Write(0xF1, 0x00);  // unmap so $FFFF is plain RAM
  Load(0xFFFF, {0x00});   // NOP at the top: PC wraps
  Run(1);
  EXPECT_EQ(spc700.pc, 0x0000);

  bus.soundPorts[4] = 0x99;
  bus.soundRam[0xF4] = 0xBC;  // INC A fetched from $F4: RAM, not the port
  spc700.pc = 0xF4;
  spc700.a = 0;
  Run(1);
  EXPECT_EQ(spc700.a, 1);

  apu.Write(0xF2, 0x5D);  // DSP address DIR
  apu.Write(0xF3, 0x3C);
  bus.soundRam[0xF2] = 0xE8;  // MOV A,#i with the immediate at $F3
  spc700.pc = 0xF2;
  Run(1);
  EXPECT_EQ(spc700.a, 0x3C);
}

TEST_F(ApuTest, DirectPageAndPointerEdges) {
  // [d+X] with d + X = $FF: the high byte comes from one past the page.
  bus.soundRam[0x01FF] = 0x34;
  bus.soundRam[0x0200] = 0x12;
  bus.soundRam[0x1234] = 0x77;
  Load(0x0400, {0x40,          // SETP
                0xCD, 0x0F,    // MOV X,#$0F
                0xE7, 0xF0});  // MOV A,[$F0+X]
  Run(3);
  EXPECT_EQ(spc700.a, 0x77);

  bus.soundRam[0x0110] = 0x66;
  Load(0x0400, {0xE4, 0x10});  // MOV A,$10 -> $0110 (P still set)
  Run(1);
  EXPECT_EQ(spc700.a, 0x66);
}

TEST_F(ApuTest, PswFoldsLiveFlags) {
  spc700.psw = 0x02;  // stale Z
  spc700.sp = 0xEF;
  Load(0x0400, {0xE8, 0x80,  // MOV A,#$80
                0x0D,        // PUSH PSW
                0xE8, 0x82,  // MOV A,#$82
                0x2D,        // PUSH A
                0x8E});      // POP PSW: N and Z both set
  Run(3);
  EXPECT_EQ(bus.soundRam[0x01EF], 0x80);
  Run(3);
  EXPECT_EQ(Psw() & 0x82, 0x02);
}

struct OpCase {
  const char* name;
  uint8_t a, x, y, psw;
  std::vector<uint8_t> code;  // at $0400, operand d = $20 holds the word 0x0001
  int wantA, wantY;           // -1: not checked
  uint8_t pswMask, pswWant;
};

TEST_F(ApuTest, InstructionEdgeCases) {
  const OpCase cases[] = {
      {"ADC wraps", 0xFF, 0, 0, 0x00, {0x88, 0x01}, 0x00, -1, 0xCB, 0x03},
      {"SBC borrows", 0x00, 0, 0, 0x01, {0xA8, 0x01}, 0xFF, -1, 0x83, 0x80},
      {"ADDW to zero", 0xFF, 0, 0xFF, 0x00, {0x7A, 0x20}, 0x00, 0x00, 0x0B, 0x03},
      {"CMPW equal", 0x01, 0, 0x00, 0x00, {0x5A, 0x20}, 0x01, 0x00, 0x03, 0x03},
      {"CMPW smaller", 0x00, 0, 0x00, 0x00, {0x5A, 0x20}, -1, -1, 0x01, 0x00},
      {"MUL 1 x 5", 5, 0, 1, 0x00, {0xCF}, 0x05, 0x00, 0x82, 0x00},
      {"MUL 0 x 5", 5, 0, 0, 0x00, {0xCF}, 0x00, 0x00, 0x82, 0x02},
      {"MUL N from bit 15", 0xFF, 0, 0xFF, 0x00, {0xCF}, 0x01, 0xFE, 0x82, 0x80},
      {"DIV 0x300/2", 0x00, 2, 0x03, 0x00, {0x9E}, 0x80, 0x00, 0xC2, 0x80},
      {"DIV by zero", 0x34, 0, 0x12, 0x00, {0x9E}, 0xFF, 0xFF, 0xC2, 0xC0},
      {"DAA 1A", 0x1A, 0, 0, 0x00, {0xDF}, 0x20, -1, 0x03, 0x00},
      {"DAA A5", 0xA5, 0, 0, 0x00, {0xDF}, 0x05, -1, 0x03, 0x01},
      {"DAA 9A", 0x9A, 0, 0, 0x00, {0xDF}, 0x00, -1, 0x03, 0x03},
      {"DAA FA", 0xFA, 0, 0, 0x09, {0xDF}, 0x60, -1, 0x03, 0x01},
      {"DAS after borrow", 0x0F, 0, 0, 0x00, {0xBE}, 0xA9, -1, 0x01, 0x00},
      {"TSET1 sets, Z from A AND m", 0x0F, 0, 0, 0x00, {0x0E, 0x30, 0x00}, -1, -1, 0x82, 0x02},
      {"BRK runs on", 0x12, 0x34, 0x56, 0x00, {0x0F}, 0x12, 0x56, 0xFF, 0x00},
      {"SLEEP runs on", 0x12, 0x34, 0x56, 0x00, {0xEF}, 0x12, 0x56, 0xFF, 0x00},
      {"STOP runs on", 0x12, 0x34, 0x56, 0x00, {0xFF}, 0x12, 0x56, 0xFF, 0x00},
  };
  for (const OpCase& c : cases) {
    apu.Reset();
    bus.soundRam[0x20] = 0x01;
    bus.soundRam[0x21] = 0x00;
    bus.soundRam[0x30] = 0xF0;
    uint16_t at = 0x0400;
    for (uint8_t b : c.code) bus.soundRam[at++] = b;
    spc700.pc = 0x0400;
    spc700.a = c.a;
    spc700.x = c.x;
    spc700.y = c.y;
    Spc700LoadPsw(c.psw);
    const SoundClock cost = Run(1);
    if (c.wantA >= 0) { EXPECT_EQ(spc700.a, c.wantA) << c.name; }
    if (c.wantY >= 0) { EXPECT_EQ(spc700.y, c.wantY) << c.name; }
    EXPECT_EQ(Psw() & c.pswMask, c.pswWant) << c.name;
    EXPECT_EQ(spc700.pc, 0x0400 + c.code.size()) << c.name;
    EXPECT_EQ(cost, Spc700Cycles[c.code[0]] * 42u) << c.name;
    if (c.code[0] == 0x0E) { EXPECT_EQ(bus.soundRam[0x30], 0xFF) << c.name; }
  }
}

TEST_F(ApuTest, StackBranchAndReturnEdges) {
  // RET with SP = $FE pops $01FF then wraps to $0100.
  bus.soundRam[0x01FF] = 0x34;
  bus.soundRam[0x0100] = 0x12;
  spc700.sp = 0xFE;
  Load(0x0400, {0x6F});
  Run(1);
  EXPECT_EQ(spc700.pc, 0x1234);
  EXPECT_EQ(spc700.sp, 0x00);

  // RETI of a PSW with Z set keeps Z.
  bus.soundRam[0x0181] = 0x02;
  bus.soundRam[0x0182] = 0x00;
  bus.soundRam[0x0183] = 0x05;
  spc700.sp = 0x80;
  spc700.nz = 1;
  Load(0x0400, {0x7F});
  Run(1);
  EXPECT_EQ(spc700.pc, 0x0500);
  EXPECT_EQ(Psw() & 0x02, 0x02);

  // A taken branch wraps past $FFFF and costs two cycles more.
  apu.Write(0xF1, 0x00);
  Load(0xFFF0, {0x2F, 0x20});  // BRA +$20
  EXPECT_EQ(Run(1), (4u + 2u) * 42);
  EXPECT_EQ(spc700.pc, 0x0012);
  Load(0x0400, {0xF0, 0x10});  // BEQ not taken
  spc700.nz = 1;
  EXPECT_EQ(Run(1), 2u * 42);
  EXPECT_EQ(spc700.pc, 0x0402);
}

}  // namespace
}  // namespace console
