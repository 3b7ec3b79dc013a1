// A floppy controller on a sub bus of its own, driven over the real event
// scheduler by a machine that runs no processor: the tests play the sub
// CPU's part through the ports, one byte at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "disk_test_util.h"
#include "machine/disk/drive_bay.h"
#include "machine/disk/floppy_controller.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/port_bus.h"
#include "support/idle_scheduler.h"

namespace disktest {

using IdleMachine = testsupport::IdleScheduler;

// Listens on the interrupt line (0x101) and the drive-state port (0x103).
class SignalProbe : public machine::ChipDevice {
 public:
  explicit SignalProbe(machine::EmulatedTime* time) : ChipDevice(0), time_(time) {}
  const machine::DeviceDesc* GetDesc() const override { return &desc_; }
  static const machine::Connector* Connectors() {
    static const machine::Connector table[] = {{0x101, machine::kConnectOut, 0},
                                               {0x103, machine::kConnectOut, 1},
                                               {0, 0, 0}};
    return table;
  }

  bool irq = false;
  std::vector<int32_t> irq_raised;  // times of rising edges
  uint32_t drive_state = 0;

 private:
  static void OnIrq(machine::ChipDevice* d, uint32_t, uint32_t v) {
    auto* p = static_cast<SignalProbe*>(d);
    if (v && !p->irq) p->irq_raised.push_back(p->time_->GetTime());
    p->irq = v != 0;
  }
  static void OnState(machine::ChipDevice* d, uint32_t, uint32_t v) { static_cast<SignalProbe*>(d)->drive_state = v; }
  static constexpr machine::PortOutHandler out_[] = {OnIrq, OnState};
  static constexpr machine::DeviceDesc desc_ = {nullptr, out_};
  machine::EmulatedTime* time_;
};

class Lamps : public machine::StatusLamps {
 public:
  void SetDriveLamp(int drive, bool kind, bool on) override {
    this->on[drive] = on;
    this->kind[drive] = kind;
  }
  void Update() override {}
  bool on[2] = {};
  bool kind[2] = {};
};

class FdcTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    ASSERT_TRUE(bus_.Init(machine::PortBus::kSubPorts, nullptr));
    ASSERT_TRUE(bus_.Connect(&probe_, SignalProbe::Connectors()));
    ASSERT_TRUE(bus_.Connect(&fdc_, machine::FloppyController::Connectors()));
    ASSERT_TRUE(fdc_.Init(&bay_, &machine_, &bus_, 0x101, 0x103, &lamps_));
  }
  void TearDown() override {
    bay_.Unmount(0);
    bay_.Unmount(1);
    ScratchTest::TearDown();
  }

  void Insert(int drive, const std::vector<pdsmake::Disk>& disks, bool read_only = false, int index = 0) {
    const std::string path = Write("fdc" + std::to_string(images_++) + ".pds", Bytes(disks));
    ASSERT_TRUE(bay_.Mount(drive, path.c_str(), read_only, index, false));
    ASSERT_EQ(bay_.GetMountedIndex(drive), index);
  }

  uint8_t Msr() { return uint8_t(bus_.In(0xFA)); }
  int32_t Now() { return machine_.GetTime(); }
  void Run(int32_t ticks) { machine_.Proceed(ticks); }

  // Sends a command with its parameters, each byte when the controller asks.
  void Send(std::initializer_list<int> bytes) {
    for (int b : bytes) {
      ASSERT_EQ(Msr() & 0xC0, 0x80) << "byte " << b << " not asked for";
      bus_.Out(0xFB, uint32_t(b));
    }
  }
  // Lets time pass one tick at a time until the controller asks for or
  // offers a byte; the ticks that took.
  int32_t WaitRequest(int32_t limit = 200000) {
    const int32_t start = Now();
    while (!(Msr() & 0x80) && Now() - start < limit) Run(1);
    return Now() - start;
  }
  // Takes n data bytes, each announced by the interrupt line.
  std::vector<uint8_t> ReadBytes(size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(Msr() & 0xF0, 0xF0) << "at byte " << i;
      EXPECT_TRUE(probe_.irq) << "at byte " << i;
      if ((Msr() & 0xF0) != 0xF0) break;
      out.push_back(uint8_t(bus_.In(0xFB)));
    }
    return out;
  }
  void WriteBytes(const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(Msr() & 0xF0, 0xB0) << "at byte " << i;
      bus_.Out(0xFB, bytes[i]);
    }
  }
  // The result phase, whole; the controller is idle after it.
  std::vector<uint8_t> Result() {
    std::vector<uint8_t> out;
    while ((Msr() & 0xF0) == 0xD0 && out.size() < 16) out.push_back(uint8_t(bus_.In(0xFB)));
    EXPECT_EQ(Msr() & 0xF0, 0x80);
    return out;
  }

  IdleMachine machine_;
  machine::PortBus bus_;
  SignalProbe probe_{&machine_};
  Lamps lamps_;
  machine::DriveBay bay_;
  machine::FloppyController fdc_;
  int images_ = 0;
};

}  // namespace disktest
