// The windowed DirectDraw backend: a system-memory 8-bit surface blitted to
// the window's part of the primary surface through a clipper. It works only
// where the desktop itself has 8 bits per pixel.
#include "frontend/draw_backends.h"

#include <objbase.h>

namespace frontend {
namespace {

// Nulls the pointer after releasing, so releasing twice (Cleanup after ReleaseSurfaces) is
// harmless.
template <class T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Entries 0-9 and 246-255 stay the system's own colours.
constexpr int kSystemLow = 10;
constexpr int kSystemHigh = 246;
// Init fills entries 10 up to 63 with black; entries 64 to 245 are left to SetPalette.
constexpr int kFirstFree = 64;

}  // namespace

bool WindowDraw::Init(int width, int height, const DisplayDevice*) {
  // Only an 8-bit desktop will do; asking DirectDraw to find that out binds
  // it to the window, and under Wine its surface then hides the status bar.
  HDC screen = GetDC(nullptr);
  int bits = screen ? GetDeviceCaps(screen, BITSPIXEL) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  if (bits != 8) return false;
  // CoCreateInstance needs COM initialised on this thread, and an object made this way must be
  // given Initialize before any other call.
  if (FAILED(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_ALL, IID_IDirectDraw2,
                              reinterpret_cast<void**>(&dd_))))
    return false;
  if (FAILED(dd_->Initialize(nullptr)) || FAILED(dd_->SetCooperativeLevel(window_, DDSCL_NORMAL))) return false;
  for (int i = 0; i < 256; ++i) {
    if (i < kSystemLow || i >= kSystemHigh) {
      // With PC_EXPLICIT the low byte names a system palette index, so these entries map straight
      // onto the system colours.
      entries_[i] = {BYTE(i), 0, 0, PC_EXPLICIT};
    } else if (i < kFirstFree) {
      entries_[i] = {0, 0, 0, PC_NOCOLLAPSE};
    }
  }
  // The surfaces and palette are made by Resize, so Init fails whenever they cannot be made.
  return Resize(width, height);
}

void WindowDraw::ReleaseSurfaces() {
  Release(clipper_);
  Release(offscreen_);
  Release(primary_);
  // A lock belongs to the surface it was taken on, so it ends with it.
  locked_ = false;
}

bool WindowDraw::Resize(int width, int height) {
  if (!dd_) return false;
  // Any failure below returns false with only some surfaces made; Lock and Draw check for missing
  // ones. The palette survives resizes, keeping SetPalette's entries.
  ReleaseSurfaces();
  width_ = width;
  height_ = height;

  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (FAILED(dd_->CreateSurface(&desc, &primary_, nullptr))) return false;
  DDPIXELFORMAT format{};
  format.dwSize = sizeof format;
  if (FAILED(primary_->GetPixelFormat(&format))) return false;
  // Only an 8-bit desktop: anything else is drawn through GDI.
  if (!(format.dwFlags & DDPF_RGB) || format.dwRGBBitCount != 8) return false;
  // An 8-bit RGB surface may lack the indexed flag; then no palette is attached.
  palettised_ = (format.dwFlags & DDPF_PALETTEINDEXED8) != 0;

  // The clipper limits blits on the whole-screen primary to the window's visible part.
  if (FAILED(dd_->CreateClipper(0, &clipper_, nullptr)) || FAILED(clipper_->SetHWnd(0, window_)) ||
      FAILED(primary_->SetClipper(clipper_)))
    return false;
  if (palettised_) {
    if (!palette_ && FAILED(dd_->CreatePalette(DDPCAPS_8BIT, entries_, &palette_, nullptr))) return false;
    primary_->SetPalette(palette_);
  }

  desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.dwWidth = DWORD(width);
  desc.dwHeight = DWORD(height);
  desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
  desc.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  desc.ddpfPixelFormat.dwRGBBitCount = 8;
  if (FAILED(dd_->CreateSurface(&desc, &offscreen_, nullptr))) return false;
  if (palette_) offscreen_->SetPalette(palette_);
  // The new surface holds nothing drawn yet; Unlock clears this after a frame has been written.
  status_ |= kNeedsFullRedraw;
  return true;
}

bool WindowDraw::Cleanup() {
  Release(palette_);
  ReleaseSurfaces();
  Release(dd_);
  return true;
}

void WindowDraw::SetPalette(const machine::PaletteEntry* entries, int first, int count) {
  // Writes are clamped to index 255: first 250 with count 10 fills only 250 to 255. The palette
  // object itself is updated later, in Draw.
  for (int i = 0; i < count && first + i < 256; ++i)
    entries_[first + i] = {entries[i].red, entries[i].green, entries[i].blue, PC_RESERVED | PC_NOCOLLAPSE};
  palette_dirty_ = true;
}

void WindowDraw::QueryNewPalette() {
  if (!palettised_ || !palette_) return;
  if (primary_) primary_->SetPalette(palette_);
  if (offscreen_) offscreen_->SetPalette(palette_);
}

bool WindowDraw::Lock(uint8_t** pixels, int* pitch) {
  // Only one lock at a time; the pitch returned may be wider than the width.
  if (locked_ || !offscreen_) return false;
  RECT all{0, 0, width_, height_};
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  if (FAILED(offscreen_->Lock(&all, &desc, DDLOCK_WAIT, nullptr))) return false;
  *pixels = static_cast<uint8_t*>(desc.lpSurface);
  *pitch = int(desc.lPitch);
  locked_ = true;
  return true;
}

bool WindowDraw::Unlock() {
  if (locked_) {
    offscreen_->Unlock(nullptr);
    locked_ = false;
    status_ &= ~kNeedsFullRedraw;
  }
  return true;
}

bool WindowDraw::Draw(const FrameRect& rect, bool full) {
  if (!primary_ || !offscreen_) return false;
  // All 256 entries are pushed before the blit, so the frame shows with the colours set for it.
  if (palette_dirty_ && palette_) {
    palette_->SetEntries(0, 0, 256, entries_);
    palette_dirty_ = false;
  }
  FrameRect r = full ? FrameRect{0, 0, width_, height_} : rect;
  if (r.top >= r.bottom || r.left >= r.right) return true;
  POINT origin{0, 0};
  // The offscreen surface uses client coordinates and the primary screen ones: with the client
  // origin at (100, 50), a rect at left 10, top 20 lands at (110, 70).
  ClientToScreen(window_, &origin);
  RECT source{r.left, r.top, r.right, r.bottom};
  RECT target{origin.x + r.left, origin.y + r.top, origin.x + r.right, origin.y + r.bottom};
  HRESULT hr = primary_->Blt(&target, offscreen_, &source, DDBLT_WAIT, nullptr);
  // After a lost surface both are restored and a full redraw is requested; this frame still
  // reports failure.
  if (hr == DDERR_SURFACELOST) {
    primary_->Restore();
    offscreen_->Restore();
    status_ |= kNeedsFullRedraw;
  }
  return SUCCEEDED(hr);
}

}  // namespace frontend
