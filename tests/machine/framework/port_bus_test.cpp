/*
 * Checks PortBus: a device connects through a list of Connector rules, ended by a zero row, and
 * its DeviceDesc supplies the In and Out handlers the rules use. Devices on one port form a chain:
 * In gives the AND of every answer, and Out calls the first device connected, then the others
 * newest first. Ports with no device, or beyond the bus, read 0xFF and drop writes. Connecting
 * also adds the device to the registry given to Init, counting references by id.
 */
#include "machine/framework/port_bus.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/framework/device_registry.h"

namespace machine {
namespace {

// A device that answers a fixed IN value and logs its OUT calls.
class LogDevice : public ChipDevice {
 public:
  // log_ is shared by all devices in a test; each Out appends the tag and the data in decimal.
  LogDevice(DeviceID id, char tag, uint32_t in_value, std::string* log)
      : ChipDevice(id), tag_(tag), in_value_(in_value), log_(log) {}
  const DeviceDesc* GetDesc() const override { return &kDesc; }

 private:
  // The handlers are static, receive the device as ChipDevice* and cast it back.
  static uint32_t In(ChipDevice* d, uint32_t) { return static_cast<LogDevice*>(d)->in_value_; }
  static void Out(ChipDevice* d, uint32_t port, uint32_t data) {
    auto* self = static_cast<LogDevice*>(d);
    *self->log_ += self->tag_;
    *self->log_ += std::to_string(data);
  }
  static constexpr PortInHandler kIn[] = {&In};
  static constexpr PortOutHandler kOut[] = {&Out};
  static constexpr DeviceDesc kDesc = {kIn, kOut};

  char tag_;
  uint32_t in_value_;
  std::string* log_;
};

// Port 0x40 is served for both directions.
constexpr Connector kOnPort40[] = {
    {0x40, kConnectIn, 0}, {0x40, kConnectOut, 0}, {0, 0, 0}};
// The sync flag on the IN rule marks port 0xFC; 0x10B, above 0xFF, is a pseudo port still reached
// through Out.
constexpr Connector kSyncPortFC[] = {
    {0xFC, kConnectIn | kConnectSync, 0}, {0x10B, kConnectOut, 0}, {0, 0, 0}};

struct BusFixture : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(bus.Init(PortBus::kMainPorts, &registry)); }
  DeviceRegistry registry;
  PortBus bus;
  std::string log;
};

TEST_F(BusFixture, UnservedPortReadsFFAndIgnoresWrites) {
  EXPECT_EQ(bus.In(0x40), 0xFFu);
  bus.Out(0x40, 0x12);
  // 0x110 is inside the bus but has no device.
  EXPECT_EQ(bus.In(0x110), 0xFFu);
  EXPECT_EQ(bus.In(0x5000), 0xFFu);  // beyond the bus
  bus.Out(0x5000, 1);
}

TEST_F(BusFixture, InIsTheAndOfTheChainAndOutCallsFirstThenNewest) {
  LogDevice a(MakeDeviceID("DEVA"), 'A', 0xF3, &log);
  LogDevice b(MakeDeviceID("DEVB"), 'B', 0x3F, &log);
  LogDevice c(MakeDeviceID("DEVC"), 'C', 0xFFFFFF7F, &log);
  ASSERT_TRUE(bus.Connect(&a, kOnPort40));
  ASSERT_TRUE(bus.Connect(&b, kOnPort40));
  ASSERT_TRUE(bus.Connect(&c, kOnPort40));
  // 0xF3 & 0x3F = 0x33, and C's low byte 0x7F leaves it unchanged.
  EXPECT_EQ(bus.In(0x40), 0x33u);
  bus.Out(0x40, 7);
  // A, connected first, goes first; C and B follow newest first.
  EXPECT_EQ(log, "A7C7B7");
  EXPECT_EQ(registry.Find(MakeDeviceID("DEVC")), &c);

  // Disconnecting the head hands its place to the next device.
  bus.Disconnect(&a);
  log.clear();
  bus.Out(0x40, 1);
  EXPECT_EQ(log, "C1B1");
  // The 0x7F comes from C, which remains on the chain.
  EXPECT_EQ(bus.In(0x40), 0x3Fu & 0x7Fu);
  // Disconnecting also takes the device out of the registry.
  EXPECT_EQ(registry.Find(MakeDeviceID("DEVA")), nullptr);
  bus.Disconnect(&b);
  bus.Disconnect(&c);
  log.clear();
  bus.Out(0x40, 1);
  EXPECT_EQ(log, "");
  EXPECT_EQ(bus.In(0x40), 0xFFu);
}

TEST_F(BusFixture, SyncRuleMarksThePortAndPseudoPortsWork) {
  LogDevice a(MakeDeviceID("DEVA"), 'A', 0x5A, &log);
  ASSERT_TRUE(bus.Connect(&a, kSyncPortFC));
  // SyncFlags is indexed by port, and only 0xFC has its flag set.
  EXPECT_EQ(bus.SyncFlags()[0xFC], 1);
  EXPECT_EQ(bus.SyncFlags()[0xFD], 0);
  EXPECT_EQ(bus.In(0xFC), 0x5Au);
  bus.Out(0x10B, 3);
  EXPECT_EQ(log, "A3");
}

TEST_F(BusFixture, DuplicateIdOnlyRaisesTheReferenceCount) {
  LogDevice a(MakeDeviceID("SAME"), 'A', 0xFF, &log);
  ASSERT_TRUE(bus.Connect(&a, kOnPort40));
  PortBus second;
  ASSERT_TRUE(second.Init(PortBus::kSubPorts, &registry));
  ASSERT_TRUE(second.Connect(&a, kOnPort40));
  // 8 bytes is the end marker alone: the shared id is listed once, and LogDevice has no state.
  EXPECT_EQ(registry.GetStatusSize(), 8u);  // listed once (and stateless)
  second.Disconnect(&a);
  // Two connects counted two references, so one disconnect leaves it registered.
  EXPECT_EQ(registry.Find(MakeDeviceID("SAME")), &a);
  bus.Disconnect(&a);
  EXPECT_EQ(registry.Find(MakeDeviceID("SAME")), nullptr);
}

TEST_F(BusFixture, DeviceWithIdZeroIsConnectedButNotRegistered) {
  LogDevice keyboard(0, 'K', 0xFE, &log);
  ASSERT_TRUE(bus.Connect(&keyboard, kOnPort40));
  EXPECT_EQ(bus.In(0x40), 0xFEu);
  // The registry refuses id 0, although the bus serves the device.
  EXPECT_FALSE(registry.Add(&keyboard));
  EXPECT_EQ(registry.Find(0), nullptr);
}

}  // namespace
}  // namespace machine
