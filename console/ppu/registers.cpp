// Register decode and the bus's write hooks. The ports decoded here are the
// ones whose value the picture unit turns into something of its own (depth
// codes, map and character bases, sprite sizes, window spans, maths modes);
// the scroll, mode 7, screen and colour registers are read from the bus's
// register file at each drawn line, VRAM, OAM and CGRAM from the bus's
// memories ($2115-$2122 are served by the bus, console/core/io.cpp).
#include <cstring>

#include "console/core/bus.h"
#include "console/core/registers.h"
#include "console/ppu/ppu.h"

namespace console {
namespace {

// Depth codes by BG mode (before the colour-maths bit): low / high per BG.
struct ModeCodes {
  uint8_t low[4], high[4];
};
constexpr ModeCodes kMode0{{0x90, 0x80, 0x30, 0x20}, {0xC0, 0xB0, 0x60, 0x50}};
constexpr ModeCodes kMode1Bg3Priority{{0x80, 0x70, 0x30, 0x20}, {0xB0, 0xA0, 0xD0, 0x50}};
constexpr ModeCodes kModes2To7{{0x40, 0x20, 0x30, 0x20}, {0x80, 0x60, 0x60, 0x50}};

// Upper right, lower left and lower right screens after the base, in 2 KB screens, by BGnSC size.
constexpr int kBgScreenOffsets[4][3] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 2, 3}};

}  // namespace

void Ppu::SetDepthCodes(uint8_t bgmode) {
  const int mode = bgmode & 7;
  const ModeCodes& codes = mode >= 2 ? kModes2To7 : (mode == 1 && (bgmode & 8)) ? kMode1Bg3Priority : kMode0;
  const uint8_t cgadsub = regs_[reg::kCgadsub];
  for (int i = 0; i < 4; ++i) {
    const uint8_t maths = (cgadsub >> i) & 1;
    layers_[i].codes[0] = codes.low[i] | maths;
    layers_[i].codes[1] = codes.high[i] | maths;
  }
}

void Ppu::WriteRegister(uint16_t a, uint8_t v) {
  if (a >= 0x2100 && a < 0x2140) mirror_[a - 0x2100] = v;
  const int r = a - 0x2100;
  switch (a) {
    case 0x2100:  // INIDISP; forced blank is read from the register file per line
      brightness_ = v & 15;
      break;
    case 0x2101:  // OBSEL
      if (v != applied_[r]) {
        nameBase_ = (v & 7) * 512;
        nameGap_ = ((v >> 3) & 3) * 256;
        applied_[r] = v;
        spritesDirty_ = true;
      }
      break;
    case 0x2102: {  // OAMADDL: the priority rotation start
      const int n = rotation_ ? v >> 1 : 0;
      if (n != firstSprite_) {
        firstSprite_ = n;
        listsDirty_ = true;
      }
      break;
    }
    case 0x2103:  // OAMADDH
      rotation_ = v >> 7;
      break;
    case 0x2105:  // BGMODE
      if (v != applied_[r]) {
        bgMode_ = v & 7;
        SetDepthCodes(v);
        hiresLine_ = (bgMode_ == 5 || bgMode_ == 6) ? 1 : 0;
        spritesDirty_ = true;
        windowsDirty_ = true;
        applied_[r] = v;
      }
      break;
    case 0x2106:  // MOSAIC
      for (int i = 0; i < 4; ++i) {
        layers_[i].mosaicSize = (v >> 4) + 1;
        layers_[i].mosaicOn = ((v >> i) & 1) && layers_[i].mosaicSize != 1;
      }
      break;
    case 0x2107: case 0x2108: case 0x2109: case 0x210A: {  // BGnSC
      // The base wraps inside VRAM, and so does every screen after it.
      LayerLine& l = layers_[a - 0x2107];
      const int base = ((v >> 2) & 31) * 2048;
      l.maps[0] = vram_ + base;
      for (int k = 0; k < 3; ++k) l.maps[k + 1] = vram_ + ((base + kBgScreenOffsets[v & 3][k] * 2048) & 0xFFFF);
      if (a == 0x2109)
        for (int k = 0; k < 4; ++k) layers_[0].offsetMaps[k] = layers_[1].offsetMaps[k] = l.maps[k];
      break;
    }
    case 0x210B:  // BG12NBA
      layers_[0].charBase = (v & 15) * 4096;
      layers_[1].charBase = (v >> 4) * 4096;
      break;
    case 0x210C:  // BG34NBA
      layers_[2].charBase = (v & 15) * 4096;
      layers_[3].charBase = (v >> 4) * 4096;
      break;
    case 0x2130:  // CGWSEL
      if (v != applied_[r]) {
        applied_[r] = v;
        windowsDirty_ = true;
      }
      break;
    case 0x2131:  // CGADSUB
      if (v != applied_[r]) {
        for (int i = 0; i < 4; ++i) {
          const uint8_t maths = (v >> i) & 1;
          layers_[i].codes[0] = (layers_[i].codes[0] & 0xF0) | maths;
          layers_[i].codes[1] = (layers_[i].codes[1] & 0xF0) | maths;
        }
        subtract_ = v >> 7;
        half_ = (v >> 6) & 1;
        spritesDirty_ = true;
        applied_[r] = v;
      }
      break;
    case 0x2133:  // SETINI
      interlace_ = v & 1;
      break;
    default:
      if (a >= 0x2123 && a <= 0x212F && v != applied_[r]) {  // windows and screen designation
        applied_[r] = v;
        windowsDirty_ = true;
      }
      break;
  }
}

void Ppu::VramWritten(uint32_t address, uint8_t value) {
  address &= 0xFFFF;
  if (vram_[address] == value) return;
  cache2_.Invalidate(address);
  cache4_.Invalidate(address);
  cache8_.Invalidate(address);
}

void Ppu::OamWritten(uint32_t address, uint8_t value) {
  if (address >= oam_.size() || oam_[address] == value) return;
  oam_[address] = value;
  const uint32_t line = Le16(regs_ + reg::kCurrentLine);
  if (line < Le32(latches_ + latch::kVblankStart)) {
    if (address < 0x200) {
      DecodeSprite(int(address >> 2));
    } else {
      for (uint32_t n = 4 * (address - 0x200); n < 4 * (address - 0x200) + 4; ++n) DecodeSprite(int(n));
    }
  } else {
    spritesDirty_ = true;
  }
}

}  // namespace console
