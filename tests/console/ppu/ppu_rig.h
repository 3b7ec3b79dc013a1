// A bus and a picture processor driven directly: registers are stored the
// way the bus stores them, the hooks are called before VRAM and OAM change,
// and lines are drawn into a guarded 520 x 488 frame buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "console/core/bus.h"
#include "console/core/host.h"
#include "console/ppu/ppu.h"

namespace ppu_test {

using console::Pixel15;

constexpr int kPitchPixels = 520;
constexpr int kRows = 488;
constexpr int kGuard = 4096;  // pixels of canary before and after
constexpr uint16_t kCanary = 0xDEAD;

inline Pixel15 Rgb(int r, int g, int b) { return Pixel15(r | g << 5 | b << 10); }

struct Rig {
  std::unique_ptr<console::Bus> busPtr = std::make_unique<console::Bus>();
  console::Bus& bus = *busPtr;
  std::unique_ptr<console::Ppu> ppuPtr = std::make_unique<console::Ppu>(bus);
  console::Ppu& ppu = *ppuPtr;
  std::vector<uint16_t> frame = std::vector<uint16_t>(size_t(kGuard * 2 + kPitchPixels * kRows), kCanary);
  console::VideoRequest request;

  Rig() { Attach(); }

  void Attach() {
    request.pixels = frame.data() + kGuard;
    request.pitch = kPitchPixels * 2;
    request.width = 520;
    request.height = 488;
    ppu.SetFrameBuffer(&request);
  }

  // A register write as the bus makes it: the picture processor first.
  void Reg(uint16_t a, uint8_t v) {
    ppu.WriteRegister(a, v);
    uint8_t* r = bus.registers.data();
    auto shiftIn = [&](int offset) {
      r[offset] = r[offset + 1];
      r[offset + 1] = v;
    };
    if (a == 0x2100 || a == 0x2101 || (a >= 0x2105 && a <= 0x210C)) r[a - 0x2100] = v;
    else if (a == 0x2102) r[0x02] = v;
    else if (a == 0x2103) r[0x03] = v & 1;
    else if (a >= 0x210D && a <= 0x2114) shiftIn(0x0E + 2 * (a - 0x210D));
    else if (a == 0x2115) r[0x1E] = v;
    else if (a == 0x211A) r[0x24] = v;
    else if (a >= 0x211B && a <= 0x2120) shiftIn(0x26 + 2 * (a - 0x211B));
    else if (a == 0x2121) r[0x32] = v;
    else if (a >= 0x2123 && a <= 0x2131) r[0x34 + (a - 0x2123)] = v;
    else if (a == 0x2132) {
      r[0x43] = v;
      uint16_t f = console::Le16(&bus.latches[0x36]);
      if (v & 0x20) f = uint16_t((f & ~0x001F) | (v & 0x1F));
      if (v & 0x40) f = uint16_t((f & ~0x03E0) | (v & 0x1F) << 5);
      if (v & 0x80) f = uint16_t((f & ~0x7C00) | (v & 0x1F) << 10);
      console::PutLe16(&bus.latches[0x36], f);
    } else if (a == 0x2133) {
      r[0x44] = v;
      console::PutLe32(&bus.latches[0x20], (v & 4) ? 241 : 225);
    }
  }
  // Both bytes of a write-twice register.
  void Reg16(uint16_t a, int value) {
    Reg(a, uint8_t(value));
    Reg(a, uint8_t(value >> 8));
  }
  void Vram(uint32_t index, uint8_t v) {
    ppu.VramWritten(index, v);
    bus.vram[index & 0xFFFF] = v;
  }
  void VramWord(uint32_t word, uint16_t v) {
    Vram(2 * word, uint8_t(v));
    Vram(2 * word + 1, uint8_t(v >> 8));
  }
  void Oam(uint32_t index, uint8_t v) {
    ppu.OamWritten(index, v);
    bus.oam[index] = v;
  }
  void Colour(int index, Pixel15 c) {
    bus.cgram[2 * index] = uint8_t(c);
    bus.cgram[2 * index + 1] = uint8_t(c >> 8);
  }
  void Fixed(Pixel15 c) {
    Reg(0x2132, uint8_t(0x20 | (c & 31)));
    Reg(0x2132, uint8_t(0x40 | ((c >> 5) & 31)));
    Reg(0x2132, uint8_t(0x80 | ((c >> 10) & 31)));
  }
  void SetLineCounter(int line) { console::PutLe16(&bus.registers[0x50], uint16_t(line)); }
  void Line(int line) {
    SetLineCounter(line);
    ppu.RenderLine(line);
  }
  // Every visible line of one frame.
  void Frame() {
    Attach();
    const int first = int(console::Le32(&bus.latches[0x24])), vblank = int(console::Le32(&bus.latches[0x20]));
    for (int l = first; l < vblank; ++l) Line(l);
    SetLineCounter(vblank);
  }
  Pixel15 At(int row, int x) const { return frame[size_t(kGuard + row * kPitchPixels + x)]; }
  const uint16_t* Row(int row) const { return frame.data() + kGuard + row * kPitchPixels; }

  // Canaries outside the picture: before and after the block, columns
  // 512-519 of every row and the rows below `rows`.
  bool GuardsIntact(int rows = 240) const {
    for (int i = 0; i < kGuard; ++i)
      if (frame[size_t(i)] != kCanary || frame[frame.size() - 1 - size_t(i)] != kCanary) return false;
    for (int r = 0; r < kRows; ++r)
      for (int x = (r < rows ? 512 : 0); x < kPitchPixels; ++x)
        if (At(r, x) != kCanary) return false;
    return true;
  }
};

// Encodes an 8 x 8 tile of colour indexes (row-major) in planar form.
inline void PutTile(Rig& rig, int bitplanes, int tile, const uint8_t pixels[64]) {
  for (int r = 0; r < 8; ++r)
    for (int p = 0; p < bitplanes; ++p) {
      uint8_t byte = 0;
      for (int c = 0; c < 8; ++c)
        if (pixels[r * 8 + c] >> p & 1) byte |= uint8_t(0x80 >> c);
      rig.Vram(uint32_t(tile * bitplanes * 8 + (p / 2) * 16 + r * 2 + (p & 1)), byte);
    }
}

inline void SolidTile(Rig& rig, int bitplanes, int tile, uint8_t index) {
  uint8_t px[64];
  for (auto& p : px) p = index;
  PutTile(rig, bitplanes, tile, px);
}

// The colour index of pixel (c, r) of a tile, read from planar VRAM.
inline int PlanarPixel(const uint8_t* vram, int bitplanes, int tile, int r, int c) {
  int idx = 0;
  for (int p = 0; p < bitplanes; ++p) {
    const uint8_t byte = vram[(tile * bitplanes * 8 + (p / 2) * 16 + r * 2 + (p & 1)) & 0xFFFF];
    idx |= ((byte >> (7 - c)) & 1) << p;
  }
  return idx;
}

}  // namespace ppu_test
