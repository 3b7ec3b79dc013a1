// The full-screen backend: DirectDraw owns the display at 640 x 480 with
// 8 bits per pixel. The picture is copied straight into the primary
// surface, centred; in GUI mode (menus, dialogs) it goes through the back
// buffer and a clipper so the system's windows stay visible. Below the
// picture, a strip shows the drive and lock lamps.
#include <objbase.h>

#include <algorithm>
#include <cstring>

#include "frontend/draw_backends.h"
#include "frontend/portable/title_rules.h"
#include "frontend/resource.h"

namespace frontend {
namespace {

template <class T>
void Release(T*& p) {
  // Nulling the pointer keeps a second Cleanup, such as from the destructor, from releasing twice.
  if (p) p->Release();
  p = nullptr;
}

constexpr DWORD kCooperation = DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE;
constexpr COLORREF kLabelColour = 0xF0FBFF;

}  // namespace

bool FullScreenDraw::Init(int width, int height, const DisplayDevice* device) {
  // Kept before SetMode, whose Resize reads them.
  width_ = width;
  height_ = height;
  if (FAILED(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_ALL, IID_IDirectDraw2,
                              reinterpret_cast<void**>(&dd_))))
    return false;
  GUID guid;
  GUID* wanted = nullptr;
  // A null GUID makes DirectDraw use the default display driver.
  if (device && !device->IsDefault()) {
    std::memcpy(&guid, device->id, sizeof guid);
    wanted = &guid;
  }
  // Exclusive full screen must be granted before the display mode can be set.
  if (FAILED(dd_->Initialize(wanted)) || FAILED(dd_->SetCooperativeLevel(window_, kCooperation))) return false;
  if (!SetMode() || !CreateSurfaces() || !CreatePalette()) return false;
  // A bitmap that fails to load stays null. DrawLamp then prints only the label.
  for (int i = 0; i < 6; ++i) pictures_[i] = LoadBitmapA(instance_, MAKEINTRESOURCEA(IDB_STRIP_LOCK + i));
  // SetGuiMode returns early when nothing changes, so gui_ is set true first. That forces the path
  // that detaches the clipper and paints the border.
  gui_ = true;
  SetGuiMode(false);
  // The window clips the cursor for full screen. Cleanup sends the negated value to undo it.
  SendMessageA(window_, UM_CLIPCURSOR, WPARAM(kClipFullScreen), 0);
  cursor_clipped_ = true;
  status_ |= kNeedsFullRedraw;
  return true;
}

bool FullScreenDraw::SetMode() {
  if (FAILED(dd_->SetDisplayMode(kScreenWidth, kScreenHeight, 8, 0, 0))) return false;
  // Re-running Resize recomputes offset_y_ and clears the frame for the new mode.
  return Resize(width_, height_);
}

bool FullScreenDraw::Resize(int width, int height) {
  // The frame must fit the screen: a taller or wider one is cut, never
  // written past the buffer.
  width_ = std::clamp(width, 0, kScreenWidth);
  height_ = std::clamp(height, 0, kScreenHeight);
  // Only rows are shifted. Columns are copied to the same x.
  offset_y_ = (kScreenHeight - height_) / 2;
  frame_.assign(size_t(width_) * height_, 0);
  // The cleared frame and the moved picture need a whole new screen.
  status_ |= kNeedsFullRedraw;
  return true;
}

bool FullScreenDraw::CreateSurfaces() {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  // A flipping primary with one back buffer. The back buffer is a staging area for GUI mode and
  // for the lamp strip.
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  desc.dwBackBufferCount = 1;
  if (FAILED(dd_->CreateSurface(&desc, &primary_, nullptr))) return false;
  DDSCAPS caps{DDSCAPS_BACKBUFFER};
  if (FAILED(primary_->GetAttachedSurface(&caps, &back_))) return false;
  // The clipper is made here but attached to the primary only in GUI mode.
  return SUCCEEDED(dd_->CreateClipper(0, &clipper_, nullptr)) && SUCCEEDED(clipper_->SetHWnd(0, window_));
}

bool FullScreenDraw::CreatePalette() {
  HDC screen = GetDC(nullptr);
  // Starting from the current system palette means frames drawn before the first SetPalette still
  // show defined colours.
  GetSystemPaletteEntries(screen, 0, 256, entries_);
  ReleaseDC(nullptr, screen);
  if (FAILED(dd_->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries_, &palette_, nullptr))) return false;
  return SUCCEEDED(primary_->SetPalette(palette_));
}

bool FullScreenDraw::Cleanup() {
  // Dropping exclusive mode comes first, while dd_ is still alive, so the desktop gets its mode
  // back.
  if (dd_) dd_->SetCooperativeLevel(window_, DDSCL_NORMAL);
  for (HBITMAP& picture : pictures_) {
    if (picture) DeleteObject(picture);
    picture = nullptr;
  }
  // Children are released before dd_, the object that made them.
  Release(palette_);
  Release(clipper_);
  Release(back_);
  Release(primary_);
  Release(dd_);
  if (cursor_clipped_) SendMessageA(window_, UM_CLIPCURSOR, WPARAM(-kClipFullScreen), 0);
  cursor_clipped_ = false;
  frame_.clear();
  return true;
}

void FullScreenDraw::SetPalette(const machine::PaletteEntry* entries, int first, int count) {
  for (int i = 0; i < count && first + i < 256; ++i)
    entries_[first + i] = {entries[i].red, entries[i].green, entries[i].blue, PC_RESERVED | PC_NOCOLLAPSE};
  palette_dirty_ = true;
}

bool FullScreenDraw::Lock(uint8_t** pixels, int* pitch) {
  // After Cleanup, or before Init, there is no buffer, so locking fails.
  if (frame_.empty()) return false;
  *pixels = frame_.data();
  *pitch = width_;
  return true;
}

bool FullScreenDraw::Unlock() {
  status_ &= ~kNeedsFullRedraw;
  return true;
}

HRESULT FullScreenDraw::CopyFrame(IDirectDrawSurface* target, const FrameRect& r) {
  // `r` is in frame coordinates. For example, {0,0,640,400} with offset 40 locks surface rows 40
  // to 439.
  if (r.top >= r.bottom || r.left >= r.right) return DD_OK;
  RECT shifted{r.left, r.top + offset_y_, r.right, r.bottom + offset_y_};
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  // Locking only the shifted rectangle makes lpSurface point at its top-left corner. Each row then
  // advances by the surface's lPitch, not by width_.
  HRESULT hr = target->Lock(&shifted, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  if (FAILED(hr)) return hr;
  auto* out = static_cast<uint8_t*>(desc.lpSurface);
  size_t bytes = size_t(r.right - r.left);
  for (int y = r.top; y < r.bottom; ++y, out += desc.lPitch)
    std::memcpy(out, &frame_[size_t(y) * width_ + r.left], bytes);
  target->Unlock(desc.lpSurface);
  return DD_OK;
}

bool FullScreenDraw::Draw(const FrameRect& rect, bool full) {
  if (!primary_) return false;
  // The request is clamped to the frame, so a rectangle larger than the buffer cannot read past
  // it.
  FrameRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
              std::min(rect.bottom, height_)};
  if (full) {
    r = {0, 0, width_, height_};
    // A full redraw also repaints the band above the picture and the lamp strip.
    RedrawBorder();
  }
  // On a lost primary the copy is skipped. The palette is still applied, and the SURFACELOST
  // result leads to the restore below.
  HRESULT hr = primary_->IsLost();
  if (hr == DD_OK) {
    if (!gui_) {
      hr = CopyFrame(primary_, r);
    } else {
      hr = CopyFrame(back_, r);
      if (hr == DD_OK && r.top < r.bottom && r.left < r.right) {
        RECT shifted{r.left, r.top + offset_y_, r.right, r.bottom + offset_y_};
        // Blitting through the clipped primary keeps menus and dialogs on top of the picture.
        hr = primary_->Blt(&shifted, back_, &shifted, DDBLT_WAIT, nullptr);
      }
    }
  }
  if (palette_dirty_) {
    palette_dirty_ = false;
    HRESULT p = palette_->SetEntries(0, 0, 256, entries_);
    // Only a lost surface from the palette call overrides the result; other palette errors are
    // ignored.
    if (p == DDERR_SURFACELOST) hr = p;
  }
  if (hr == DDERR_SURFACELOST) RestoreSurfaces();
  return SUCCEEDED(hr);
}

bool FullScreenDraw::RestoreSurfaces() {
  // Restore brings back the surface memory but not its pixels. A full redraw is therefore
  // requested and the border repainted.
  if (FAILED(primary_->Restore())) return false;
  status_ |= kNeedsFullRedraw;
  RedrawBorder();
  return true;
}

void FullScreenDraw::RedrawBorder() {
  // A picture of 480 lines leaves no band and no strip.
  if (height_ >= kScreenHeight) return;
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0;
  RECT band{0, 0, width_, offset_y_};
  // Fills only the top band, rows 0 to offset_y_ - 1. DrawLamps repaints the strip below the
  // picture.
  primary_->Blt(&band, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  if (lamps_) {
    // Resetting every lamp word and marking the strip dirty makes the next refresh repaint each
    // lamp.
    for (int i = 0; i < StatusBar::kLamps; ++i) lamps_->SetLampWord(i, 0);
  }
  strip_.MarkDirty();
  DrawLamps(strip_.visible());
}

void FullScreenDraw::SetGuiMode(bool on) {
  if (on == gui_ || !primary_) return;
  gui_ = on;
  if (on) {
    // Menus and dialogs are drawn by GDI on the visible surface.
    dd_->FlipToGDISurface();
    primary_->SetClipper(clipper_);
  } else {
    primary_->SetClipper(nullptr);
    // Back in direct mode the border is repainted, since GDI may have drawn over it.
    RedrawBorder();
  }
  status_ |= kNeedsFullRedraw;
}

// Called when the primary or back buffer is lost while lamps are drawn. After restoring, the strip
// and lamp words are reset so everything is repainted next time.
void FullScreenDraw::LampSurfaceLost() {
  primary_->Restore();
  strip_.MarkDirty();
  if (lamps_) {
    for (int i = 0; i < StatusBar::kLamps; ++i) lamps_->SetLampWord(i, 0);
  }
}

bool FullScreenDraw::DrawLamps(bool screen_visible) {
  if (!primary_ || !lamps_ || height_ >= kScreenHeight) return false;
  // The strip covers the bottom offset_y_ lines, e.g. 440 to 479 for a 400-line picture.
  RECT strip{0, kScreenHeight - offset_y_, width_, kScreenHeight};
  // Refresh decides from the lamp states what to do, calling DrawLamp for each lamp it paints.
  // kBlit copies the painted strip from the back buffer to the screen; kClear blanks it.
  switch (strip_.Refresh(*lamps_, screen_visible, *this)) {
    case LampStrip::kBlit:
      if (primary_->Blt(&strip, back_, &strip, DDBLT_WAIT, nullptr) == DDERR_SURFACELOST) LampSurfaceLost();
      return true;
    case LampStrip::kClear: {
      DDBLTFX fx{};
      fx.dwSize = sizeof fx;
      primary_->Blt(&strip, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
      return true;
    }
    default:
      return false;
  }
}

// Paints one lamp into the back buffer through GDI; the primary is updated later by DrawLamps'
// blit.
bool FullScreenDraw::DrawLamp(int lamp, int x, int y, bool on, StatusBar::LampPicture picture, bool clear_strip) {
  HDC dc;
  if (back_->GetDC(&dc) != DD_OK) {
    LampSurfaceLost();
    return false;
  }
  SetBkColor(dc, 0);
  SetTextColor(dc, kLabelColour);
  if (clear_strip) {
    // With clear_strip the whole strip is blanked first, before this lamp is drawn.
    RECT strip{0, kScreenHeight - offset_y_, width_, kScreenHeight};
    FillRect(dc, &strip, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  int label_x = x;
  if (HBITMAP bitmap = pictures_[2 * picture + (on ? 0 : 1)]) {
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    // The label starts 2 pixels right of the picture, or at x when there is none.
    label_x += info.bmWidth + 2;
  }
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const char* label = StatusBar::kLampLabels[lamp];
  TextOutA(dc, label_x, y, label, int(std::strlen(label)));
  SelectObject(dc, old_font);
  // A failed GetDC or ReleaseDC is handled as a lost surface: the strip is reset and the lamp
  // counts as not drawn.
  if (back_->ReleaseDC(dc) != DD_OK) {
    LampSurfaceLost();
    return false;
  }
  return true;
}

}  // namespace frontend
