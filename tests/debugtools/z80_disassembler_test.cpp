// The disassembler: its text for the awkward encodings, instruction lengths
// against the bytes the project's own Z80 consumes for every opcode with
// every prefix, stepping backwards, and whole listings against z80dasm.
#include "debugtools/portable/z80_disassembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "machine/framework/page_bus.h"
#include "machine/z80/flat_machine.h"

namespace debugtools {
namespace {

struct Memory {
  Memory() {
    bus.Init(64, nullptr);
    bus.MapRead(0, 0x10000, ram.data());
    dasm.Init(&bus);
  }
  void Load(uint32_t at, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) ram[at++ & 0xFFFF] = b;
  }
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
  machine::PageBus bus;
  Z80Disassembler dasm;
};

struct Case {
  uint32_t at;
  std::vector<uint8_t> bytes;
  const char* text;
  int length;
};

TEST(Z80Disassembler, TextOfTheAwkwardEncodings) {
  const Case cases[] = {
      {0x0000, {0xDD, 0x36, 0x05, 0x0A}, "LD   (IX+5),0AH", 4},
      {0x0000, {0xDD, 0xDD, 0x21}, "DB   0DDH", 1},  // the second prefix starts the next line
      {0x0000, {0xFD, 0xFD, 0x21}, "DB   0FDH", 1},
      {0x0000, {0xDD, 0xED, 0x44}, "DB   0DDH", 1},  // the processor drops a DD before ED
      {0x0000, {0xED, 0x00}, "DB   0EDH,0", 2},
      {0x0000, {0xED, 0xFF}, "DB   0EDH,0FFH", 2},
      {0x0000, {0xED, 0xB0}, "LDIR", 2},
      {0x0000, {0xED, 0xBB}, "OTDR", 2},
      {0x0000, {0xED, 0x4C}, "(NEG)", 2},
      {0x0000, {0xED, 0x6E}, "(IM  0)", 2},
      {0x0000, {0xED, 0x63, 0x34, 0x12}, "(LD  (1234H),HL)", 4},
      {0x0000, {0xED, 0x70}, "IN   (C)", 2},
      {0x0000, {0xED, 0x71}, "OUT  (C),0", 2},
      {0x1000, {0x18, 0xFE}, "JR   1000H", 2},
      {0x0000, {0x10, 0x80}, "DJNZ 0FF82H", 2},  // backwards across address 0
      {0xFFFE, {0x20, 0x05}, "JR   NZ,5", 2},     // forwards across the top
      {0x0000, {0x3E, 0x09}, "LD   A,9", 2},
      {0x0000, {0x3E, 0x0A}, "LD   A,0AH", 2},
      {0x0000, {0x01, 0x00, 0x00}, "LD   BC,0", 3},
      {0x0000, {0x31, 0xFF, 0xFF}, "LD   SP,0FFFFH", 3},
      {0x0000, {0x21, 0x34, 0x12}, "LD   HL,1234H", 3},
      {0x0000, {0xD7}, "RST  10H", 1},
      {0x0000, {0x08}, "EX   AF,AF'", 1},
      {0x0000, {0xDD, 0x24}, "INC  XH", 2},
      {0x0000, {0xFD, 0x2D}, "DEC  YL", 2},
      {0x0000, {0xDD, 0x65}, "LD   XH,XL", 2},
      {0x0000, {0xFD, 0x66, 0xFE}, "LD   H,(IY-2)", 3},  // H stays H next to a displacement
      {0x0000, {0xDD, 0x74, 0x00}, "LD   (IX),H", 3},
      {0x0000, {0xFD, 0x7E, 0x80}, "LD   A,(IY-80H)", 3},
      {0x0000, {0xDD, 0xE9}, "JP   (IX)", 2},
      {0x0000, {0xFD, 0xE3}, "EX   (SP),IY", 2},
      {0x0000, {0xDD, 0x29}, "ADD  IX,IX", 2},
      {0x0000, {0xDD, 0xEB}, "EX   DE,HL", 2},  // not turned to IX
      {0x0000, {0xDD, 0x00}, "NOP", 2},
      {0x0000, {0xCB, 0x11}, "RL   C", 2},
      {0x0000, {0xCB, 0x36}, "SLL  (HL)", 2},
      {0x0000, {0xCB, 0xFF}, "SET  7,A", 2},
      {0x0000, {0xDD, 0xCB, 0x05, 0x06}, "RLC  (IX+5)", 4},
      {0x0000, {0xDD, 0xCB, 0x05, 0x00}, "RLC  B=(IX+5)", 4},
      {0x0000, {0xFD, 0xCB, 0xFB, 0x46}, "BIT  0,(IY-5)", 4},
      {0x0000, {0xFD, 0xCB, 0xFB, 0x47}, "BIT  0,(IY-5)", 4},   // BIT only tests memory
      {0x0000, {0xDD, 0xCB, 0x10, 0x81}, "RES  0,C=(IX+10H)", 4},  // and keeps a copy in C
      {0x0000, {0xFD, 0xCB, 0x80, 0xFE}, "SET  7,(IY-80H)", 4},
      {0x0000, {0xED, 0x43, 0x00, 0x80}, "LD   (8000H),BC", 4},
      {0x0000, {0xDB, 0xFE}, "IN   A,(0FEH)", 2},
  };
  for (const Case& c : cases) {
    Memory m;
    m.Load(c.at, c.bytes);
    std::string text;
    uint32_t next = m.dasm.Disassemble(c.at, text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ((next - c.at) & 0xFFFF, uint32_t(c.length)) << c.text;
    EXPECT_EQ(m.dasm.Length(c.at), c.length) << c.text;
    EXPECT_EQ(m.dasm.NextAddress(c.at), next) << c.text;
  }
}

TEST(Z80Disassembler, SpacedFormLeavesRoomForMoreText) {
  Memory m;
  m.Load(0, {0xC9});
  std::string text;
  EXPECT_EQ(m.dasm.DisassembleSpaced(0, text), 1u);
  EXPECT_EQ(text, "RET ");
}

// Code on page 0 is served by a handler, so every byte the processor
// fetches is seen; its data pointers all lie elsewhere.
struct CodeRecorder {
  uint8_t code[0x400] = {};
  int last = -1;
  static uint32_t Read(void* owner, uint32_t address) {
    auto* self = static_cast<CodeRecorder*>(owner);
    self->last = std::max(self->last, int(address & 0x3FF));
    return self->code[address & 0x3FF];
  }
};

TEST(Z80Disassembler, LengthIsWhatTheProcessorConsumesForEveryOpcode) {
  z80test::FlatMachine m;
  CodeRecorder rec;
  int slot = m.memory.Connect(&rec, true);
  ASSERT_GE(slot, 0);
  m.memory.AllocReadFunc(slot, 0, 0x400, &CodeRecorder::Read);
  Z80Disassembler dasm;
  dasm.Init(&m.memory);

  constexpr uint32_t kAt = 0x200;
  std::vector<std::vector<uint8_t>> encodings;
  for (int op = 0; op < 256; ++op) {
    if (op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD) encodings.push_back({uint8_t(op)});
    encodings.push_back({0xCB, uint8_t(op)});
    encodings.push_back({0xED, uint8_t(op)});
    for (uint8_t prefix : {0xDD, 0xFD}) {
      if (op != 0xCB) encodings.push_back({prefix, uint8_t(op)});
      encodings.push_back({prefix, 0xCB, 0x05, uint8_t(op)});
    }
  }
  int checked = 0;
  for (const auto& enc : encodings) {
    // The filler after the instruction is its operands: F3 (DI) also makes
    // EI's look-ahead put the byte back; words point at 90F3h, displacements
    // stay off page 0, relative jumps and taken returns leave the page range.
    std::fill(std::begin(rec.code), std::end(rec.code), 0x90);
    std::copy(enc.begin(), enc.end(), rec.code + kAt);
    rec.code[kAt + enc.size()] = 0xF3;
    std::fill(m.ram.begin(), m.ram.end(), 0);
    machine::Z80Registers r{};
    r.bc = r.de = r.hl = r.ix = r.iy = r.sp = 0x8000;
    r.pc = kAt;
    m.cpu.SetRegisters(r);
    m.cpu.Reset();  // clears halted; registers set again below
    m.cpu.SetRegisters(r);

    int length = dasm.Length(kAt);
    std::string text;
    uint32_t next = dasm.Disassemble(kAt, text);
    rec.last = -1;
    m.cpu.Step();
    int fetched = rec.last - int(kAt) + 1;
    int moved = int(m.cpu.GetRegisters().pc) - int(kAt);
    // Where PC lands just past the instruction it tells the length: a prefix
    // dropped before ED or FD, or EI's look-ahead, puts a fetched byte back,
    // and a jump not taken skips its operand unread. Elsewhere (jumps taken,
    // HALT, repeats) the bytes fetched do.
    int consumed = (!m.cpu.Halted() && moved >= 1 && moved <= 4) ? moved : fetched;

    std::ostringstream name;
    for (uint8_t b : enc) name << std::hex << int(b) << ' ';
    name << text;
    EXPECT_EQ(int(next - kAt), length) << name.str();
    if ((enc[0] == 0xDD || enc[0] == 0xFD) && enc[1] == 0xDD) {
      // The processor takes a DD after either prefix as the prefix again,
      // within the same step; the listing shows the first as a lone byte.
      EXPECT_EQ(length, 1) << name.str();
      EXPECT_EQ(1 + dasm.Length(kAt + 1), consumed) << name.str();
    } else {
      EXPECT_EQ(length, consumed) << name.str();
    }
    ++checked;
  }
  EXPECT_EQ(checked, 252 + 2 * 256 + 2 * (255 + 256));
}

TEST(Z80Disassembler, PreviousAddressWalksBackThroughCode) {
  Memory m;
  // 0x100: LD BC,nn / NOP / LD (IX+5),n / LD A,n / RET
  m.Load(0x100, {0x01, 0x34, 0x12, 0x00, 0xDD, 0x36, 0x05, 0x0A, 0x3E, 0x07, 0xC9});
  const uint32_t starts[] = {0x100, 0x103, 0x104, 0x108, 0x10A};
  for (int k = 4; k >= 1; --k) EXPECT_EQ(m.dasm.PreviousAddress(starts[k]), starts[k - 1]);

}

// Both listings in one notation: lower case, single blanks, every number as
// its value, z80dasm's "$+n" as the target address, "(ix+0)" as "(ix)".
std::string Normalise(const std::string& line, uint32_t address) {
  std::string s;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = char(std::tolower(uint8_t(line[i])));
    if (c == '$' && i + 1 < line.size() && (line[i + 1] == '+' || line[i + 1] == '-')) {
      size_t end = i + 2;
      while (end < line.size() && std::isdigit(uint8_t(line[end]))) ++end;
      int offset = std::stoi(line.substr(i + 1, end - i - 1));
      s.push_back('#');
      s.append(std::to_string((address + uint32_t(offset)) & 0xFFFF));
      i = end - 1;
    } else if (std::isdigit(uint8_t(c))) {
      size_t end = i;
      while (end < line.size() && std::isxdigit(uint8_t(line[end]))) ++end;
      bool hex = end < line.size() && std::tolower(uint8_t(line[end])) == 'h';
      uint32_t value = uint32_t(std::stoul(line.substr(i, end - i), nullptr, hex ? 16 : 10));
      s.push_back('#');
      s.append(std::to_string(value));
      i = hex ? end : end - 1;
    } else if (std::isspace(uint8_t(c))) {
      if (!s.empty() && s.back() != ' ') s += ' ';
    } else {
      s += c;
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (size_t p; (p = s.find("+#0)")) != std::string::npos;) s.erase(p, 3);
  return s;
}

#if HAVE_Z80DASM
const uint8_t kListingBin[] = {
#include "dasm_listing.bin.inc"
};
const char kListingText[] = {
#include "dasm_listing.z80dasm.inc"
    0};
const uint8_t kBenchBin[] = {
#include "bench_mix.bin.inc"
};
const char kBenchText[] = {
#include "bench_mix.z80dasm.inc"
    0};
#endif

void CompareWithZ80dasm(const uint8_t* bin, size_t size, const char* listing, uint32_t origin) {
  Memory m;
  for (size_t i = 0; i < size; ++i) m.ram[origin + i] = bin[i];
  std::istringstream in(listing);
  std::string line;
  uint32_t address = origin;
  int lines = 0;
  while (std::getline(in, line)) {
    // Instruction lines: a tab, the text, then ";" and the address in hex.
    size_t semi = line.rfind(';');
    if (line.empty() || line[0] != '\t' || semi == std::string::npos || semi == 0) continue;
    std::string text = line.substr(1, semi - 1);
    if (text.rfind("org", 0) == 0) continue;
    uint32_t at = uint32_t(std::stoul(line.substr(semi + 1), nullptr, 16));
    ASSERT_EQ(at, address) << "out of step before: " << line;
    std::string ours;
    uint32_t next = m.dasm.Disassemble(address, ours);
    EXPECT_EQ(Normalise(ours, address), Normalise(text, address))
        << "at " << std::hex << address << ": " << ours << " / " << text;
    address = next;
    ++lines;
  }
  EXPECT_EQ(address, origin + size);
  EXPECT_GT(lines, 10);
}

TEST(Z80Disassembler, ListingsAgreeWithZ80dasm) {
#if HAVE_Z80DASM
  CompareWithZ80dasm(kListingBin, sizeof kListingBin, kListingText, 0x4000);
  CompareWithZ80dasm(kBenchBin, sizeof kBenchBin, kBenchText, 0);
#else
  GTEST_SKIP() << "z80asm or z80dasm was not installed when the tests were built "
                  "(apt-get install z80asm z80dasm, then configure again)";
#endif
}

}  // namespace
}  // namespace debugtools
