// The instruction exerciser runs as a CP/M program on the Z80: every
// instruction group over many operand combinations, each checked by a CRC of
// the results and flags. Every group must report OK except the ones listed
// below, where this machine's processor deliberately differs from the chip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "flat_machine.h"
#include "support/test_data.h"

namespace z80test {
namespace {

// Groups whose CRC differs by design, with the reason.
const std::map<std::string, std::string> kExpectedErrors = {
    {"<daa,cpl,scf,ccf>",
     "DAA sets H whenever it adjusts the low digit; the exerciser checks H"},
};

constexpr uint8_t kBdosPort = 0xFF;
constexpr uint8_t kExitPort = 0xFE;
constexpr uint16_t kBdos = 0xF000;  // also the top of the program's stack

// Loads the program at 0100h behind a minimal CP/M: JP BDOS at 0005h (whose
// operand is the stack top the program reads from 0006h), a BDOS of
// OUT (FFh),A / RET that serves functions 2 and 9, and an exit at 0000h.
std::string RunCpm(FlatMachine& m, const std::vector<uint8_t>& program, uint64_t* clocks) {
  std::string text;
  bool done = false;
  m.ports.out = [&](uint32_t port, uint8_t) {
    machine::Z80Registers r = m.cpu.GetRegisters();
    if (port == kExitPort) {
      done = true;
    } else if (port == kBdosPort && (r.bc & 0xFF) == 2) {
      text += char(r.de & 0xFF);
    } else if (port == kBdosPort && (r.bc & 0xFF) == 9) {
      for (uint32_t a = r.de; a < 0x10000 && m.ram[a] != '$'; ++a) text += char(m.ram[a]);
    }
  };
  const uint8_t low[] = {0xD3, kExitPort, 0x76, 0, 0, 0xC3, kBdos & 0xFF, kBdos >> 8};
  std::copy(std::begin(low), std::end(low), m.ram.begin());
  m.ram[kBdos] = 0xD3;
  m.ram[kBdos + 1] = kBdosPort;
  m.ram[kBdos + 2] = 0xC9;
  std::copy(program.begin(), program.end(), m.ram.begin() + 0x100);
  machine::Z80Registers r = m.cpu.GetRegisters();
  r.pc = 0x100;
  m.cpu.SetRegisters(r);
  *clocks = 0;
  while (!done && *clocks < 100'000'000'000ull) *clocks += uint64_t(m.cpu.Run(10'000'000));
  return text;
}

TEST(Z80Exerciser, EveryGroupReportsOkOutsideTheDocumentedDifferences) {
  REQUIRE_TESTDATA("z80-exerciser/zexdoc.com");
  auto program = testsupport::ReadFileBytes(testsupport::TestDataPath("z80-exerciser/zexdoc.com"));
  ASSERT_TRUE(program);
  ASSERT_LT(program->size(), size_t(kBdos - 0x100));

  FlatMachine m;
  uint64_t clocks = 0;
  auto start = std::chrono::steady_clock::now();
  std::string text = RunCpm(m, *program, &clocks);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s\n%.3g clocks in %.1f s\n", text.c_str(), double(clocks), seconds);

  int ok = 0;
  std::map<std::string, bool> seen_expected;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    line.erase(0, line.find_first_not_of("\r "));
    bool is_ok = line.size() >= 2 && line.compare(line.size() - 2, 2, "OK") == 0;
    bool is_error = line.find("ERROR") != std::string::npos;
    if (!is_ok && !is_error) continue;
    std::string group = line.substr(0, line.find('.'));
    if (is_ok) {
      ++ok;
      EXPECT_EQ(kExpectedErrors.count(group), 0u) << group << " now passes: drop it from the table";
    } else if (kExpectedErrors.count(group)) {
      seen_expected[group] = true;
    } else {
      ADD_FAILURE() << line;
    }
  }
  EXPECT_NE(text.find("Tests complete"), std::string::npos) << "the exerciser did not finish";
  EXPECT_GE(ok, 60);
  for (const auto& [group, why] : kExpectedErrors)
    EXPECT_TRUE(seen_expected[group]) << group << " did not run";
}

}  // namespace
}  // namespace z80test
