// The per-opcode vectors of the real chip, run on a flat 16 MB memory with
// every page costing 6 master clocks, so that cost / 6 is the chip's cycle count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "console/cpu/cpu65816.h"
#include "flat_bus.h"
#include "support/test_data.h"
#include "vector_file.h"

namespace {

using console::Cpu65816;
using cputest::Vector;
using cputest::VectorState;

constexpr const char* kFolder = "cpu65816";

// What the harness compares after one instruction; a difference below may
// change an expected value or leave a field out.
struct Expected {
  VectorState state;
  int cycles = 0;
  uint8_t pMask = 0xFF;       // P bits compared
  uint16_t aMask = 0xFFFF;    // A bits compared
  bool registers = true;      // X, Y, S, D, DBR compared
};

bool ValidBcd(uint32_t v) { return (v & 0x0F) <= 9 && (v & 0xF0) <= 0x90; }

// The operand byte after the opcode, as the chip fetched it (wrapping in the bank).
uint32_t OperandByte(const Vector& t) {
  const uint32_t address = t.initial.pbr << 16 | ((t.initial.pc + 1) & 0xFFFF);
  for (auto [a, v] : t.initial.ram)
    if (a == address) return v;
  return 0;
}

// The processor's deliberate differences from the chip the vectors record.
// Each entry: the opcodes, which tests, what it changes or masks, and why.
// No entry touches the cycle count: for every opcode of these files cost / 6
// equals the chip's count.
struct Difference {
  const char* name;
  const char* opcodes;  // files (".e" / ".n" = emulation / native only)
  bool (*applies)(const Vector& t, uint8_t opcode);
  void (*adjust)(const Vector& t, Expected& x);
};

const Difference kDifferences[] = {
    // WDM is one byte long here (two on the chip): the next opcode follows it
    // directly. PC is still compared, one less than the chip's.
    {"WDM is one byte", "42",
     [](const Vector&, uint8_t op) { return op == 0x42; },
     [](const Vector&, Expected& x) { x.state.pc = (x.state.pc - 1) & 0xFFFF; }},

    // S is a full 16-bit register in emulation mode too; only TXS, TCS and XCE
    // put it into page 1. A push from S = $01xx below $0100 leaves page 1
    // where the chip wraps to $01FF. S is still compared, at $00xx.
    {"emulation-mode push wraps out of page 1", "08.e 48.e 4b.e 5a.e 8b.e da.e",
     [](const Vector& t, uint8_t op) {
       const bool push = op == 0x08 || op == 0x48 || op == 0x4B || op == 0x5A || op == 0x8B ||
                         op == 0xDA;
       return push && t.initial.e && (t.final.s & 0xFF) > (t.initial.s & 0xFF);
     },
     [](const Vector&, Expected& x) { x.state.s -= 0x100; }},

    // The 32-bit code fetch reads consecutive host bytes from the code page's
    // base + PC; an instruction whose operand lies past $FFFF of its bank takes
    // it from the next host bytes (here: the next bank) where the chip wraps to
    // offset 0 of the same bank. Registers and flags are left out; PC, PB, E,
    // memory and the cycles are compared.
    {"operand fetch past the bank's end", "any",
     [](const Vector& t, uint8_t) {
       return t.initial.pc == 0xFFFF && ((t.final.pc - t.initial.pc) & 0xFFFF) > 1;
     },
     [](const Vector&, Expected& x) {
       x.registers = false;
       x.aMask = 0;
       x.pMask = 0;
     }},

    // Decimal ADC and SBC adjust the binary sum or difference (+6 / +$60 per
    // digit that went past 9); the chip adjusts digit by digit. Both agree
    // whenever A and the operand are valid BCD, which is what programs feed
    // them; with a digit above 9 the results differ. A and N V Z C masked there.
    {"decimal adjust of invalid BCD", "69.e e9.e",
     [](const Vector& t, uint8_t op) {
       return (op == 0x69 || op == 0xE9) && (t.initial.p & 0x08) &&
              !(ValidBcd(t.initial.a & 0xFF) && ValidBcd(OperandByte(t)));
     },
     [](const Vector&, Expected& x) {
       x.aMask = 0xFF00;  // the high byte must still be kept
       x.pMask = 0x3C;    // M X D I compared
     }},
};
constexpr int kDifferenceCount = int(sizeof kDifferences / sizeof kDifferences[0]);

struct Outcome {
  int run = 0;
  int passed = 0;
  int masked[kDifferenceCount] = {};
  std::map<std::string, int> failures;  // field -> count
  std::string first;
};

std::string Describe(const char* what, uint32_t got, uint32_t want) {
  char b[96];
  std::snprintf(b, sizeof b, "%s got %X want %X; ", what, got, want);
  return b;
}

// True when the memory holds nothing but zeros.
bool AllZero(const uint8_t* m, size_t size) {
  static const uint8_t zeros[65536] = {};
  for (size_t i = 0; i < size; i += sizeof zeros)
    if (std::memcmp(m + i, zeros, std::min(sizeof zeros, size - i)) != 0) return false;
  return true;
}

void RunFile(cputest::FlatBus& flat, Cpu65816& cpu, const std::string& file, Outcome& out) {
  auto bytes = testsupport::ReadFileBytes(testsupport::TestDataPath(std::string(kFolder) + "/" + file));
  ASSERT_TRUE(bytes.has_value()) << file;
  std::vector<Vector> tests;
  std::string error;
  ASSERT_TRUE(cputest::ParseVectors(reinterpret_cast<const char*>(bytes->data()), bytes->size(), tests, error))
      << file << ": " << error;

  for (const Vector& t : tests) {
    const VectorState& in = t.initial;
    for (auto [a, v] : in.ram) flat[a] = v;
    const uint8_t opcode = flat[in.pbr << 16 | in.pc];
    Cpu65816::Registers r;
    r.a = uint16_t(in.a);
    r.x = uint16_t(in.x);
    r.y = uint16_t(in.y);
    r.d = uint16_t(in.d);
    // In emulation mode the chip holds S in page 1; the vectors' initial
    // high byte is not part of the chip's state.
    r.s = in.e ? uint16_t(0x100 | (in.s & 0xFF)) : uint16_t(in.s);
    r.pc = uint16_t(in.pc);
    r.db = uint8_t(in.dbr);
    r.pb = uint8_t(in.pbr);
    r.p = uint8_t(in.p);
    r.e = in.e != 0;
    cpu.SetRegisters(r);
    const int cost = cpu.Step();
    const Cpu65816::Registers g = cpu.GetRegisters();

    Expected x;
    x.state = t.final;
    x.cycles = t.cycles;
    for (int k = 0; k < kDifferenceCount; ++k) {
      if (kDifferences[k].applies(t, opcode)) {
        kDifferences[k].adjust(t, x);
        out.masked[k]++;
      }
    }
    const VectorState& fin = x.state;

    std::string why;
    auto check = [&](const char* what, uint32_t got, uint32_t want) {
      if (got != want) {
        out.failures[what]++;
        why += Describe(what, got, want);
      }
    };
    check("pc", g.pc, fin.pc);
    check("pbr", g.pb, fin.pbr);
    check("e", g.e, fin.e);
    check("a", g.a & x.aMask, fin.a & x.aMask);
    if (x.registers) {
      check("s", g.s, fin.s);
      check("x", g.x, fin.x);
      check("y", g.y, fin.y);
      check("dbr", g.db, fin.dbr);
      check("d", g.d, fin.d);
    }
    for (int bit = 0; bit < 8; ++bit) {
      static const char* names[8] = {"p.C", "p.Z", "p.I", "p.D", "p.X", "p.M", "p.V", "p.N"};
      if (x.pMask >> bit & 1) check(names[bit], (g.p >> bit) & 1, (fin.p >> bit) & 1);
    }
    for (auto [a, v] : fin.ram) check("ram", flat[a], v);
    check("cost%6", cost % 6, 0);
    check("cycles", cost / 6, x.cycles);

    out.run++;
    if (why.empty()) out.passed++;
    else if (out.first.empty()) out.first = t.name + ": " + why;

    for (auto [a, v] : in.ram) flat[a] = 0;
    for (auto [a, v] : fin.ram) flat[a] = 0;
  }
  // Nothing may have been written outside the bytes the vectors list.
  if (!AllZero(flat.memory.data(), cputest::FlatBus::kSize)) {
    out.failures["stray write"]++;
    if (out.first.empty()) out.first = "a byte outside the listed ones was written";
    std::memset(flat.memory.data(), 0, cputest::FlatBus::kSize);
  }
}

TEST(Cpu65816Vectors, AllFiles) {
  REQUIRE_TESTDATA(kFolder);
  std::vector<std::string> files = testsupport::ListFolder(testsupport::TestDataPath(kFolder));
  std::sort(files.begin(), files.end());
  cputest::FlatBus flat(6);
  Cpu65816 cpu(*flat.bus);
  int total = 0, passed = 0, fileCount = 0;
  int masked[kDifferenceCount] = {};
  for (const std::string& f : files) {
    if (f.find(".json") == std::string::npos) continue;
    Outcome o;
    RunFile(flat, cpu, f, o);
    ++fileCount;
    total += o.run;
    passed += o.passed;
    for (int k = 0; k < kDifferenceCount; ++k) masked[k] += o.masked[k];
    if (o.passed != o.run || !o.failures.empty()) {
      std::string s;
      for (auto& [k, v] : o.failures) s += k + "=" + std::to_string(v) + " ";
      ADD_FAILURE() << f << ": " << o.passed << "/" << o.run << " " << s << "\n  first: " << o.first;
    }
  }
  std::printf("%d files, %d/%d tests pass\n", fileCount, passed, total);
  for (int k = 0; k < kDifferenceCount; ++k)
    std::printf("  difference \"%s\" (%s): %d tests\n", kDifferences[k].name, kDifferences[k].opcodes,
                masked[k]);
  EXPECT_EQ(fileCount, 84);
}

}  // namespace
