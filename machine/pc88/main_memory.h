// The main CPU's memories ("MEM1"): the ROM set read from the BOOT resource,
// 64 KB of main RAM, the 4 KB fast text RAM, extended RAM banks and the three
// graphic planes (GVRAM) with their ALU. The device is the bottom owner of
// the main CPU's page maps and remaps 1 KB pages whenever a bank port
// changes; with memory wait on it also keeps the CPU's per-page waits in step
// with the display and the GVRAM mapping.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/framework/chip_device.h"
#include "machine/framework/config_record.h"
#include "machine/framework/page_map.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/crt_status.h"

namespace machine {

class MainMemory final : public ChipDevice {
 public:
  static constexpr DeviceID kID = MakeDeviceID("MEM1");
  static constexpr uint8_t kStatusVersion = 2;
  static constexpr uint32_t kStatusBaseSize = 118807;  // plus 32 KB per extended bank

  // The ROM area as BOOT fills it.
  static constexpr uint32_t kRom0 = 0x00000;          // 32 KB
  static constexpr uint32_t kExtRom = 0x08000;        // four 8 KB banks
  static constexpr uint32_t kExtRomBankSize = 0x2000;
  static constexpr uint32_t kRom1 = 0x10000;          // 32 KB
  static constexpr uint32_t kRomAreaSize = 0x18000;
  // BOOT: ROM 0, then (when ROM 0 has the mark below) the disk unit's ROM,
  // the extension banks and ROM 1.
  static constexpr uint32_t kBootRom0Size = 0x8000;
  static constexpr uint32_t kBootSubRomSize = 0x800;
  static constexpr uint8_t kBootMark[2] = {0xE5, 0x3B};  // ROM 0 bytes 5-6

  static constexpr uint32_t kRamSize = 0x10000;
  static constexpr uint32_t kTextRamSize = 0x1000;    // fast text RAM at 0xF000
  static constexpr uint32_t kTextRamBase = 0xF000;
  static constexpr uint32_t kGvramWords = 0x4000;     // byte k of a word = plane k
  static constexpr uint32_t kGvramChangeFlags = 1024; // one per 16 plane offsets
  static constexpr uint32_t kBankSize = 0x8000;       // extended RAM bank
  static constexpr int kMaxBanks = 256;               // port 0xE3 reaches no further

  static const Connector kConnectors[];

  // Codes of the memory viewer's query (QueryRead / QueryWrite).
  enum QueryCode : int {
    kQueryRam = 0,
    kQueryTextRam = 1,
    kQueryRom0 = 2,
    kQueryRom1 = 3,
    kQueryExtRom = 7,   // + bank 0-3
    kQueryPlane = 11,   // + plane 0-2
    kQueryAlu = 14,
    kQueryBank = 25,    // + extended RAM bank
  };

  MainMemory();
  ~MainMemory() override;

  // Takes the bottom slot of the main CPU's maps, allocates the memories and
  // reads BOOT ("*BOOT"). `crtc` may be null (no CRT controller: the display
  // counts as stopped). False with ErrorState 1 when memory runs out, 0 when
  // BOOT cannot be read whole.
  bool Init(MemoryManager* memory, PortAccess* bus, CrtStatus* crtc, uint32_t* wait_table);
  void ApplyConfig(const ConfigRecord& config);
  // OUT 0x108.
  void Reset();

  // ChipDevice
  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusBaseSize + kBankSize * uint32_t(banks_); }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  // For the screen device, the CRT controller and the machine.
  uint8_t* MainRam() { return ram_.get(); }
  uint8_t* TextRam() { return text_ram_.get(); }
  uint32_t* Gvram() { return gvram_.get(); }
  // Set to 1 by every GVRAM write to its block; the screen device clears them.
  uint8_t* GvramChanged() { return changed_.get(); }
  const uint8_t* Rom() const { return rom_.get(); }
  int Banks() const { return banks_; }

  // What this device puts at an address for reads or writes, as a QueryCode,
  // from its own port state (another device's pages over it do not count).
  int QueryRead(uint32_t address) const;
  int QueryWrite(uint32_t address) const;

 private:
  bool AllocMemory();
  bool LoadRom();
  void FillRamPattern();

  // Map functions: each remaps its range only when its target changes.
  void MapLow();          // reads of 0x0000-0x5FFF
  void MapRom6000();      // reads of 0x6000-0x7FFF
  void MapWriteLow();     // writes of 0x0000-0x7FFF
  void MapTextWindow();   // 0x8000-0x83FF
  void MapC000();         // 0xC000-0xFFFF: main RAM, a plane or the ALU
  void MapF000();         // 0xF000-0xFFFF while GVRAM is not mapped
  void MapGvramPlane();
  void MapGvramAlu();
  void GvramMapped();
  void UpdateWait();
  bool BankValid() const { return port_e3_ < banks_; }
  uint8_t* Bank() { return ext_.get() + size_t(port_e3_) * kBankSize; }
  void ReallocBanks();

  // Port handlers.
  static void OnReset(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out31(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out32(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out34(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out35(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out5C(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out70(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out71(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out78(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out99(ChipDevice* d, uint32_t port, uint32_t data);
  static void OutE2(ChipDevice* d, uint32_t port, uint32_t data);
  static void OutE3(ChipDevice* d, uint32_t port, uint32_t data);
  static void OutF0(ChipDevice* d, uint32_t port, uint32_t data);
  static void OutF1(ChipDevice* d, uint32_t port, uint32_t data);
  static void OnVrtc(ChipDevice* d, uint32_t port, uint32_t data);
  static uint32_t In32(ChipDevice* d, uint32_t port);
  static uint32_t In5C(ChipDevice* d, uint32_t port);
  static uint32_t In70(ChipDevice* d, uint32_t port);
  static uint32_t In71(ChipDevice* d, uint32_t port);
  static uint32_t InE2(ChipDevice* d, uint32_t port);
  static uint32_t InE3(ChipDevice* d, uint32_t port);

  // Page handlers (owner = this device).
  static uint32_t ReadTextWindow(void* owner, uint32_t address);
  static void WriteTextWindow(void* owner, uint32_t address, uint32_t data);
  template <int Plane>
  static uint32_t ReadGvram(void* owner, uint32_t address);
  template <int Plane>
  static void WriteGvram(void* owner, uint32_t address, uint32_t data);
  static uint32_t ReadGvramAlu(void* owner, uint32_t address);
  static void WriteGvramAluLogic(void* owner, uint32_t address, uint32_t data);
  static void WriteGvramAluLatch(void* owner, uint32_t address, uint32_t data);
  static void WriteGvramAluPlane0(void* owner, uint32_t address, uint32_t data);
  static void WriteGvramAluPlane1(void* owner, uint32_t address, uint32_t data);
  void MarkChanged(uint32_t offset) { changed_[(offset >> 4) & (kGvramChangeFlags - 1)] = 1; }

  int QueryHigh(uint32_t address) const;  // 0x8000-0xFFFF, reads and writes alike

  MemoryManager* memory_ = nullptr;
  PortAccess* bus_ = nullptr;
  CrtStatus* crtc_ = nullptr;
  uint32_t* waits_ = nullptr;  // CPU1's wait table, 64 pages
  int slot_ = -1;

  std::unique_ptr<uint8_t[]> rom_;
  std::unique_ptr<uint8_t[]> ram_;
  std::unique_ptr<uint8_t[]> text_ram_;
  std::unique_ptr<uint32_t[]> gvram_;
  std::unique_ptr<uint8_t[]> changed_;
  std::unique_ptr<uint8_t[]> ext_;  // banks_ x 32 KB

  // Registers.
  uint8_t port31_ = 0;    // port 0x31 bits 1-2 only
  uint8_t port32_ = 0;    // port 0x32
  uint8_t port34_ = 0;    // port 0x34: ALU operation per plane
  uint8_t port35_ = 0;    // port 0x35: ALU mode and compare colour
  uint8_t gvram_wait_ = 0;  // 0 or 0x10: heavier GVRAM waits (state records only)
  uint8_t gvram_sel_ = 3;   // 0-2 plane, 3 main RAM
  uint32_t window_ = 0;     // text window offset (port 0x70 x 256)
  uint8_t port71_ = 0xFF;   // port 0x71: bit 0 clear selects the extension ROM
  uint8_t port71_mask_ = 0xFF;
  uint8_t port99_ = 0;
  uint8_t port_e2_ = 0;     // port 0xE2: extended RAM for reads (bit 0) / writes (bit 4)
  int port_e3_ = 0;         // port 0xE3: extended RAM bank
  uint8_t port_f0_ = 0;
  uint8_t switch_byte_ = 0; // IN 0x31 at reset
  int wait_base_ = 0;       // 0, 12, 24 or 36
  int wait_index_ = 0;      // bit 0 retrace, bit 1 display stopped, bits 2-3 GVRAM
  bool gvram_mapped_ = false;
  bool memory_wait_ = false;
  int configured_banks_ = 0;
  int banks_ = 0;

  // ALU.
  uint32_t latch_ = 0;
  uint32_t reset_mask_ = 0, set_mask_ = 0, invert_mask_ = 0;
  uint32_t compare_ = 0;

  // Targets last mapped (remapped only when they change).
  const uint8_t* low_read_ = nullptr;
  const uint8_t* read6000_ = nullptr;
  const uint8_t* low_write_ = nullptr;
  int c000_ = -1;  // kC000* of main_memory.cpp
};

}  // namespace machine
