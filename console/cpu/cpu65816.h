// The console's main processor. Public surface used by the scheduler, the
// system and the tests; the instruction set lives in the opcode tables.
#pragma once

#include <array>
#include <cstddef>  // page_tables.h uses size_t without including it
#include <cstdint>

#include "console/core/page_tables.h"
#include "console/core/state_chunk.h"

namespace console {

class Bus;
class Cpu65816;

// One opcode at one register width; gets the three bytes after the opcode.
using Cpu65816Handler = void (*)(Cpu65816& cpu, uint32_t operand);
using Cpu65816OpTable = std::array<Cpu65816Handler, 256>;
// Indexed by the width field: bit 1 = M (8-bit A), bit 0 = X (8-bit index).
extern const std::array<Cpu65816OpTable, 4> Cpu65816OpTables;

class Cpu65816 {
 public:
  enum Line { kLineNmi = 1, kLineIrq = 2 };

  // Register view for tests and tools. P packs N V M X D I Z C (bit 7 to 0).
  struct Registers {
    uint16_t a = 0, x = 0, y = 0, d = 0, s = 0x1FF, pc = 0;
    uint8_t db = 0, pb = 0, p = 0x34;
    bool e = true;
    bool waiting = false;
  };

  explicit Cpu65816(Bus& bus);
  virtual ~Cpu65816() = default;
  Cpu65816(const Cpu65816&) = delete;
  Cpu65816& operator=(const Cpu65816&) = delete;

  virtual void SetLine(int line, bool level);
  virtual bool GetLine(int line) const;
  virtual bool IsWaiting() const;

  void Reset();
  // Executes one instruction; returns its cost in master clocks.
  int Step();

  int SaveState(StateChunk* chunks);
  void LoadState(const StateChunk* chunks, int count);

  Registers GetRegisters() const;
  // Applies a whole register set as a state load would (table, caches), without
  // taking interrupts.
  void SetRegisters(const Registers& r);

  static constexpr uint32_t kStateSize = 24;  // chunk::kProcessor

 private:
  // The line levels in the bus latch byte latch::kLines.
  static constexpr uint8_t kLineBitNmi = 1;
  static constexpr uint8_t kLineBitIrq = 2;

  friend struct Cpu65816Ops;

  // Interrupt entry: 1 = NMI, 2 = IRQ. Adds nothing to the instruction cost.
  void Interrupt(int kind);
  // Takes the IRQ when its line is up and I is clear.
  void TakePendingIrq();

  // Re-reads the code page when PB:PC left the cached one (or always, when forced).
  void RefreshCodePage(bool force = false);
  void RefreshDirectPage();
  void SelectTable() { table_ = Cpu65816OpTables[mx_].data(); }
  uint8_t PackP() const;
  // Sets the flags and width field from P; the caller selects the table.
  void UnpackP(uint8_t p);
  // PLP and RTI: the whole status byte, then table and index high bytes.
  void ApplyPulledP(uint8_t p);

  // Access primitives (cpu65816_access.h): each adds its page's cost.
  uint8_t Read8(uint32_t address);
  uint16_t Read16(uint32_t address);
  uint32_t Read24(uint32_t address);
  void Write8(uint32_t address, uint8_t value);
  void Write16(uint32_t address, uint16_t value);
  // Stack: bank 0, host memory of S's page only.
  void Push8(uint8_t value);
  void Push16(uint16_t value);
  uint8_t Pull8();
  uint16_t Pull16();
  uint16_t StackRead16(uint16_t address);
  uintptr_t StackReadBase(int page) const;
  uintptr_t StackWriteBase(int page) const;

  // Registers. DB and PB are kept shifted left by 16.
  uint16_t a_ = 0, x_ = 0, y_ = 0, d_ = 0, s_ = 0x1FF, pc_ = 0;
  uint16_t reserved_ = 0;  // kept by the state chunk, used nowhere
  uint32_t db_ = 0, pb_ = 0;
  // Flags, one byte 0 or 1 each; packed into P only when pushed or saved.
  uint8_t n_ = 0, v_ = 0, dFlag_ = 0, i_ = 1, z_ = 0, c_ = 0;
  uint8_t mx_ = 3;  // bit 1 = M, bit 0 = X
  uint8_t e_ = 1;
  uint8_t waiting_ = 0;

  const Cpu65816Handler* table_;
  int cost_ = 0;  // master clocks of the running instruction

  // Code-page cache: page of PB:PC at the last refresh, host position of its
  // bank's offset 0, its cost8 C and the multiples the entries use.
  int codePage_ = -1;
  uintptr_t codeBase_ = 0;
  int c1_ = 8, c2_ = 16, c3_ = 24, c4_ = 32, c1p6_ = 14;

  // Direct-page cache: what the direct-page modes charge beyond their fetch.
  int dpx_ = 0;        // 6 when D's low byte is not 0
  int dpCost2_ = 16;   // DPX + 2 x cost8 of D's page, for (dp),Y stores

  Bus& bus_;
  PageTables& pages_;

  // Stand-ins for pages that are not host memory: code fetches and stack
  // reads see 0xFF, stack writes land in a sink nothing reads.
  GuardedBlock fillFF_;
  GuardedBlock sink_;
};

}  // namespace console
