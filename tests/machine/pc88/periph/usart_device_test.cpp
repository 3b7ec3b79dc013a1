// The two 8251s on a port bus: mode and command bytes, the receive path with
// its interrupt request, overrun and data-taken signal, and SIOM on port 0x00.
#include "machine/pc88/usart_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/framework/device_registry.h"
#include "machine/framework/port_bus.h"
#include "periph_test_util.h"

namespace machine {
namespace {

using periphtest::PortLog;

constexpr Connector kOn(uint16_t port) { return {port, kConnectOut, 0}; }

class Usart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.Init(PortBus::kMainPorts, &registry));
    ASSERT_TRUE(bus.Connect(&sio, UsartDevice::kSioConnector));
    ASSERT_TRUE(sio.Init(&bus, 0x100, 0x10F));
    static constexpr Connector kIrq[] = {kOn(0x100), {0, 0, 0}};
    static constexpr Connector kTaken[] = {kOn(0x10F), {0, 0, 0}};
    ASSERT_TRUE(bus.Connect(&irq, kIrq));
    ASSERT_TRUE(bus.Connect(&taken, kTaken));
  }
  DeviceRegistry registry;
  PortBus bus;
  UsartDevice sio{UsartDevice::kSioID};
  PortLog irq, taken;
};

TEST_F(Usart, ModeBytes) {
  struct Case {
    uint8_t mode;
    uint32_t baud, bits, stop;
    char parity;
  } cases[] = {
      {0x4E, 4800, 8, 1, 'N'}, {0x7A, 4800, 7, 1, 'E'}, {0xCD, 76800, 8, 3, 'N'}, {0x53, 1200, 5, 1, 'O'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    bus.Out(0x108, 0);
    EXPECT_EQ(bus.In(0x21), UsartDevice::kTxReady | UsartDevice::kTxEmpty);
    bus.Out(0x21, c.mode);
    EXPECT_EQ(sio.GetState(), UsartDevice::kExpectCommand);
    EXPECT_EQ(sio.Baud(), c.baud);
    EXPECT_EQ(sio.DataBits(), c.bits);
    EXPECT_EQ(sio.StopBits(), c.stop);
    EXPECT_EQ(sio.Parity(), c.parity);
  }
  // Synchronous: two sync characters, then commands.
  bus.Out(0x108, 0);
  bus.Out(0x21, 0x1C);
  EXPECT_EQ(sio.Baud(), 0u);
  EXPECT_EQ(sio.Parity(), 'O');
  bus.Out(0x21, 0x16);
  bus.Out(0x21, 0x16);
  EXPECT_FALSE(sio.ReceiveEnabled());
  bus.Out(0x21, 0x05);
  EXPECT_TRUE(sio.ReceiveEnabled());
  EXPECT_TRUE(sio.TransmitEnabled());
  bus.Out(0x21, 0x40);  // internal reset: the next byte is a mode byte
  EXPECT_EQ(sio.GetState(), UsartDevice::kExpectMode);
  bus.Out(0x21, 0x4E);
  EXPECT_EQ(sio.Baud(), 4800u);
}

TEST_F(Usart, ReceiveRaisesTheRequestOverrunsAndSignalsDataTaken) {
  bus.Out(0x10E, 0x11);  // receiver still off
  EXPECT_FALSE(bus.In(0x21) & UsartDevice::kRxReady);
  bus.Out(0x21, 0x4E);
  bus.Out(0x21, 0x04);
  bus.Out(0x10E, 0x41);
  EXPECT_TRUE(bus.In(0x21) & UsartDevice::kRxReady);
  EXPECT_EQ(irq.writes.size(), 1u);
  EXPECT_EQ(irq.writes[0].second, 1u);
  EXPECT_EQ(bus.In(0x20), 0x41u);
  EXPECT_FALSE(bus.In(0x21) & UsartDevice::kRxReady);
  ASSERT_EQ(taken.writes.size(), 1u);
  EXPECT_EQ(taken.writes[0].second, 0u);
  EXPECT_EQ(bus.In(0x20), 0x41u);
  EXPECT_EQ(taken.writes.size(), 1u);  // nothing new was taken

  bus.Out(0x10E, 0x01);
  bus.Out(0x10E, 0x02);  // before the first was read
  EXPECT_EQ(bus.In(0x21) & (UsartDevice::kRxReady | UsartDevice::kOverrun),
            UsartDevice::kRxReady | UsartDevice::kOverrun);
  EXPECT_EQ(bus.In(0x20), 0x02u);
  bus.Out(0x21, 0x14);  // error reset
  EXPECT_FALSE(bus.In(0x21) & UsartDevice::kOverrun);
}

// SIOM listens on port 0x00, where the CRT controller takes PCG data, and
// has no interrupt line: a guest that enables its receiver and writes PCG
// data must neither feed it nor set off writes back to port 0x00.
TEST_F(Usart, SiomTakesNothingFromPort00AndNeverWritesIt) {
  UsartDevice siom(UsartDevice::kSiomID);
  ASSERT_TRUE(bus.Connect(&siom, UsartDevice::kSiomConnector));
  ASSERT_TRUE(siom.Init(&bus, 0, 0x10F));
  PortLog pcg;
  static constexpr Connector kPcg[] = {kOn(0x00), {0, 0, 0}};
  ASSERT_TRUE(bus.Connect(&pcg, kPcg));

  bus.Out(0xC3, 0x4E);
  bus.Out(0xC3, 0x04);
  ASSERT_TRUE(siom.ReceiveEnabled());
  for (int i = 0; i < 3; ++i) bus.Out(0x00, 0x55);
  EXPECT_EQ(pcg.writes.size(), 3u);
  EXPECT_FALSE(bus.In(0xC3) & UsartDevice::kRxReady);

  siom.Receive(0x12);  // should anything ever feed it
  EXPECT_EQ(bus.In(0xC2), 0x12u);
  EXPECT_EQ(pcg.writes.size(), 3u);
  EXPECT_TRUE(irq.writes.empty());
  EXPECT_NE(registry.Find(UsartDevice::kSiomID), nullptr);
}

TEST_F(Usart, RecordRoundTripAndRefusal) {
  bus.Out(0x21, 0x7A);
  bus.Out(0x21, 0x04);
  bus.Out(0x10E, 0x99);
  std::vector<uint8_t> record(sio.GetStatusSize());
  ASSERT_EQ(record.size(), 36u);
  ASSERT_TRUE(sio.SaveStatus(record.data()));
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(ReadLE32(&record[4]), 76800u);
  EXPECT_EQ(ReadLE32(&record[24]), 0x99u);
  EXPECT_EQ(ReadLE32(&record[32]), uint32_t('E'));

  UsartDevice other(UsartDevice::kSioID);
  ASSERT_TRUE(other.LoadStatus(record.data()));
  EXPECT_EQ(other.Baud(), 4800u);
  EXPECT_EQ(other.DataBits(), 7u);
  EXPECT_EQ(other.Parity(), 'E');
  EXPECT_EQ(other.GetState(), UsartDevice::kExpectCommand);

  struct Bad {
    size_t at;
    uint8_t value;
  } bad[] = {{0, 2}, {28, 5}, {32, 'X'}};
  for (const Bad& b : bad) {
    std::vector<uint8_t> copy = record;
    copy[b.at] = b.value;
    EXPECT_FALSE(other.LoadStatus(copy.data())) << b.at;
  }
}

}  // namespace
}  // namespace machine
