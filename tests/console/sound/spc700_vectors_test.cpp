// The sound processor against the independent per-opcode vectors, on a flat
// 64 KB memory. Final registers, the RAM the vector lists and the cycle count
// must match, except for the deliberate differences in kDeviations.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/sound/spc700.h"
#include "console/sound/spc700_ops.h"
#include "mini_json.h"
#include "support/test_data.h"

namespace console {
namespace {

uint8_t flat[65536];

struct FlatMemory {
  static uint8_t Read(uint16_t a) { return flat[a]; }
  static void Write(uint16_t a, uint8_t v) { flat[a] = v; }
};
constexpr auto& kFlatTable = spc700ops::kTable<FlatMemory>;

struct State {
  int pc, a, x, y, sp, psw;
  std::vector<std::pair<int, int>> ram;
};
struct Case {
  std::string name;
  State initial, final;
  int cycles;
  uint8_t Byte(int offset) const {  // operand byte after the opcode, from the initial RAM
    const int at = (initial.pc + offset) & 0xFFFF;
    for (auto& [a, v] : initial.ram)
      if (a == at) return uint8_t(v);
    return 0;
  }
};

bool ReadState(const minijson::Value* v, State& s) {
  if (!v) return false;
  s.pc = int(v->Int("pc")); s.a = int(v->Int("a")); s.x = int(v->Int("x"));
  s.y = int(v->Int("y")); s.sp = int(v->Int("sp")); s.psw = int(v->Int("psw"));
  const minijson::Value* ram = v->Find("ram");
  if (!ram) return false;
  for (const auto& e : ram->items)
    if (e.items.size() == 2) s.ram.emplace_back(int(e.items[0].number), int(e.items[1].number));
  return s.pc >= 0 && s.a >= 0 && s.x >= 0 && s.y >= 0 && s.sp >= 0 && s.psw >= 0;
}

// ---- deliberate differences
enum Field : uint32_t {
  kFA = 1, kFX = 2, kFY = 4, kFSp = 8, kFPc = 16, kFRam = 32, kFCycles = 64, kFAll = 127,
};
using When = bool (*)(const Case&);
struct Deviation {
  std::vector<uint8_t> opcodes;  // empty: every opcode
  uint8_t pswMask;               // PSW bits not compared
  uint32_t fields;               // other fields not compared
  When when;                     // null: always
  const char* why;
};

bool Always(const Case&) { return true; }
bool FinalBothNz(const Case& c) { return (c.final.psw & 0x82) == 0x82; }
bool InitialBothNz(const Case& c) { return (c.initial.psw & 0x82) == 0x82; }
bool CarryOrHalf(const Case& c) { return c.initial.psw & 0x09; }
bool HalfClear(const Case& c) { return !(c.initial.psw & 0x08); }
bool DivOverflow(const Case& c) {
  return c.initial.x == 0 || ((c.initial.y << 8) | c.initial.a) / c.initial.x > 0xFF;
}
bool Operand1IsFF(const Case& c) { return c.Byte(1) == 0xFF; }
bool IndexedPointerAtFF(const Case& c) { return uint8_t(c.Byte(1) + c.initial.x) == 0xFF; }

const std::vector<Deviation> kDeviations = {
    // A PSW with N and Z both set reads back with Z only (the live flags are
    // one byte): seen where N/Z are left alone or loaded (POP PSW, RETI), in
    // the byte PUSH PSW stores, and in BPL/BMI, which then see N clear.
    {{}, 0x80, 0, FinalBothNz, "N and Z both set fold to Z"},
    {{0x0D}, 0, kFRam, InitialBothNz, "PUSH PSW of N and Z both set"},
    {{0x10, 0x30}, 0, kFPc | kFCycles, InitialBothNz, "BPL/BMI with N and Z both set"},
    // H is never computed: ADC, SBC, ADDW and SUBW clear it.
    {{0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
      0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0x7A, 0x9A},
     0x08, 0, Always, "H not computed by arithmetic"},
    // DIV: H is never computed; a quotient above $FF or X = 0 gives the
    // simplified result (A = quotient low byte, or $FF/$FF with V).
    {{0x9E}, 0x08, 0, Always, "DIV leaves H alone"},
    {{0x9E}, 0xC2, kFA | kFY, DivOverflow, "DIV overflow simplified"},
    // MUL sets N and Z from the whole product, not from Y.
    {{0xCF}, 0x82, 0, Always, "MUL flags from YA"},
    // DAA ignores the incoming C and H.
    {{0xDF}, 0x83, kFA, CarryOrHalf, "DAA by decimal digits"},
    // DAS: H is never produced, so the low adjust follows the nibble alone.
    {{0xBE}, 0x82, kFA, HalfClear, "DAS without H"},
    // TSET1/TCLR1 set N/Z from A AND the old byte instead of A - byte.
    {{0x0E, 0x4E}, 0x82, 0, Always, "TSET1/TCLR1 flags"},
    // BRK, SLEEP and STOP only cost their cycles and run on.
    {{0x0F}, 0xFF, kFAll, Always, "BRK does nothing"},
    {{0xEF, 0xFF}, 0, kFCycles | kFPc, Always, "SLEEP/STOP run on"},
    // Cost table differences: MOVW d,YA 4 cycles, BRA 4 plus the taken extra.
    {{0xDA, 0x2F}, 0, kFCycles, Always, "cost table"},
    // Word operands and pointers do not wrap inside the direct page.
    {{0x1A, 0x3A, 0x5A, 0x7A, 0x9A, 0xBA, 0xDA}, 0xFF, kFAll, Operand1IsFF, "word at d = $FF"},
    {{0x17, 0x37, 0x57, 0x77, 0x97, 0xB7, 0xD7, 0xF7}, 0xFF, kFAll, Operand1IsFF, "[d]+Y at $FF"},
    {{0x07, 0x27, 0x47, 0x67, 0x87, 0xA7, 0xC7, 0xE7}, 0xFF, kFAll, IndexedPointerAtFF,
     "[d+X] at $FF"},
};

struct Mask {
  uint8_t psw = 0;
  uint32_t fields = 0;
};
Mask MaskFor(uint8_t op, const Case& c) {
  Mask m;
  for (const Deviation& d : kDeviations) {
    bool listed = d.opcodes.empty();
    for (uint8_t o : d.opcodes) listed = listed || o == op;
    if (listed && (!d.when || d.when(c))) {
      m.psw |= d.pswMask;
      m.fields |= d.fields;
    }
  }
  return m;
}

// Runs one case; returns an empty string or what differed.
std::string RunCase(uint8_t op, const Case& c) {
  for (auto& [a, v] : c.initial.ram) flat[a & 0xFFFF] = uint8_t(v);
  spc700 = Spc700Registers{};
  spc700.memory = flat;
  spc700.pc = uint16_t(c.initial.pc);
  spc700.a = uint8_t(c.initial.a);
  spc700.x = uint8_t(c.initial.x);
  spc700.y = uint8_t(c.initial.y);
  spc700.sp = uint8_t(c.initial.sp);
  Spc700LoadPsw(uint8_t(c.initial.psw));

  const uint8_t fetched = flat[spc700.pc++];
  const SoundClock cost = kFlatTable[fetched]();
  const Mask m = MaskFor(op, c);
  std::string diff;
  char buf[96];
  auto check = [&](Field f, const char* name, int got, int want) {
    if (!(m.fields & f) && got != want) {
      std::snprintf(buf, sizeof buf, " %s=%d want %d;", name, got, want);
      diff += buf;
    }
  };
  check(kFA, "A", spc700.a, c.final.a);
  check(kFX, "X", spc700.x, c.final.x);
  check(kFY, "Y", spc700.y, c.final.y);
  check(kFSp, "SP", spc700.sp, c.final.sp);
  check(kFPc, "PC", spc700.pc, c.final.pc);
  check(kFCycles, "cycles", int(cost / 42), c.cycles);
  const uint8_t psw = Spc700PackPsw();
  if ((psw & ~m.psw) != (c.final.psw & ~m.psw)) {
    std::snprintf(buf, sizeof buf, " PSW=%02X want %02X;", psw, c.final.psw);
    diff += buf;
  }
  if (!(m.fields & kFRam))
    for (auto& [a, v] : c.final.ram)
      if (flat[a & 0xFFFF] != v) {
        std::snprintf(buf, sizeof buf, " [%04X]=%02X want %02X;", a, flat[a & 0xFFFF], v);
        diff += buf;
      }
  for (auto& [a, v] : c.initial.ram) flat[a & 0xFFFF] = 0;
  for (auto& [a, v] : c.final.ram) flat[a & 0xFFFF] = 0;
  return diff;
}

TEST(Spc700Vectors, EveryOpcodeMatchesOutsideTheDeviationTable) {
  REQUIRE_TESTDATA("spc700");
  Spc700BuildCostTable();
  int files = 0, cases = 0, failures = 0;
  for (int op = 0; op < 256; ++op) {
    char name[32];
    std::snprintf(name, sizeof name, "spc700/%02x.json.gz", op);
    if (!testsupport::HaveTestData(name)) continue;
    auto bytes = testsupport::ReadFileBytes(testsupport::TestDataPath(name));
    ASSERT_TRUE(bytes) << name;
    minijson::Value root;
    ASSERT_TRUE(minijson::Parser(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                  bytes->size()))
                    .Parse(root))
        << name;
    ++files;
    int opFailures = 0;
    for (const auto& t : root.items) {
      Case c;
      if (const auto* n = t.Find("name")) c.name = n->text;
      ASSERT_TRUE(ReadState(t.Find("initial"), c.initial) && ReadState(t.Find("final"), c.final))
          << name << " " << c.name;
      c.cycles = int(t.Int("cycle_count"));
      ++cases;
      const std::string diff = RunCase(uint8_t(op), c);
      if (!diff.empty()) {
        ++failures;
        if (++opFailures <= 3) ADD_FAILURE() << c.name << ":" << diff;
      }
    }
  }
  EXPECT_EQ(files, 256);
  EXPECT_EQ(failures, 0) << "of " << cases << " cases";
}

}  // namespace
}  // namespace console
