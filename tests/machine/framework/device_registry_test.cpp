/*
 * Checks DeviceRegistry's status block: records of a 4-byte id, a 4-byte little-endian size and
 * that many data bytes zero-padded to a multiple of 4, newest device first, ended by 8 zero bytes.
 * Devices that report size 0 write no record. LoadStatus finds records by id and steps over
 * unknown ones by their size. It refuses any damaged block without changing any device. Remove
 * drops one reference per call.
 */
#include "machine/framework/device_registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace machine {
namespace {

// A device whose record is a version byte (1) and then its bytes.
class StateDevice : public ChipDevice {
 public:
  // The id is a four-character literal plus its terminator, turned into a DeviceID by
  // MakeDeviceID.
  StateDevice(const char (&id)[5], std::vector<uint8_t> state)
      : ChipDevice(MakeDeviceID(id)), state(std::move(state)) {}
  // An empty state writes no record; otherwise one version byte plus the state, so two state bytes
  // give a size of 3.
  uint32_t GetStatusSize() const override { return state.empty() ? 0 : uint32_t(state.size() + 1); }
  bool SaveStatus(uint8_t* buf) override {
    buf[0] = 1;
    for (size_t i = 0; i < state.size(); ++i) buf[1 + i] = state[i];
    return true;
  }
  bool LoadStatus(const uint8_t* rec) override {
    if (rec[0] != 1) return false;
    // Takes as many bytes as the current state holds, so a device must already have its state
    // length before a load.
    state.assign(rec + 1, rec + 1 + state.size());
    return true;
  }
  std::vector<uint8_t> state;
};

std::vector<uint8_t> Save(const DeviceRegistry& r) {
  // Filled with 0xEE so that any byte the registry fails to write cannot pass for zero padding.
  std::vector<uint8_t> block(r.GetStatusSize(), 0xEE);
  EXPECT_TRUE(r.SaveStatus(block.data(), block.size()));
  return block;
}

TEST(DeviceRegistry, EmptyRegistryWritesOnlyTheEnd) {
  DeviceRegistry r;
  EXPECT_EQ(Save(r), std::vector<uint8_t>(8, 0));
}

TEST(DeviceRegistry, BlockIsByteExactNewestFirstWithZeroPadding) {
  DeviceRegistry r;
  StateDevice a("CPU1", {0xA1, 0xA2});           // 3 bytes -> 1 pad byte
  StateDevice none("BEEP", {});                  // no record
  StateDevice b("FDC ", {0xB1, 0xB2, 0xB3});     // 4 bytes -> no pad
  ASSERT_TRUE(r.Add(&a));
  ASSERT_TRUE(r.Add(&none));
  ASSERT_TRUE(r.Add(&b));
  // FDC has size 4 (version plus 3 bytes), which needs no padding: 12 bytes. CPU1 has size 3,
  // padded to 4: 12 bytes. Add the 8-byte end for 32 bytes. The size field keeps the unpadded
  // length.
  const std::vector<uint8_t> want = {
      'F', 'D', 'C', ' ', 4, 0, 0, 0, 1, 0xB1, 0xB2, 0xB3,
      'C', 'P', 'U', '1', 3, 0, 0, 0, 1, 0xA1, 0xA2, 0,
      0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(r.GetStatusSize(), want.size());
  EXPECT_EQ(Save(r), want);
  // A buffer one byte short of the whole block must be refused.
  std::vector<uint8_t> small(want.size() - 1);
  EXPECT_FALSE(r.SaveStatus(small.data(), small.size()));
}

TEST(DeviceRegistry, LoadFindsRecordsByIdAndSkipsUnknownOnes) {
  DeviceRegistry r;
  StateDevice a("CPU1", {0, 0});
  StateDevice b("FDC ", {0, 0, 0});
  r.Add(&a);
  r.Add(&b);
  const std::vector<uint8_t> block = {
      'C', 'P', 'U', '1', 3, 0, 0, 0, 1, 0x11, 0x22, 0,
      'X', 'X', 'X', 'X', 5, 0, 0, 0, 9, 9, 9, 9, 9, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(r.LoadStatus(block.data(), block.size()));
  EXPECT_EQ(a.state, (std::vector<uint8_t>{0x11, 0x22}));
  EXPECT_EQ(b.state, (std::vector<uint8_t>{0, 0, 0}));  // no record: kept
}

// Every hostile or damaged block is refused and leaves both devices as they were.
TEST(DeviceRegistry, BadBlocksAreRefusedAndTheMachineKeepsItsState) {
  DeviceRegistry r;
  StateDevice a("CPU1", {0x10, 0x20});
  StateDevice b("FDC ", {0x30, 0x40, 0x50});
  r.Add(&a);
  r.Add(&b);
  // A block whose records differ from the running state, so a partial load shows.
  a.state = {0x11, 0x21};
  b.state = {0x31, 0x41, 0x51};
  // With states of 2 and 3 bytes, FDC takes bytes 0-11 with its version at 8. CPU1 takes bytes
  // 12-23 with its version at 20. The end marker is bytes 24-31. The offsets in the cases below
  // index this layout.
  const std::vector<uint8_t> good = Save(r);  // FDC record first, then CPU1

  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  };
  std::vector<Case> cases;
  // Copies the good block and overwrites bytes starting at the given offset.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> v = good;
    for (size_t i = 0; i < bytes.size(); ++i) v[at + i] = bytes[i];
    return v;
  };
  cases.push_back({"empty", {}});
  cases.push_back({"cut inside a head", std::vector<uint8_t>(good.begin(), good.begin() + 5)});
  cases.push_back({"cut inside data", std::vector<uint8_t>(good.begin(), good.begin() + 14)});
  cases.push_back({"end marker missing", std::vector<uint8_t>(good.begin(), good.end() - 8)});
  cases.push_back({"end marker cut", std::vector<uint8_t>(good.begin(), good.end() - 3)});
  // FDC's size field is set to 3 while the device expects 4.
  cases.push_back({"listed id, wrong size", with(4, {3, 0, 0, 0})});
  // A size of 240 runs past the 32-byte block.
  cases.push_back({"unknown id, size past the end", with(0, {'Z', 'Z', 'Z', 'Z', 0xF0, 0, 0, 0})});
  // 0xFFFFFFFD plus 3 padding bytes is 2^32, which a 32-bit sum wraps to 0; the block must still
  // be refused.
  cases.push_back({"unknown id, size near 4 GB", with(0, {'Z', 'Z', 'Z', 'Z', 0xFD, 0xFF, 0xFF, 0xFF})});
  // CPU1's record is read after FDC's. Refusing it must not leave FDC holding the state it already
  // read.
  cases.push_back({"second device refuses its version", with(12 + 8, {2})});
  cases.push_back({"first device refuses its version", with(8, {7})});

  // Back to the original states, so loading the good block visibly changes them.
  a.state = {0x10, 0x20};
  b.state = {0x30, 0x40, 0x50};
  EXPECT_TRUE(r.LoadStatus(good.data(), good.size()));  // the good block itself loads
  EXPECT_EQ(a.state, (std::vector<uint8_t>{0x11, 0x21}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a.state = {0x10, 0x20};
    b.state = {0x30, 0x40, 0x50};
    EXPECT_FALSE(r.LoadStatus(c.block.data(), c.block.size()));
    // A null block of length 0 is refused as well.
    EXPECT_FALSE(r.LoadStatus(nullptr, 0));
    EXPECT_EQ(a.state, (std::vector<uint8_t>{0x10, 0x20}));
    EXPECT_EQ(b.state, (std::vector<uint8_t>{0x30, 0x40, 0x50}));
  }
}

TEST(DeviceRegistry, RemoveCountsReferences) {
  DeviceRegistry r;
  StateDevice a("CPU1", {1});
  // The second Add of the same device raises its reference count, so the first Remove still leaves
  // it findable.
  r.Add(&a);
  r.Add(&a);
  EXPECT_TRUE(r.Remove(MakeDeviceID("CPU1")));
  EXPECT_EQ(r.Find(MakeDeviceID("CPU1")), &a);
  EXPECT_TRUE(r.Remove(MakeDeviceID("CPU1")));
  EXPECT_EQ(r.Find(MakeDeviceID("CPU1")), nullptr);
  EXPECT_FALSE(r.Remove(MakeDeviceID("CPU1")));
}

}  // namespace
}  // namespace machine
