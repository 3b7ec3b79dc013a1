// Z80 code as assembler text, one instruction a line, read through a CPU's
// memory map or a viewer's page table; and stepping forwards and backwards
// through code for the debug windows.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "machine/framework/page_map.h"

namespace debugtools {

class Z80Disassembler {
 public:
  // Index modes, as offsets into the pair names "HLIXIY".
  enum IndexMode : int { kHL = 0, kIX = 2, kIY = 4 };

  bool Init(machine::MemoryAccess* memory);

  // The instruction at `address` as text; returns the address after it.
  uint32_t Disassemble(uint32_t address, std::string& out);
  // The same followed by a blank, for callers that append more text.
  uint32_t DisassembleSpaced(uint32_t address, std::string& out);

  int Length(uint32_t address);
  uint32_t NextAddress(uint32_t address) { return (address + uint32_t(Length(address))) & 0xFFFF; }
  // The start of the instruction before `address`, guessed by trying lengths
  // 1-4 backwards through a chain of instructions that fit.
  uint32_t PreviousAddress(uint32_t address);

 private:
  static constexpr int kTextSize = 64;

  struct Text {
    char buffer[kTextSize];
    int length = 0;
    void Put(char c) {
      if (length < kTextSize - 1) buffer[length++] = c;
    }
    void Put(const char* s) {
      while (*s) Put(*s++);
    }
    void Number(uint32_t value);
  };

  uint8_t Next() { return uint8_t(memory_->Read8(std::exchange(address_, (address_ + 1) & 0xFFFF))); }
  void Expand(const char* tmpl, Text& text);
  void MemoryOperand(Text& text);
  void CbGroup(Text& text);
  void EdGroup(Text& text);
  void IndexGroup(int mode, Text& text);
  int FindPreviousLength(uint32_t address, int depth);

  machine::MemoryAccess* memory_ = nullptr;
  uint32_t address_ = 0;
  int index_ = kHL;
};

}  // namespace debugtools
