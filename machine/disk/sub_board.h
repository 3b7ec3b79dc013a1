// The disk sub-system's own small computer around the second Z80: its ROM
// and RAM, and the two 8255s through which the main processor and the sub
// processor talk on ports 0xFC-0xFF of their buses. It also counts how long
// the sub processor has only been polling, so that the machine may stop
// running it, and answers the sub processor's interrupt acknowledge.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/disk/pio8255.h"
#include "machine/framework/chip_device.h"
#include "machine/framework/page_map.h"

namespace machine {

class SubBoard final : public ChipDevice {
 public:
  static constexpr DeviceID kID = MakeDeviceID("SUB ");
  static constexpr uint32_t kStatusSize = 16400;
  static constexpr uint8_t kStatusVersion = 1;

  // Sub processor memory: ROM at 0x0000 (2 KB loaded from "BOOT" at 0x8000,
  // the rest 0xFF), RAM at 0x4000; everything else reads 0xFF and drops
  // writes.
  static constexpr uint32_t kRomSize = 0x2000;
  static constexpr uint32_t kRamSize = 0x4000;
  static constexpr uint32_t kRamStart = 0x4000;
  static constexpr uint32_t kRomLoaded = 0x800;
  static constexpr int kRomOffsetInBoot = 0x8000;
  static constexpr const char* kBootPath = "*BOOT";

  // Consecutive sub-side port C reads after which the sub processor counts
  // as idle.
  static constexpr uint32_t kIdleThreshold = 200;

  // Handler indices of the board's DeviceDesc.
  enum OutHandler : uint8_t { kOutReset, kOutMainData, kOutMainControl, kOutSubData, kOutSubControl };
  enum InHandler : uint8_t { kInMain, kInSub, kInAcknowledge };

  // Main bus: reset, and the main-side interface on 0xFC-0xFF.
  static constexpr Connector kMainConnectors[] = {
      {0x108, kConnectOut, kOutReset},
      {0xFC, kConnectOut | kConnectSync, kOutMainData},
      {0xFD, kConnectOut | kConnectSync, kOutMainData},
      {0xFE, kConnectOut | kConnectSync, kOutMainData},
      {0xFF, kConnectOut | kConnectSync, kOutMainControl},
      {0xFC, kConnectIn | kConnectSync, kInMain},
      {0xFD, kConnectIn | kConnectSync, kInMain},
      {0xFE, kConnectIn | kConnectSync, kInMain},
      {0, 0, 0}};
  // Sub bus: the interrupt acknowledge, and the sub-side interface.
  static constexpr Connector kSubConnectors[] = {
      {0x102, kConnectIn, kInAcknowledge},
      {0xFC, kConnectOut | kConnectSync, kOutSubData},
      {0xFD, kConnectOut | kConnectSync, kOutSubData},
      {0xFE, kConnectOut | kConnectSync, kOutSubData},
      {0xFF, kConnectOut | kConnectSync, kOutSubControl},
      {0xFC, kConnectIn | kConnectSync, kInSub},
      {0xFD, kConnectIn | kConnectSync, kInSub},
      {0xFE, kConnectIn | kConnectSync, kInSub},
      {0, 0, 0}};

  SubBoard();
  ~SubBoard() override;

  // Takes an owner slot on the sub processor's memory and builds the memory
  // and its map. False when the slot or the memory cannot be had (a missing
  // "BOOT" is not a failure: the sub processor then halts at once).
  bool Init(MemoryManager* sub_memory);
  bool InitMemory();
  // False when "BOOT" holds no sub-system ROM; the ROM then reads DI, HALT.
  bool LoadRom();
  void PatchRom();

  // True while the sub processor has done anything but poll port C lately.
  bool IsBusy();

  // ChipDevice
  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  // Port handlers.
  static void Reset(ChipDevice* device, uint32_t port, uint32_t data);
  static void OutMainData(ChipDevice* device, uint32_t port, uint32_t data);
  static void OutControlMain(ChipDevice* device, uint32_t port, uint32_t data);
  static void OutSubData(ChipDevice* device, uint32_t port, uint32_t data);
  static void OutControlSub(ChipDevice* device, uint32_t port, uint32_t data);
  static uint32_t InMain(ChipDevice* device, uint32_t port);
  static uint32_t InSub(ChipDevice* device, uint32_t port);
  static uint32_t InAcknowledge(ChipDevice* device, uint32_t port);

  void Reset();
  void OutControlMain(uint8_t value);
  void OutControlSub(uint8_t value);

  // For inspection.
  const Pio8255& MainPio() const { return main_; }
  const Pio8255& SubPio() const { return sub_; }
  uint8_t MainMode() const { return main_mode_; }
  uint8_t SubMode() const { return sub_mode_; }
  uint32_t IdleCount() const { return idle_; }
  const uint8_t* Rom() const { return block_.get(); }
  uint8_t* Ram() { return ram_; }

 private:
  static constexpr uint32_t kFillSize = 0x400;
  static constexpr uint32_t kBlockSize = kRomSize + kRamSize + 2 * kFillSize;  // 26624

  void Touch() { idle_ = 0; }

  MemoryManager* memory_ = nullptr;
  int slot_ = -1;
  std::unique_ptr<uint8_t[]> block_;
  uint8_t* ram_ = nullptr;
  uint8_t* fill_ = nullptr;  // 1 KB of 0xFF, then 1 KB that absorbs writes
  Pio8255 main_;
  Pio8255 sub_;
  uint8_t main_mode_ = Pio8255::kModeSet;
  uint8_t sub_mode_ = Pio8255::kModeSet;
  uint32_t idle_ = 0;
};

}  // namespace machine
