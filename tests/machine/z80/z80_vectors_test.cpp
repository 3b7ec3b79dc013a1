// Every opcode against the per-opcode vectors of a real chip: registers,
// flags, memory, port accesses and clocks, outside the table of the places
// where this machine's processor deliberately behaves differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "flat_machine.h"
#include "single_step_json.h"
#include "support/test_data.h"

namespace z80test {
namespace {

// Bits combined into Difference::fields; each one switches off a comparison in RunVector or, for
// kRepeatTakes20, changes the expected clock count.
enum : unsigned {
  kIgnorePC = 1,
  kIgnoreR = 2,
  kIgnoreClocks = 4,
  kRepeatTakes20 = 8,  // a repeating block instruction takes 20 clocks, not 21
};

// One row of the difference table: the vector files it covers, a mask of F bits left out of the
// flag comparison, the bits of the enum above, and the reason given for the row.
struct Difference {
  std::vector<std::string> files;
  uint8_t f_ignored;  // F bits not compared
  unsigned fields;
  const char* why;
};

// Names an opcode file together with its DD and FD prefixed forms, so {"76"} gives "76", "dd_76"
// and "fd_76".
std::vector<std::string> WithIndexForms(std::initializer_list<const char*> ops) {
  std::vector<std::string> v;
  for (const char* op : ops) {
    v.push_back(op);
    v.push_back(std::string("dd_") + op);
    v.push_back(std::string("fd_") + op);
  }
  return v;
}
// Builds one name per opcode from first to last inclusive, in two lowercase hex digits: ("cb_",
// 0x40, 0x7F) gives 64 names from "cb_40" to "cb_7f".
std::vector<std::string> Range(const char* prefix, int first, int last) {
  std::vector<std::string> v;
  char buf[32];
  for (int op = first; op <= last; ++op) {
    std::snprintf(buf, sizeof buf, "%s%02x", prefix, op);
    v.push_back(buf);
  }
  return v;
}
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> v;
  for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Where this machine's processor differs from the chip the vectors were
// taken from. F bits 5 and 3 come from the flag latch, which some families
// leave alone or fill from another byte than the chip does.
const std::vector<Difference>& Differences() {
  // Built once on first call; the names must equal the file names with ".json.gz" removed, since
  // DifferenceFor compares them exactly.
  static const std::vector<Difference> table = {
      {WithIndexForms({"76"}), 0, kIgnorePC | kIgnoreClocks,
       "HALT keeps PC on itself and spends the rest of the run (48 clocks with the line up)"},
      {WithIndexForms({"fb"}), 0, kIgnorePC | kIgnoreR | kIgnoreClocks,
       "EI executes the following instruction (a NOP here) before it returns"},
      {WithIndexForms({"27"}), 0x10, 0, "DAA sets H whenever it adjusts the low digit"},
      {WithIndexForms({"37", "3f"}), 0x28, 0, "SCF and CCF take F bits 5 and 3 from A alone"},
      {WithIndexForms({"09", "19", "29", "39"}), 0x28, 0,
       "ADD HL/IX/IY,rr leave the flag latch unchanged"},
      {{"ed_57", "ed_5f"}, 0x04, 0, "LD A,I and LD A,R put IFF1 into P/V (the chip: IFF2)"},
      {Concat({Range("cb_", 0x40, 0x7F), Range("dd_cb____", 0x40, 0x7F),
               Range("fd_cb____", 0x40, 0x7F)}),
       0x2C, 0, "BIT leaves P/V unchanged and takes F bits 5 and 3 from operand AND bit"},
      {{"ed_a0", "ed_a8", "ed_b0", "ed_b8", "ed_a1", "ed_a9", "ed_b1", "ed_b9"}, 0x28,
       kRepeatTakes20, "LDI/CPI families leave the latch alone; a repeat takes 20 clocks"},
      {{"ed_a2", "ed_aa", "ed_b2", "ed_ba", "ed_a3", "ed_ab", "ed_b3", "ed_bb"}, 0x3F,
       kRepeatTakes20,
       "INI/OUTI families: H and P/V from B - 1, N 1, C kept (only S and Z as the chip); "
       "a repeat takes 20 clocks"},
      {{"ed_77", "ed_7f"}, 0, kIgnoreClocks, "undefined ED bytes inside 40-BF take 4 clocks"},
  };
  return table;
}

// Returns the first row naming the file, or nullptr when the file must match the chip in every
// field.
const Difference* DifferenceFor(const std::string& file) {
  for (const Difference& d : Differences())
    if (std::find(d.files.begin(), d.files.end(), file) != d.files.end()) return &d;
  return nullptr;
}

machine::Z80Registers ToRegisters(const CpuState& s) {
  machine::Z80Registers r{};
  r.a = s.a;
  r.f = s.f;
  // Pairs are packed high byte first: b = 0x12 and c = 0x34 give bc = 0x1234.
  r.bc = uint16_t(s.b << 8 | s.c);
  r.de = uint16_t(s.d << 8 | s.e);
  r.hl = uint16_t(s.h << 8 | s.l);
  r.ix = s.ix;
  r.iy = s.iy;
  r.sp = s.sp;
  r.pc = s.pc;
  r.af2 = s.af2;
  r.bc2 = s.bc2;
  r.de2 = s.de2;
  r.hl2 = s.hl2;
  r.i = s.i;
  r.r = s.r;
  r.im = s.im;
  r.iff1 = s.iff1;
  r.iff2 = s.iff2;
  return r;
}

// Runs one vector; returns an empty string when it matches.
std::string RunVector(FlatMachine& m, const Vector& v, const Difference* diff) {
  // The port hooks below capture these locals by reference, so they serve only the single Step in
  // this call and are assigned again for each vector.
  size_t next_read = 0;
  std::vector<std::pair<uint8_t, uint8_t>> writes;
  m.ports.in = [&](uint32_t port) -> uint8_t {
    // Reads are answered in the recorded order: entries that are writes or for other ports are
    // passed over for good, and a read with nothing left gets 0xFF.
    for (; next_read < v.ports.size(); ++next_read) {
      const PortAccess& p = v.ports[next_read];
      if (p.dir == 'r' && (p.port & 0xFF) == port) return v.ports[next_read++].value;
    }
    return 0xFF;
  };
  // Writes are only recorded here and compared as a whole sequence of low port byte and value
  // after the step.
  m.ports.out = [&](uint32_t port, uint8_t data) { writes.push_back({uint8_t(port), data}); };

  for (auto [addr, value] : v.initial.ram) m.ram[addr] = value;
  m.cpu.SetRegisters(ToRegisters(v.initial));
  // Memory is loaded before the registers are set; Step runs one instruction and returns its
  // clocks.
  int clocks = m.cpu.Step();

  unsigned fields = diff ? diff->fields : 0;
  // With f_ignored 0x28 the mask is 0xD7, so F bits 5 and 3 take no part in the comparison.
  uint8_t f_mask = uint8_t(~(diff ? diff->f_ignored : 0));
  machine::Z80Registers got = m.cpu.GetRegisters();
  machine::Z80Registers want = ToRegisters(v.final);
  std::string err;
  char buf[160];
  // Appends each mismatch in hex to err, so the returned text lists every differing field, not
  // just the first.
  auto check = [&](const char* what, unsigned g, unsigned w) {
    if (g == w) return;
    std::snprintf(buf, sizeof buf, " %s=%04X(want %04X)", what, g, w);
    err += buf;
  };
  check("a", got.a, want.a);
  check("f", got.f & f_mask, want.f & f_mask);
  check("bc", got.bc, want.bc);
  check("de", got.de, want.de);
  check("hl", got.hl, want.hl);
  check("ix", got.ix, want.ix);
  check("iy", got.iy, want.iy);
  check("sp", got.sp, want.sp);
  if (!(fields & kIgnorePC)) check("pc", got.pc, want.pc);
  check("af'", got.af2, want.af2);
  check("bc'", got.bc2, want.bc2);
  check("de'", got.de2, want.de2);
  check("hl'", got.hl2, want.hl2);
  check("i", got.i, want.i);
  if (!(fields & kIgnoreR)) check("r", got.r, want.r);
  check("im", got.im, want.im);
  check("iff1", got.iff1, want.iff1);
  check("iff2", got.iff2, want.iff2);
  for (auto [addr, value] : v.final.ram) {
    if (m.ram[addr] != value) {
      std::snprintf(buf, sizeof buf, " [%04X]=%02X(want %02X)", addr, m.ram[addr], value);
      err += buf;
    }
  }
  std::vector<std::pair<uint8_t, uint8_t>> want_writes;
  for (const PortAccess& p : v.ports)
    if (p.dir == 'w') want_writes.push_back({uint8_t(p.port), p.value});
  if (writes != want_writes) err += " port writes differ";
  int want_clocks = v.cycles;
  // Only a count of 21 is lowered to 20; any other count is compared as recorded.
  if ((fields & kRepeatTakes20) && want_clocks == 21) want_clocks = 20;
  if (!(fields & kIgnoreClocks)) check("clocks", unsigned(clocks), unsigned(want_clocks));

  // The machine is reused for every vector, so each address this vector touched is cleared again;
  // final addresses are cleared too, because the instruction may write places the initial state
  // does not list.
  for (auto [addr, value] : v.initial.ram) m.ram[addr] = 0;
  for (auto [addr, value] : v.final.ram) m.ram[addr] = 0;
  return err;
}

TEST(Z80Vectors, EveryOpcodeMatchesOutsideTheDifferenceTable) {
  // Skips, rather than fails, when the z80 vectors are absent.
  REQUIRE_TESTDATA("z80");
  std::vector<std::string> files;
  for (const std::string& name : testsupport::ListFolder(testsupport::TestDataPath("z80")))
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".json.gz") == 0) files.push_back(name);
  // Sorted so that files run, and failures are reported, in the same order on every host.
  std::sort(files.begin(), files.end());
  // Fails when fewer than 1604 files are found, so a partial set cannot pass quietly.
  ASSERT_GE(files.size(), 1604u);

  FlatMachine m;
  size_t total = 0, failed_files = 0;
  for (const std::string& file : files) {
    // Drops the 8-character ".json.gz", leaving the name that DifferenceFor looks up.
    std::string op = file.substr(0, file.size() - 8);
    auto bytes = testsupport::ReadFileBytes(testsupport::TestDataPath("z80/" + file));
    ASSERT_TRUE(bytes) << file;
    std::vector<Vector> vectors;
    Reader reader(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    ASSERT_TRUE(reader.ReadAll(&vectors)) << "cannot parse " << file;
    ASSERT_FALSE(vectors.empty()) << file;
    const Difference* diff = DifferenceFor(op);
    int failures = 0;
    for (const Vector& v : vectors) {
      std::string err = RunVector(m, v, diff);
      ++total;
      if (err.empty()) continue;
      // Only the first three failing vectors of a file are reported in full; the per-file line
      // below gives the count.
      if (++failures <= 3) ADD_FAILURE() << v.name << ":" << err;
    }
    if (failures) {
      ++failed_files;
      ADD_FAILURE() << op << ": " << failures << " of " << vectors.size() << " vectors differ";
    }
  }
  // Summary on stdout; each difference has already been recorded as a test failure above.
  std::printf("%zu vectors in %zu files, %zu files with differences\n", total, files.size(),
              failed_files);
}

}  // namespace
}  // namespace z80test
