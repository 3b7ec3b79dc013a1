// Reader of the per-opcode processor vectors: an array of
// {name, initial, final, cycle_count} with registers and [address, byte] pairs.
// Hand-written because the files are large and the tests run under sanitizers
// and Wine; it accepts exactly the shape those files have.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cputest {

struct VectorState {
  uint32_t pc = 0, s = 0, p = 0, a = 0, x = 0, y = 0, dbr = 0, d = 0, pbr = 0, e = 0;
  std::vector<std::pair<uint32_t, uint8_t>> ram;
};

struct Vector {
  std::string name;
  VectorState initial;
  VectorState final;
  int cycles = 0;
};

// Parses a whole file's text; false with `error` set on anything unexpected.
bool ParseVectors(const char* text, size_t length, std::vector<Vector>& out, std::string& error);

}  // namespace cputest
