// The GDI backend: a top-down 8-bit DIB section blitted into the window.
#include "frontend/draw_backends.h"

#include <cstring>

namespace frontend {

// The device is ignored; GDI needs no DirectDraw device.
bool DibDraw::Init(int width, int height, const DisplayDevice*) { return Resize(width, height); }

// The header is rebuilt on every call. The colour table starts all zero, so every index shows
// black until SetPalette. The old DIB is freed before the new one is made.
bool DibDraw::Resize(int width, int height) {
  info_.header.biSize = sizeof info_.header;
  info_.header.biWidth = width;
  info_.header.biHeight = -height;  // top-down
  info_.header.biPlanes = 1;
  info_.header.biBitCount = 8;
  info_.header.biCompression = BI_RGB;
  info_.header.biClrUsed = 256;
  std::memset(info_.colours, 0, sizeof info_.colours);
  Cleanup();
  HDC dc = GetDC(window_);
  void* bits = nullptr;
  dib_ = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info_), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(window_, dc);
  if (!dib_) return false;
  pixels_ = static_cast<uint8_t*>(bits);
  width_ = width;
  height_ = height;
  // For example, width 641 gives pitch 644.
  pitch_ = (width + 3) & ~3;  // DIB rows are whole double words
  // Every byte, the row padding included, starts at the same index.
  std::memset(pixels_, 0x40, size_t(pitch_) * height);
  status_ |= kNeedsFullRedraw;
  return true;
}

bool DibDraw::Cleanup() {
  if (dib_) DeleteObject(dib_);
  dib_ = nullptr;
  pixels_ = nullptr;
  return true;
}

void DibDraw::SetPalette(const machine::PaletteEntry* entries, int first, int count) {
  // Entries past index 255 are dropped. The table reaches the DIB only at the next Draw.
  for (int i = 0; i < count && first + i < 256; ++i)
    info_.colours[first + i] = {entries[i].blue, entries[i].green, entries[i].red, 0};
  palette_dirty_ = true;
}

bool DibDraw::Lock(uint8_t** pixels, int* pitch) {
  *pixels = pixels_;
  *pitch = pitch_;
  return pixels_ != nullptr;
}

bool DibDraw::Unlock() {
  // Clears the full-redraw request that Resize raised, once a frame has been written.
  status_ &= ~kNeedsFullRedraw;
  return true;
}

bool DibDraw::Draw(const FrameRect& rect, bool full) {
  if (!dib_) return false;
  FrameRect r = rect;
  if (full || palette_dirty_) {
    // A palette change recolours every pixel.
    r = {0, 0, width_, height_};
  } else if (r.top >= r.bottom || r.left >= r.right) {
    return true;
  }
  HDC window_dc = GetDC(window_);
  HDC memory = CreateCompatibleDC(window_dc);
  HGDIOBJ old = SelectObject(memory, dib_);
  if (palette_dirty_) {
    // SetDIBColorTable only works on a DIB selected into a DC, hence here.
    SetDIBColorTable(memory, 0, 256, info_.colours);
    palette_dirty_ = false;
  }
  BOOL ok = BitBlt(window_dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(window_, window_dc);
  return ok != FALSE;
}

}  // namespace frontend
