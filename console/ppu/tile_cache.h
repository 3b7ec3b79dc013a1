// Tiles decoded once from VRAM's planar form into one byte per pixel.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "console/ppu/layer_line.h"

namespace console {

static_assert(std::endian::native == std::endian::little,
              "pixel groups are stored with pixel 0 in the lowest byte");

// Entry n of table p: four pixel bytes, byte k = 1 << p when bit 3 - k of n is set.
struct PlanarToChunkyTables {
  uint32_t t[8][16];
  constexpr PlanarToChunkyTables() : t{} {
    for (int p = 0; p < 8; ++p)
      for (int n = 0; n < 16; ++n) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
          if (n & (8 >> k)) v |= uint32_t(1u << p) << (8 * k);
        t[p][n] = v;
      }
  }
};
inline constexpr PlanarToChunkyTables PlanarToChunky{};

class TileCache {
 public:
  // State bytes.
  static constexpr uint8_t kNotDecoded = 0;
  static constexpr uint8_t kEmpty = 1;
  static constexpr uint8_t kHasPixels = 3;

  explicit TileCache(int bitplanes)
      : bitplanes_(bitplanes), tiles_(bitplanes == 2 ? 4096 : bitplanes == 4 ? 2048 : 1024),
        pixels_(new uint8_t[size_t(tiles_) * 64]()), states_(new uint8_t[size_t(tiles_)]()) {}

  int Tiles() const { return tiles_; }
  int Mask() const { return tiles_ - 1; }
  uint8_t* Pixels() { return pixels_.get(); }
  uint8_t* States() { return states_.get(); }
  const uint8_t* Pixels() const { return pixels_.get(); }
  const uint8_t* States() const { return states_.get(); }

  // Every tile becomes not decoded; `pixels` also clears the decoded bytes.
  void Clear(bool pixels) {
    std::memset(states_.get(), 0, size_t(tiles_));
    if (pixels) std::memset(pixels_.get(), 0, size_t(tiles_) * 64);
  }
  // The tile holding VRAM byte `address` must be decoded again.
  void Invalidate(uint32_t address) {
    states_[(address & 0xFFFF) / uint32_t(bitplanes_ * 8)] = kNotDecoded;
  }

  // Decodes tile `tile` (already masked) of `vram` into `pixels`/`states`;
  // true when it has a pixel that is not 0.
  template <int Bitplanes>
  static bool Decode(int tile, const uint8_t* vram, uint8_t* pixels, uint8_t* states) {
    const uint8_t* t = vram + tile * (Bitplanes * 8);
    uint8_t* out = pixels + tile * 64;
    uint32_t any = 0;
    for (int r = 0; r < 8; ++r) {
      uint32_t left = 0, right = 0;
      for (int pair = 0; pair < Bitplanes / 2; ++pair) {
        const uint8_t p0 = t[pair * 16 + r * 2], p1 = t[pair * 16 + r * 2 + 1];
        left |= PlanarToChunky.t[2 * pair][p0 >> 4] | PlanarToChunky.t[2 * pair + 1][p1 >> 4];
        right |= PlanarToChunky.t[2 * pair][p0 & 15] | PlanarToChunky.t[2 * pair + 1][p1 & 15];
        any |= p0 | p1;
      }
      std::memcpy(out + r * 8, &left, 4);
      std::memcpy(out + r * 8 + 4, &right, 4);
    }
    states[tile] = any ? kHasPixels : kEmpty;
    return any != 0;
  }

 private:
  int bitplanes_;
  int tiles_;
  std::unique_ptr<uint8_t[]> pixels_;
  std::unique_ptr<uint8_t[]> states_;
};

// The pixel row `row` of a masked tile, decoding it first when needed; null
// when the tile has no pixel.
template <int Bitplanes>
inline const uint8_t* TileRow(const LayerLine& l, int tile, int row) {
  uint8_t s = l.tileStates[tile];
  if (s == TileCache::kNotDecoded)
    s = TileCache::Decode<Bitplanes>(tile, l.vram, l.tilePixels, l.tileStates) ? TileCache::kHasPixels
                                                                                 : TileCache::kEmpty;
  if (!(s & 2)) return nullptr;
  return l.tilePixels + tile * 64 + row * 8;
}

}  // namespace console
