// The Z80 interpreter of the home computer's two processors. It is also the
// device through which the machine resets a processor and drives its
// interrupt line. Memory is reached through the processor's own page arrays,
// ports through its bus's handler chains; the code stream is read from the
// cached 1 KB page that holds PC.
#pragma once

#include <bit>
#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/framework/page_map.h"
#include "machine/framework/port_bus.h"

namespace machine {

static_assert(std::endian::native == std::endian::little, "register pairs assume little-endian");

class Z80Core;
using OpcodeHandler = void (*)(Z80Core& cpu);

// A plain view of the registers for debuggers, tests and tools.
struct Z80Registers {
  uint8_t a, f;  // f as PUSH AF sees it (bits 5 and 3 from the flag latch)
  uint16_t bc, de, hl, ix, iy, sp, pc;
  uint16_t af2, bc2, de2, hl2;
  uint8_t i, r;  // r as LD A,R reads it
  uint8_t im, iff1, iff2;
};

// The processor proper: registers, the code window, memory and port access,
// interrupts and the run loop. It has no virtual functions, so the hot path
// is plain member access; Z80Cpu adds the device side.
class Z80Core {
 public:
  static constexpr uint32_t kMainAckPort = 0x10A;
  static constexpr uint32_t kSubAckPort = 0x102;
  static constexpr int kPages = 64;

  // Flag byte F.
  enum : uint8_t { kS = 0x80, kZ = 0x40, kY = 0x20, kH = 0x10, kX = 0x08, kPV = 0x04, kN = 0x02, kC = 0x01 };

  Z80Core();
  Z80Core(const Z80Core&) = delete;
  Z80Core& operator=(const Z80Core&) = delete;

  // Takes the bus's chains and sync flags; `memory` is not used (the maps
  // are bound to ReadPages()/WritePages() by the machine).
  bool Init(MemoryManager* memory, PortBus* bus, uint32_t ack_port);
  // Registers to 0 and the clock to 0. Inside a slice the clock keeps the
  // slice's time instead, and a processor reset by its own instruction ends
  // its run there.
  void Reset();

  PageEntry* ReadPages() { return read_pages_; }
  PageEntry* WritePages() { return write_pages_; }
  uint32_t* WaitTable() { return waits_; }

  // Execution. Step runs exactly one instruction outside a run (the fetch
  // wait included) and returns its clocks; it does not sample interrupts.
  // Run executes instructions until at least `clocks` have passed and returns
  // the clocks executed; the clock counter advances by that much (at half
  // rate each own clock counts twice).
  int32_t Step();
  int32_t Run(int32_t clocks);
  void AcceptInterrupt();

  // Two-processor slices (z80_slices.cpp). Each returns the clocks the slice
  // covered, never negative; a negative request is taken as 0.
  static int32_t ExecMain(Z80Core* cpu1, Z80Core* cpu2, int32_t clocks);
  static int32_t ExecDual(Z80Core* cpu1, Z80Core* cpu2, int32_t clocks);
  static int32_t ExecDualHalf(Z80Core* cpu1, Z80Core* cpu2, int32_t clocks);
  // One stretch of a slice: runs `cpu` up to `target`, stopping early at a
  // synchronised port whose moment lies beyond `limit`. Returns the slice
  // target, which Wait may have moved.
  static uint32_t RunUntil(Z80Core* cpu, uint32_t target, uint32_t limit);
  static uint32_t RunUntilHalf(Z80Core* cpu, uint32_t target, uint32_t limit);
  // For port handlers: clocks the running processor is into its slice (0
  // outside a run), and ending its run `clocks` earlier.
  static int32_t GetClock();
  static void Wait(int32_t clocks);
  // The processor executing an instruction inside a slice, or null.
  static Z80Core* Running() { return running_; }
  // The present moment: exact inside this processor's port handlers and
  // whenever it is not running.
  uint32_t PresentClock() const { return clock_ + (uint32_t(progress_) << clock_shift_); }
  void DropCodeWindow() { code_ = nullptr; code_start_ = kNoWindow; }

  Z80Registers GetRegisters() const;
  void SetRegisters(const Z80Registers& regs);
  bool Halted() const { return halted_ != 0; }
  uint8_t IrqLine() const { return irq_; }
  void SetIrqLine(uint8_t level) { irq_ = level; }
  uint32_t Clock() const { return clock_; }
  void SetClock(uint32_t clock) { clock_ = clock; }
  void SetSyncLimit(uint32_t limit) { sync_limit_ = limit; }
  void SetClockShift(uint8_t shift) { clock_shift_ = shift & 1; }

  // Core routines of the instruction handlers.
  uint8_t Read8(uint32_t address) {
    address &= 0xFFFF;
    uint32_t page = address >> 10;
    remain_ += int32_t(waits_[page]);
    const PageEntry& e = read_pages_[page];
    if (e.memory) [[likely]]
      return e.memory[address & 0x3FF];
    return uint8_t(e.read(e.owner, address));
  }
  void Write8(uint32_t address, uint8_t data) {
    address &= 0xFFFF;
    uint32_t page = address >> 10;
    remain_ += int32_t(waits_[page]);
    const PageEntry& e = write_pages_[page];
    if (e.memory) [[likely]]
      e.memory[address & 0x3FF] = data;
    else
      e.write(e.owner, address, data);
  }
  uint16_t ReadWord(uint32_t address);
  void WriteWord(uint32_t address, uint16_t data);

  // The next code byte: from the cached window, else through FetchByte.
  uint8_t FetchImm() {
    uint32_t offset = pc_ - code_start_;
    if (offset < 0x400) [[likely]] {
      ++pc_;
      return code_[offset];
    }
    return FetchByte();
  }
  uint8_t FetchByte();
  uint16_t FetchWord() {
    remain_ += int32_t(2 * code_wait_);
    uint16_t lo = FetchImm();
    return uint16_t(lo | FetchImm() << 8);
  }
  int8_t FetchDisp() {
    remain_ += int32_t(code_wait_);
    return int8_t(FetchImm());
  }
  void SetCodePage(uint32_t address);
  // A jump: a target below the window re-caches now, one beyond it at the
  // next fetch.
  void JumpTo(uint32_t address) {
    pc_ = address & 0xFFFF;
    if (pc_ < code_start_) SetCodePage(pc_);
  }
  uint16_t PC() const { return uint16_t(pc_); }

  uint8_t InPort(uint32_t port);
  void OutPort(uint32_t port, uint8_t data);
  // False when this processor is ahead of the other one on a synchronised
  // port: the instruction is undone and the run ends.
  bool CheckSyncPort(uint32_t port) {
    if (!sync_ || !sync_[port & 0xFF]) [[likely]]
      return true;
    return CheckSyncSlow();
  }
  void StepAfterOut();

 protected:
  friend struct Z80Isa;

  union Pair {
    uint16_t w;
    struct {
      uint8_t lo, hi;
    } b;
  };

  // PC value of a dropped window: every fetch misses it.
  static constexpr uint32_t kNoWindow = 0x80000000u;
  // EI and a pending interrupt after OUT run one more instruction inside the
  // current one; a program made of nothing else must not nest without end.
  static constexpr int kMaxNestedSteps = 4;

  bool CheckSyncSlow();
  void ResetRegisters();
  // The opening instruction of a slice: one instruction, then the interrupt
  // check; returns its own clocks.
  int32_t Open(uint8_t shift, uint32_t limit);
  template <int kShift>
  uint32_t RunTo(uint32_t target, uint32_t limit);
  template <int kSubShift>
  static int32_t ExecPair(Z80Core& cpu1, Z80Core& cpu2, int32_t clocks);
  // Moves the running processor's target earlier, never before its present.
  static void ShortenRun(Z80Core& cpu, uint32_t clocks);
  void Push(uint16_t value) {
    sp_.w = uint16_t(sp_.w - 2);
    WriteWord(sp_.w, value);
  }
  uint16_t Pop() {
    uint16_t v = ReadWord(sp_.w);
    sp_.w = uint16_t(sp_.w + 2);
    return v;
  }
  uint8_t FullF() const { return uint8_t((f_ & 0xD7) | (latch_ & 0x28)); }
  void RunLoop();

  // Register block.
  uint8_t a_ = 0, f_ = 0, r_ = 0, i_ = 0, r7_ = 0, im_ = 0, iff1_ = 0, iff2_ = 0;
  Pair bc_{}, de_{}, hl_{}, ix_{}, iy_{}, sp_{}, af2_{}, bc2_{}, de2_{}, hl2_{};
  uint32_t pc_ = 0;  // may stand one page past 0xFFFF until the next fetch masks it

  // Run state.
  int32_t remain_ = 0;  // clocks left in the run, negative while it goes on
  const uint8_t* code_ = nullptr;
  uint32_t code_start_ = kNoWindow;
  uint32_t code_wait_ = 0;
  uint8_t latch_ = 0;   // bits 5 and 3 of F
  uint8_t irq_ = 0;
  uint8_t halted_ = 0;
  uint8_t clock_shift_ = 0;
  uint8_t nested_ = 0;
  uint8_t in_slice_ = 0;       // a slice operation (or Run) holds this processor
  uint8_t in_run_ = 0;         // inside RunUntil's loop, not the opening
  uint8_t reset_pending_ = 0;  // a reset met mid-instruction: taken when it ends
  uint32_t clock_ = 0;         // during a run: the run's target
  uint32_t slice_target_ = 0;
  uint32_t sync_limit_ = 0;
  int32_t progress_ = 0;       // remaining counter at the last port access
  uint32_t ack_port_ = kMainAckPort;
  uint32_t slice_start_ = 0;   // the clock the slice's count begins at

  static thread_local Z80Core* running_;

  PortInNode* in_heads_ = nullptr;
  PortOutNode* out_heads_ = nullptr;
  const uint8_t* sync_ = nullptr;
  uint32_t ports_ = 0;

  PageEntry read_pages_[kPages];
  PageEntry write_pages_[kPages];
  uint32_t waits_[kPages] = {};
};


class Z80Cpu final : public ChipDevice, public Z80Core {
 public:
  static constexpr DeviceID kMainID = MakeDeviceID("CPU1");
  static constexpr DeviceID kSubID = MakeDeviceID("CPU2");
  static constexpr uint32_t kStatusSize = 64;
  static constexpr uint8_t kStatusVersion = 1;

  explicit Z80Cpu(DeviceID id) : ChipDevice(id) {}

  // ChipDevice
  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  // OUT handlers of the processor's DeviceDesc, in index order.
  static void Reset(ChipDevice* device, uint32_t port, uint32_t data);
  static void SetIrq(ChipDevice* device, uint32_t port, uint32_t data);
  static void Nmi(ChipDevice* device, uint32_t port, uint32_t data);
  using Z80Core::Reset;
};

}  // namespace machine
