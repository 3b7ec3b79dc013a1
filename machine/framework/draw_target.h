// What the emulated machine draws its picture through: a 640 x 400 frame of
// 8-bit palette indices, a 256-entry palette and the changed rectangle. The
// shell's draw manager implements it; tests implement it with a plain buffer.
#pragma once

#include <cstdint>

namespace machine {

// A rectangle of frame pixels with inclusive right and bottom edges.
struct DrawRect {
  int32_t left, top, right, bottom;

  static constexpr DrawRect Empty() { return {0x7FFF, 0x7FFF, -1, -1}; }
  bool IsEmpty() const { return top > bottom; }
  void Include(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (l < left) left = l;
    if (t < top) top = t;
    if (r > right) right = r;
    if (b > bottom) bottom = b;
  }
};

// One palette entry as the machine supplies it.
struct PaletteEntry {
  uint8_t red, green, blue, flags;
};

class DrawTarget {
 public:
  // GetStatus bits (the backend may add its own above these).
  static constexpr uint32_t kReady = 1;        // a frame can be presented now
  static constexpr uint32_t kFullRefresh = 2;  // redraw everything next time

  virtual ~DrawTarget() = default;
  virtual bool Init(int width, int height, int bits_per_pixel) = 0;
  virtual bool Cleanup() = 0;
  // On success the frame stays locked until Unlock.
  virtual bool Lock(uint8_t** pixels, int* pitch) = 0;
  virtual bool Unlock() = 0;
  virtual uint32_t GetStatus() = 0;
  virtual void Resize(int width, int height) = 0;
  // Presents the changed rectangle (empty: nothing changed).
  virtual void Update(const DrawRect& changed) = 0;
  virtual void SetPalette(int first, int count, const PaletteEntry* entries) = 0;
  virtual void SetOption(uint32_t option) = 0;
  virtual void RefreshLamps(bool screen_visible) = 0;
};

}  // namespace machine
