// Builds small cartridge images with a valid (or deliberately broken) header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace testcarts {

struct RomLayout {
  size_t size = 0x40000;        // bytes, before any copier header
  bool hiRom = false;           // header at 0xFFC0 instead of 0x7FC0
  uint8_t mapMode = 0x20;
  uint8_t sramCode = 0;
  uint16_t resetVector = 0x8000;
  bool validPair = true;
};

inline void PutHeader(std::vector<uint8_t>& rom, size_t at, const RomLayout& s) {
  const char* title = "TEST CARTRIDGE";
  for (int i = 0; i < 21; ++i) rom[at + i] = i < 14 ? uint8_t(title[i]) : ' ';
  rom[at + 0x15] = s.mapMode;
  rom[at + 0x18] = s.sramCode;
  uint16_t checksum = 0x1234, complement = s.validPair ? uint16_t(~checksum) : checksum;
  rom[at + 0x1C] = uint8_t(complement);
  rom[at + 0x1D] = uint8_t(complement >> 8);
  rom[at + 0x1E] = uint8_t(checksum);
  rom[at + 0x1F] = uint8_t(checksum >> 8);
  auto put16 = [&](size_t off, uint16_t v) {
    rom[at + off] = uint8_t(v);
    rom[at + off + 1] = uint8_t(v >> 8);
  };
  put16(0x2A, 0x8100);  // native NMI
  put16(0x2E, 0x8200);  // native IRQ
  put16(0x3A, 0x8300);  // emulation NMI
  put16(0x3C, s.resetVector);
  put16(0x3E, 0x8400);  // emulation IRQ/BRK
}

// Each byte of the image tells where it came from: bank-sized blocks get
// distinct patterns so mapping tests can tell them apart.
inline std::vector<uint8_t> MakeRom(const RomLayout& s) {
  std::vector<uint8_t> rom(s.size);
  for (size_t i = 0; i < s.size; ++i) rom[i] = uint8_t((i >> 15) * 7 + (i & 0xFF));
  size_t at = s.hiRom ? 0xFFC0 : 0x7FC0;
  if (at + 0x40 <= s.size) PutHeader(rom, at, s);
  return rom;
}

inline std::vector<uint8_t> WithCopierHeader(const std::vector<uint8_t>& rom) {
  std::vector<uint8_t> out(512 + rom.size(), 0);
  std::copy(rom.begin(), rom.end(), out.begin() + 512);
  return out;
}

// Stores a plain HiROM image in the interleaved layout.
inline std::vector<uint8_t> Interleave(const std::vector<uint8_t>& plain) {
  size_t n = plain.size() / 65536;
  std::vector<uint8_t> out(plain.size());
  for (size_t k = 0; k < n; ++k) {
    std::copy_n(plain.begin() + k * 65536, 32768, out.begin() + (n + k) * 32768);
    std::copy_n(plain.begin() + k * 65536 + 32768, 32768, out.begin() + k * 32768);
  }
  return out;
}

}  // namespace testcarts
