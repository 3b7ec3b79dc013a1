// The scheduler with the real processor: the NMI's delay depends on whether
// the processor waits in WAI.
#include <gtest/gtest.h>

#include "console/system/scheduler.h"
#include "console/cpu/cpu65816.h"
#include "../core/core_fixtures.h"

using namespace console;

namespace {

// Records when the scheduler raises a line.
class LineSpyCpu : public Cpu65816 {
 public:
  using Cpu65816::Cpu65816;
  Scheduler* scheduler = nullptr;
  MasterClock nmiRose = -1;
  void SetLine(int line, bool level) override {
    if (line == kLineNmi && level && !GetLine(kLineNmi) && nmiRose < 0) nmiRose = scheduler->Clock();
    Cpu65816::SetLine(line, level);
  }
};

// native mode, NMI on, then a loop of `body`; the NMI handler returns at once.
std::vector<uint8_t> LoopImage(uint8_t body) {
  auto image = coretest::MakeImage(false, 0x20000);
  const uint8_t code[] = {0x18, 0xFB,              // clc; xce
                          0xA9, 0x80,              // lda #$80
                          0x8D, 0x00, 0x42,        // sta $4200
                          body,                    // wai or nop
                          0x80, 0xFD};             // bra body
  std::copy(std::begin(code), std::end(code), image.begin());
  image[0x100] = 0x40;                             // $8100: rti
  image[0x7FEA] = 0x00;                            // native NMI vector
  image[0x7FEB] = 0x81;
  return image;
}

MasterClock NmiRise(uint8_t body) {
  auto image = LoopImage(body);
  Bus bus;
  bus.cartridge.Load(image.data(), image.size(), nullptr, 0);
  LoRomMapper mapper(bus);
  bus.Reset();
  LineSpyCpu cpu(bus);
  Scheduler scheduler(&cpu, nullptr, nullptr, bus, &mapper);
  cpu.scheduler = &scheduler;
  cpu.Reset();
  scheduler.RunFrame();
  return cpu.nmiRose;
}

TEST(SchedulerWithProcessor, NmiComesAtOnceInWaiAndAfter100ClocksOtherwise) {
  const MasterClock vblank = 225 * MasterClock(kLineClocks);
  const MasterClock waiting = NmiRise(0xCB);
  EXPECT_GE(waiting, vblank);
  EXPECT_LT(waiting, vblank + 24);  // within one WAI step
  const MasterClock running = NmiRise(0xEA);
  EXPECT_GE(running, vblank + Scheduler::kNmiDelay);
  EXPECT_LT(running, vblank + Scheduler::kNmiDelay + 24);
}

}  // namespace
