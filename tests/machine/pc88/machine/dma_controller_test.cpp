// The DMA controller through its ports on a bus: the byte flip-flop, counts
// and terminal count, autoload, windows, and records from damaged files.
#include "machine/pc88/dma_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/framework/device_registry.h"
#include "machine/framework/port_bus.h"

namespace machine {
namespace {

struct DmaBench {
  DmaBench() {
    bus.Init(PortBus::kMainPorts, &registry);
    bus.Connect(&dma, DmaController::kConnectors);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i * 7 + 1);
  }
  // Address and count of a channel as a program writes them.
  void Program(int ch, uint16_t address, uint16_t count, uint8_t type = DmaController::kTypeNoWrite) {
    bus.Out(0x60 + 2 * ch, address & 0xFF);
    bus.Out(0x60 + 2 * ch, address >> 8);
    bus.Out(0x61 + 2 * ch, count & 0xFF);
    bus.Out(0x61 + 2 * ch, (count >> 8) | type);
  }

  DeviceRegistry registry;
  PortBus bus;
  DmaController dma;
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000);
};

TEST(DmaController, RegistersGoThroughTheFlipFlop) {
  DmaBench b;
  b.Program(1, 0xBEEF, 0x1234, 0x40);
  EXPECT_EQ(b.dma.Address(1), 0xBEEF);
  EXPECT_EQ(b.dma.Count(1), 0x1234);
  b.bus.Out(0x68, 0);  // the mode write puts the flip-flop back to the low byte
  EXPECT_EQ(b.bus.In(0x62), 0xEF);
  EXPECT_EQ(b.bus.In(0x62), 0xBE);
  EXPECT_EQ(b.bus.In(0x63), 0x34);
  EXPECT_EQ(b.bus.In(0x63), 0x52);  // count bits 8-13 with the type bits
  // A stray high byte leaves the flip-flop on the low byte for the next one.
  b.bus.Out(0x60, 0x11);
  b.bus.Out(0x68, 0);
  b.bus.Out(0x60, 0x22);
  EXPECT_EQ(b.dma.Address(0), 0x0022);
}

TEST(DmaController, CountRunsOutIntoTheTerminalCountBit) {
  DmaBench b;
  b.dma.SetReadWindow(b.memory.data(), 0, 0x10000);
  b.Program(2, 0xF300, 0x4BF);  // 1216 bytes
  b.bus.Out(0x68, 0x04);
  std::vector<uint8_t> row(120);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(b.dma.RequestRead(2, row.data(), 120), 120) << i;
    EXPECT_EQ(row[0], b.memory[0xF300 + 120 * i]);
    EXPECT_EQ(row[119], b.memory[0xF300 + 120 * i + 119]);
  }
  EXPECT_EQ(b.bus.In(0x68), 0);
  EXPECT_EQ(b.dma.RequestRead(2, row.data(), 120), 16);
  EXPECT_EQ(b.bus.In(0x68), 0x04);
  EXPECT_EQ(b.dma.RequestRead(2, row.data(), 120), 0);
  // Enabling the channel again clears its bit.
  b.bus.Out(0x68, 0x04);
  EXPECT_EQ(b.bus.In(0x68), 0);
}

TEST(DmaController, AutoloadRestartsChannelTwoFromChannelThree) {
  DmaBench b;
  b.dma.SetReadWindow(b.memory.data(), 0, 0x10000);
  b.bus.Out(0x68, DmaController::kModeAutoload | 0x04);
  b.Program(2, 0x1000, 99);  // copied into channel 3 as it is written
  EXPECT_EQ(b.dma.Address(3), 0x1000);
  EXPECT_EQ(b.dma.Count(3), 99);
  std::vector<uint8_t> frame(100), again(100);
  EXPECT_EQ(b.dma.RequestRead(2, frame.data(), 100), 100);
  EXPECT_EQ(b.dma.RequestRead(2, again.data(), 100), 100);
  EXPECT_EQ(frame, again);
  EXPECT_EQ(b.bus.In(0x68), 0);
  // A request across the reload takes the rest from the restarted channel.
  EXPECT_EQ(b.dma.RequestRead(2, frame.data(), 60), 60);
  EXPECT_EQ(b.dma.RequestRead(2, frame.data(), 60), 60);
  EXPECT_EQ(frame[40], b.memory[0x1000]);
}

TEST(DmaController, AutoloadCopiesOnlyWhatWasWrittenAndReloadsAddressAndCount) {
  DmaBench b;
  b.dma.SetReadWindow(b.memory.data(), 0, 0x10000);
  b.bus.Out(0x68, 0x0C);  // channels 2 and 3, no autoload yet
  b.Program(3, 0x2000, 0x0123, DmaController::kTypeNoRead);
  b.Program(2, 0x1000, 0x0010, DmaController::kTypeNoWrite);
  b.bus.Out(0x68, DmaController::kModeAutoload | 0x0C);
  auto type = [&](int ch) {
    b.bus.In(0x61 + 2 * ch);
    return b.bus.In(0x61 + 2 * ch) & 0xC0;
  };

  // An address write copies the address alone.
  b.bus.Out(0x64, 0x34);
  b.bus.Out(0x64, 0x12);
  EXPECT_EQ(b.dma.Address(3), 0x1234);
  EXPECT_EQ(b.dma.Count(3), 0x0123);
  EXPECT_EQ(type(3), DmaController::kTypeNoRead);
  // A count write copies the count alone.
  b.bus.Out(0x68, DmaController::kModeAutoload | 0x0C);
  b.bus.Out(0x65, 0x07);
  b.bus.Out(0x65, DmaController::kTypeNoWrite);
  EXPECT_EQ(b.dma.Count(3), 7);
  EXPECT_EQ(b.dma.Address(3), 0x1234);
  EXPECT_EQ(type(3), DmaController::kTypeNoRead);

  // The reload takes channel 3's address and count; channel 2 keeps its own
  // transfer type and goes on reading.
  b.bus.Out(0x68, DmaController::kModeAutoload | 0x0C);
  b.bus.Out(0x64, 0x00);
  b.bus.Out(0x64, 0x30);
  std::vector<uint8_t> buf(8);
  EXPECT_EQ(b.dma.RequestRead(2, buf.data(), 8), 8);
  EXPECT_EQ(b.dma.Address(2), 0x3000);
  EXPECT_EQ(b.dma.Count(2), 7);
  EXPECT_EQ(type(2), DmaController::kTypeNoWrite);
  EXPECT_EQ(b.dma.RequestRead(2, buf.data(), 8), 8);
  EXPECT_EQ(buf[0], b.memory[0x3000]);
}

TEST(DmaController, RefusedTransfers) {
  DmaBench b;
  b.dma.SetReadWindow(b.memory.data(), 0, 0x10000);
  b.dma.SetWriteWindow(b.memory.data(), 0, 0x10000);
  uint8_t buf[8] = {};
  b.Program(0, 0, 7, 0x00);
  EXPECT_EQ(b.dma.RequestRead(0, buf, 8), 0) << "channel not enabled";
  b.bus.Out(0x68, 0x0F);
  b.Program(0, 0, 7, DmaController::kTypeNoRead);
  EXPECT_EQ(b.dma.RequestRead(0, buf, 8), 0);
  EXPECT_EQ(b.dma.RequestWrite(0, buf, 8), 8);
  b.Program(1, 0, 7, DmaController::kTypeNoWrite);
  EXPECT_EQ(b.dma.RequestWrite(1, buf, 8), 0);
  EXPECT_EQ(b.dma.RequestRead(1, buf, 8), 8);
  // Channels and buffers the caller gets wrong.
  EXPECT_EQ(b.dma.RequestRead(4, buf, 8), 0);
  EXPECT_EQ(b.dma.RequestRead(-1, buf, 8), 0);
  EXPECT_EQ(b.dma.RequestRead(1, nullptr, 8), 0);
  EXPECT_EQ(b.dma.RequestRead(1, buf, -5), 0);
}

TEST(DmaController, WindowsBoundWhatIsCopied) {
  DmaBench b;
  std::vector<uint8_t> text(0x1000, 0x5A);
  // A window may not reach past the address space.
  EXPECT_FALSE(b.dma.SetReadWindow(text.data(), 0xF001, 0x1000));
  EXPECT_FALSE(b.dma.SetWriteWindow(text.data(), 0x10000, 0));
  ASSERT_TRUE(b.dma.SetReadWindow(text.data(), 0xF000, 0x1000));
  ASSERT_TRUE(b.dma.SetWriteWindow(text.data(), 0xF000, 0x1000));
  b.bus.Out(0x68, 0x03);

  // From the window's last bytes on, the address wraps to 0 and reads 0xFF
  // up to where the window begins.
  b.Program(0, 0xFFF0, 0x3FFF, 0);
  std::vector<uint8_t> buf(0x100);
  ASSERT_EQ(b.dma.RequestRead(0, buf.data(), 0x100), 0x100);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(buf[i], 0x5A);
  for (int i = 16; i < 0x100; ++i) EXPECT_EQ(buf[i], 0xFF);
  EXPECT_EQ(b.dma.Address(0), 0x00F0);

  // Writes outside the window are dropped; the address moves on.
  b.Program(1, 0xEFFC, 7, 0);
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(b.dma.RequestWrite(1, data, 8), 8);
  EXPECT_EQ(b.dma.Address(1), 0xF004);
  EXPECT_EQ(text[0], 5);
  EXPECT_EQ(text[3], 8);
  EXPECT_EQ(text[4], 0x5A);

  // No window at all: every byte read is 0xFF.
  b.dma.SetReadWindow(nullptr, 0, 0);
  b.Program(0, 0x1234, 0x3FFF, 0);
  std::vector<uint8_t> big(0x4000, 0);
  EXPECT_EQ(b.dma.RequestRead(0, big.data(), 0x4000), 0x4000);
  EXPECT_EQ(big[0x3FFF], 0xFF);
}

TEST(DmaController, StateRecordRoundTripAndDamagedRecords) {
  DmaBench b;
  b.bus.Out(0x68, 0x84);
  b.Program(2, 0xF300, 2999);
  b.bus.Out(0x60, 0x12);  // flip-flop left on the high byte
  uint8_t rec[DmaController::kStatusSize];
  ASSERT_TRUE(b.dma.SaveStatus(rec));
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[1], 1);
  EXPECT_EQ(rec[2], 1);
  EXPECT_EQ(rec[4], 0x04);
  EXPECT_EQ(ReadLE32(rec + 24 + 8), 2999u);
  EXPECT_EQ(ReadLE32(rec + 40 + 8), 0xF300u);
  EXPECT_EQ(rec[56 + 2], DmaController::kTypeNoWrite);

  DmaController other;
  ASSERT_TRUE(other.LoadStatus(rec));
  uint8_t again[DmaController::kStatusSize];
  other.SaveStatus(again);
  EXPECT_EQ(std::vector<uint8_t>(rec, rec + sizeof rec), std::vector<uint8_t>(again, again + sizeof again));

  rec[0] = 2;
  EXPECT_FALSE(other.LoadStatus(rec)) << "other versions are refused";
  // Wild fields are taken through the registers' widths.
  rec[0] = 1;
  WriteLE32(rec + 24 + 8, 0x7FFFFFFF);
  WriteLE32(rec + 40 + 8, 0xFFFFFFF0);
  rec[1] = 0;  // no autoload: the channel stops at its count
  rec[4] = 0xFF;
  ASSERT_TRUE(other.LoadStatus(rec));
  EXPECT_EQ(other.Count(2), 0x3FFF);
  EXPECT_EQ(other.Address(2), 0xFFF0);
  EXPECT_EQ(other.Mode(), 0x0F);
  std::vector<uint8_t> text(0x1000);
  other.SetReadWindow(text.data(), 0xF000, 0x1000);
  std::vector<uint8_t> buf(0x5000);
  EXPECT_EQ(other.RequestRead(2, buf.data(), 0x5000), 0x4000);
}

}  // namespace
}  // namespace machine
