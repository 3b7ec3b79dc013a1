// DxHost construction and the display: DirectDraw surfaces for the window and
// the full screen, colour conversion, blitting and presenting.
#include "console/shell/dx_host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "console/shell/portable/title.h"

namespace shell {
namespace {

constexpr char kErrorCaption[] = "エラー";
constexpr char kRendererCaption[] = "レンダラーエラー";
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Client area of the windowed mode, in pixels.
constexpr int kClientW = 512, kClientH = 384;
constexpr int kBandFrames = 60;

// Set to kBandFrames when full screen is entered; Present counts it down, clearing the band each
// frame.
int g_bandCount = 0;  // frames during which the full screen's menu band is cleared

void ErrorBox(HWND window, const char* text, const char* caption) {
  MessageBoxA(window, text, caption, MB_OK | MB_ICONERROR);
}

RECT ToRect(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Four red copies offset by one pixel, then white on top, give outlined text.
void DrawOutlinedText(HDC dc, int x, int y, const char* text) {
  int n = int(strlen(text));
  SetTextColor(dc, RGB(255, 0, 0));
  TextOutA(dc, x - 1, y, text, n);
  TextOutA(dc, x + 1, y, text, n);
  TextOutA(dc, x, y - 1, text, n);
  TextOutA(dc, x, y + 1, text, n);
  SetTextColor(dc, RGB(255, 255, 255));
  TextOutA(dc, x, y, text, n);
}

}  // namespace

DxHost::DxHost(HWND window, HINSTANCE instance) : window_(window), instance_(instance) {
  // A width of -1 ends the mode list; this one marks it empty until enumeration adds modes.
  modes_[0].width = -1;
  // CoUninitialize in the destructor runs only when this succeeded.
  comReady_ = SUCCEEDED(CoInitialize(nullptr));
  InitDirectDraw();
  InitDirectSound();
  InitDirectInput();
  frameSkip_ = 0;
}

DxHost::~DxHost() {
  ReleaseDirectDraw();
  ReleaseDirectSound();
  ReleaseDirectInput();
  if (comReady_) CoUninitialize();
}

void DxHost::InitDirectDraw() {
  surface_ = displaySize_ = {256, kTitle.initialHeight};
  presented_ = {0, 0};
  GetWindowRect(window_, &windowRect_);
  message_[0] = 0;
  messageShown_ = overMenu_ = false;
  // On failure draw_ stays null, and CreateSurfaces and everything drawing through it return
  // early.
  if (FAILED(DirectDrawCreate(reinterpret_cast<GUID*>(DDCREATE_EMULATIONONLY), &draw_, nullptr))) {
    draw_ = nullptr;
    ErrorBox(window_,
             "DirectDrawCreateに失敗しました。DirectXが正しく動作しているか確認の上、再度起動してください。",
             kErrorCaption);
    return;
  }
  draw_->EnumDisplayModes(DDEDM_STANDARDVGAMODES, nullptr, this, EnumModeCallback);
}

HRESULT WINAPI DxHost::EnumModeCallback(LPDDSURFACEDESC desc, LPVOID context) {
  auto* self = static_cast<DxHost*>(context);
  // Appends each mode and writes a -1 width after it, keeping the list terminated; enumeration
  // stops at kMaxDisplayModes.
  if (self->modeCount_ >= kMaxDisplayModes) return DDENUMRET_CANCEL;
  self->modes_[self->modeCount_++] = {int(desc->dwWidth), int(desc->dwHeight),
                                      int(desc->ddpfPixelFormat.dwRGBBitCount)};
  self->modes_[self->modeCount_].width = -1;
  return DDENUMRET_OK;
}

void DxHost::ReleaseDirectDraw() {
  ReleaseSurfaces();
  if (draw_) {
    draw_->Release();
    draw_ = nullptr;
  }
  frame_.Free();
}

void DxHost::ReleaseSurfaces() {
  // In full screen drawing_ is the back buffer itself, so it is released only when it is a
  // separate surface.
  if (drawing_ && drawing_ != back_) drawing_->Release();
  drawing_ = nullptr;
  if (back_) back_->Release();
  back_ = nullptr;
  if (primary_) primary_->Release();
  primary_ = nullptr;
}

void DxHost::ApplyDisplay(DisplaySettings* settings) {
  // Surfaces are rebuilt from scratch for every display change.
  ReleaseSurfaces();
  display_ = settings;
  CreateSurfaces();
}

bool DxHost::CreateDrawingSurface(int width, int height) {
  if (drawing_ && drawing_ != back_) drawing_->Release();
  drawing_ = nullptr;
  DDSURFACEDESC sd{};
  sd.dwSize = sizeof sd;
  sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  // A plain off-screen surface in system memory; each frame is blitted from it to the primary
  // surface.
  sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  sd.dwWidth = DWORD(width);
  sd.dwHeight = DWORD(height);
  if (FAILED(draw_->CreateSurface(&sd, &drawing_, nullptr))) {
    drawing_ = nullptr;
    return false;
  }
  return true;
}

void DxHost::CreateSurfaces() {
  if (!draw_ || !display_) return;
  if (display_->windowed) {
    HWND desktop = GetDesktopWindow();
    InvalidateRect(desktop, nullptr, TRUE);
    UpdateWindow(desktop);
    LONG_PTR style = GetWindowLongPtrA(window_, GWL_STYLE);
    // Keeps only the visibility bit of the old style and adds the fixed window style, undoing the
    // full-screen style.
    SetWindowLongPtrA(window_, GWL_STYLE, (style & WS_VISIBLE) | kWindowStyle);
    draw_->RestoreDisplayMode();
    draw_->SetCooperativeLevel(window_, DDSCL_NORMAL);

    RECT r{0, 0, kClientW, kClientH};
    // TRUE accounts for the menu bar, so the client area comes out as 512 x 384.
    AdjustWindowRect(&r, kWindowStyle, TRUE);
    SetWindowPos(window_, HWND_NOTOPMOST, windowRect_.left, windowRect_.top, r.right - r.left,
                 r.bottom - r.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    GetWindowRect(window_, &windowRect_);
    OnWindowMoved();

    DDSURFACEDESC sd{};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS;
    sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(draw_->CreateSurface(&sd, &primary_, nullptr))) {
      primary_ = nullptr;
      ErrorBox(window_, "プライマリサーフェースが取得できません", kRendererCaption);
      return;
    }
    IDirectDrawClipper* clipper = nullptr;
    if (FAILED(draw_->CreateClipper(0, &clipper, nullptr))) {
      primary_->Release();
      primary_ = nullptr;
      ErrorBox(window_, "クリッパが作成できません", kRendererCaption);
      return;
    }
    // The clipper bound to the window limits primary-surface blits to its visible part.
    clipper->SetHWnd(0, window_);
    primary_->SetClipper(clipper);
    clipper->Release();

    bool made;
    if (display_->stretch) {
      RECT client;
      GetClientRect(window_, &client);
      surface_ = {client.right, client.bottom};
      // Rounded up past the next multiple of 16, even when already a multiple: a 512 x 384 client
      // gives 528 x 400.
      made = CreateDrawingSurface((surface_.w / 16 + 1) * 16, (surface_.h / 16 + 1) * 16);
    } else {
      made = CreateDrawingSurface(surface_.w, surface_.h);
    }
    if (!made) {
      // Without a drawing surface the primary is dropped too, so UnlockVideo and Present return
      // early.
      primary_->Release();
      primary_ = nullptr;
    }
  } else {
    const int W = display_->fullScreenWidth, H = display_->fullScreenHeight;
    GetWindowRect(window_, &windowRect_);
    draw_->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    // Full screen always runs in a 16-bit mode, with one back buffer in a flip chain that is
    // cleared and flipped once before use.
    draw_->SetDisplayMode(DWORD(W), DWORD(H), 16);
    LONG_PTR style = GetWindowLongPtrA(window_, GWL_STYLE);
    style &= ~LONG_PTR(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    SetWindowLongPtrA(window_, GWL_STYLE, style);

    DDSURFACEDESC sd{};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    sd.dwBackBufferCount = 1;
    if (FAILED(draw_->CreateSurface(&sd, &primary_, nullptr))) {
      primary_ = nullptr;
      ErrorBox(window_, "プライマリサーフェースの取得に失敗しました", kErrorCaption);
      return;
    }
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    if (FAILED(primary_->GetAttachedSurface(&caps, &back_))) {
      back_ = nullptr;
      primary_->Release();
      primary_ = nullptr;
      ErrorBox(window_, "バックサーフェースの取得に失敗しました", kErrorCaption);
      return;
    }
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    back_->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    primary_->Flip(nullptr, DDFLIP_WAIT);

    Size scaled = ScaledSize(displaySize_.w, displaySize_.h, display_->fullScreenScale, W, H);
    surface_ = display_->stretch ? scaled : displaySize_;
    dest_ = CentredRect(scaled.w, scaled.h, W, H);
    g_bandCount = kBandFrames;
    // Full-screen frames are written straight into the back buffer.
    drawing_ = back_;
  }

  DDSURFACEDESC mode{};
  mode.dwSize = sizeof mode;
  if (SUCCEEDED(draw_->GetDisplayMode(&mode))) depth_ = int(mode.ddpfPixelFormat.dwRGBBitCount);
  DDPIXELFORMAT format{};
  format.dwSize = sizeof format;
  uint32_t green = 0;
  if (primary_ && SUCCEEDED(primary_->GetPixelFormat(&format))) green = format.dwGBitMask;
  // A 16-bit mode whose green mask is 0x3E0 has five bits per channel and is recorded as depth 15;
  // layout and colour tables follow from depth and green mask.
  if (depth_ == 16 && green == 0x3E0) depth_ = 15;
  layout_ = LayoutFor(depth_, green);
  BuildColourTables();
}

void DxHost::BuildColourTables() { tables_.Build(layout_); }

void DxHost::FitFrame(int displayW, int displayH, int frameW, int frameH) {
  if (!display_) return;
  // In full screen only the centred target rectangle changes.
  if (!display_->windowed) {
    const int W = display_->fullScreenWidth, H = display_->fullScreenHeight;
    Size scaled = ScaledSize(displayW, displayH, display_->fullScreenScale, W, H);
    dest_ = CentredRect(scaled.w, scaled.h, W, H);
    return;
  }
  // The window stays as it is when its surface already holds the frame, or when windowScale is 2.
  if (surface_.w >= frameW && surface_.h >= frameH) return;
  if (display_->windowScale == 2) return;
  // Grows the window to the next scale: windowScale 1 and a 256 x 224 display give a 768 x 672
  // client.
  int scale = display_->windowScale + 1;
  RECT r{0, 0, scale * displayW, scale * displayH};
  AdjustWindowRect(&r, kWindowStyle, TRUE);
  SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  OnWindowMoved();
  if (display_->stretch)
    surface_ = {dest_.right - dest_.left, dest_.bottom - dest_.top};
  else
    surface_ = {frameW, frameH};
  if (draw_) CreateDrawingSurface(surface_.w, surface_.h);
}

void DxHost::OnWindowMoved() {
  if (!Windowed()) return;
  RECT client;
  GetClientRect(window_, &client);
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  // The primary surface covers the whole screen, so the target is the client area in screen
  // coordinates.
  dest_ = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  // With stretching at windowScale 2 the drawing size follows the client size.
  if (display_ && display_->stretch && display_->windowScale == 2)
    surface_ = {dest_.right - dest_.left, dest_.bottom - dest_.top};
}

void DxHost::LockVideo(console::VideoRequest& request) { frame_.Lock(request, frameSkip_); }

void DxHost::UnlockVideo(console::VideoRequest& request) {
  if (!request.pixels || !drawing_ || !primary_) return;
  // The core reports the picture's size; it never exceeds what was handed out.
  int fw = std::clamp(request.width, 0, request.pitch / 2);
  int fh = std::clamp(request.height, 0, 488);
  if (fw == 0 || fh == 0) return;

  int dw, dh;
  // A mapped frame size, e.g. 512 x 224 registered as 256 x 224, is displayed at its mapped size;
  // an unmapped change is followed only in a window.
  if (sizeMap_.Find(fw, fh, dw, dh)) {
    displaySize_ = {dw, dh};
    FitFrame(dw, dh, fw, fh);
  } else if (Windowed() && (fw != displaySize_.w || fh != displaySize_.h)) {
    displaySize_ = {fw, fh};
    FitFrame(fw, fh, fw, fh);
  }
  // The last croppedLines rows of the frame are neither copied nor presented.
  fh -= kTitle.croppedLines;
  if (fh <= 0 || !drawing_) return;

  const bool stretch = display_ && display_->stretch;
  // A frame larger than the window's surface (a 512-wide picture) gets a surface
  // of its size rather than being written past the old one.
  if (Windowed() && !stretch && (fw > surface_.w || fh > surface_.h)) {
    surface_ = {std::max(fw, surface_.w), std::max(fh, surface_.h)};
    if (!CreateDrawingSurface(surface_.w, surface_.h)) return;
  }

  DDSURFACEDESC sd{};
  sd.dwSize = sizeof sd;
  HRESULT hr = drawing_->Lock(nullptr, &sd, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  // A lost surface is restored and the primary cleared; this frame is dropped.
  if (hr == DDERR_SURFACELOST) {
    bool primaryBack = SUCCEEDED(primary_->Restore());
    if (drawing_ != back_) drawing_->Restore();
    if (primaryBack) {
      DDBLTFX fx{};
      fx.dwSize = sizeof fx;
      primary_->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    return;
  }
  if (FAILED(hr)) return;

  const int sw = int(sd.dwWidth), sh = int(sd.dwHeight);
  const int bits = int(sd.ddpfPixelFormat.dwRGBBitCount);
  uint8_t* dst = static_cast<uint8_t*>(sd.lpSurface);
  const int dp = int(sd.lPitch);
  const auto* src = static_cast<const uint16_t*>(request.pixels);
  const int sp = request.pitch;
  const uint32_t* t32 = tables_.t32.data();

  BlitPlan plan = ChooseBlit(fw, fh, surface_.w, surface_.h, stretch);
  // Never past the locked surface, whatever the sizes say.
  int bw = fw, bh = fh, tw = std::min(surface_.w, sw), th = std::min(surface_.h, sh);
  switch (plan.kind) {
    case BlitKind::kOneToOne: bw = std::min(fw, sw); bh = std::min(fh, sh); break;
    // The tall form writes two rows per source row, and the double form two columns as well, so
    // only half the surface's rows or columns are available.
    case BlitKind::kTall: bw = std::min(fw, sw); bh = std::min(fh, sh / 2); break;
    case BlitKind::kDouble: bw = std::min(fw, sw / 2); bh = std::min(fh, sh / 2); break;
    case BlitKind::kScaled: break;
  }
  // Present shows at most the planned area, clipped to the locked surface.
  int pw = std::min(plan.presentW, sw), ph = std::min(plan.presentH, sh);
  const bool b16 = bits == 16 || bits == 15;
  switch (plan.kind) {
    case BlitKind::kOneToOne:
      // 16-bit targets convert through the layout, 24- and 32-bit ones through the 32-bit table;
      // the scaled 16-bit form uses the 16-bit table.
      if (b16) Blit16(src, sp, dst, dp, bw, bh, layout_);
      else if (bits == 24) Blit24(src, sp, dst, dp, bw, bh, t32);
      else if (bits == 32) Blit32(src, sp, dst, dp, bw, bh, t32);
      break;
    case BlitKind::kTall:
      if (b16) BlitTall16(src, sp, dst, dp, bw, bh, layout_);
      else if (bits == 24) BlitTall24(src, sp, dst, dp, bw, bh, t32);
      else if (bits == 32) BlitTall32(src, sp, dst, dp, bw, bh, t32);
      break;
    case BlitKind::kDouble:
      if (b16) BlitDouble16(src, sp, dst, dp, bw, bh, layout_);
      else if (bits == 24) BlitDouble24(src, sp, dst, dp, bw, bh, t32);
      else if (bits == 32) BlitDouble32(src, sp, dst, dp, bw, bh, t32);
      break;
    case BlitKind::kScaled:
      if (b16) BlitScaled16(src, sp, dst, dp, fw, fh, tw, th, tables_.t16.data());
      else if (bits == 24) BlitScaled24(src, sp, dst, dp, fw, fh, tw, th, t32);
      else if (bits == 32) BlitScaled32(src, sp, dst, dp, fw, fh, tw, th, t32);
      break;
  }
  drawing_->Unlock(nullptr);
  Present(pw, ph);
}

void DxHost::Present(int w, int h) {
  if (!primary_ || !drawing_) return;
  ++fpsCount_;
  DWORD now = timeGetTime();
  // The shown rate is the count of presents over the last period of more than 1000 ms.
  if (now - fpsTime_ > 1000) {
    fpsShown_ = fpsCount_;
    fpsCount_ = 0;
    fpsTime_ = now;
  }
  if (showFps_ || messageShown_) {
    HDC dc;
    // The overlay is drawn with GDI on the drawing surface before the blit, so it is part of the
    // presented picture.
    if (SUCCEEDED(drawing_->GetDC(&dc))) {
      SetBkMode(dc, TRANSPARENT);
      if (showFps_) {
        char text[16];
        std::snprintf(text, sizeof text, "%4d  ", fpsShown_);
        DrawOutlinedText(dc, w - 35, 3, text);
      }
      if (messageShown_) {
        DrawOutlinedText(dc, 2, h - 35, message_);
        // A message is drawn once more on the frame where it passes 2000 ms, then hidden.
        if (now - messageTime_ > 2000) messageShown_ = false;
      }
      drawing_->ReleaseDC(dc);
    }
  }

  Rect src{0, 0, w, h}, dst = dest_;
  // Source and target are clipped together to the screen, keeping the two rectangles in step.
  ClipToDesktop(src, dst, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  dst = ApplyFullScreenBand(dst);
  if (g_bandCount > 0) {
    --g_bandCount;
    FillBand();
  }
  if (display_ && display_->waitVBlank) draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
  RECT s = ToRect(src), d = ToRect(dst);
  // Empty rectangles after clipping skip the blit.
  if (s.right > s.left && s.bottom > s.top && d.right > d.left && d.bottom > d.top)
    primary_->Blt(&d, drawing_, &s, DDBLT_WAIT, nullptr);
  // Repaint presents this area again without a new frame.
  presented_ = {w, h};
}

void DxHost::Repaint() {
  OnWindowMoved();
  if (presented_.w > 0 && presented_.h > 0) Present(presented_.w, presented_.h);
}

void DxHost::FillBand() {
  if (!primary_) return;
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // A colour fill with a zeroed DDBLTFX clears the 640 x 48 band at the top of the primary
  // surface.
  RECT band{0, 0, 640, 48};
  primary_->Blt(&band, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

void DxHost::ShowMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // A message longer than message_ is truncated.
  std::vsnprintf(message_, sizeof message_, format, args);
  va_end(args);
  messageShown_ = true;
  messageTime_ = timeGetTime();
}

void DxHost::SetMenuMode(bool on) {
  if (on) {
    // Entering the menu flips the GDI surface to the front for the menu bar, and stops and clears
    // sound; leaving clears the band and resumes looping playback.
    if (draw_) draw_->FlipToGDISurface();
    DrawMenuBar(window_);
    if (soundBuffer_) {
      soundBuffer_->Stop();
      ClearSoundBuffer();
    }
  } else {
    FillBand();
    if (soundBuffer_) soundBuffer_->Play(0, 0, DSBPLAY_LOOPING);
  }
}

void DxHost::OnMenuHitTest(bool overMenu) {
  // Acts only on a change: leaving the menu clears the band at once, entering it redraws the menu
  // bar.
  if (overMenu_ && !overMenu) {
    g_bandCount = 0;
    FillBand();
  } else if (!overMenu_ && overMenu) {
    DrawMenuBar(window_);
  }
  overMenu_ = overMenu;
}

void ApplyDisplaySettings(HostControl& host, DisplaySettings* settings) {
  host.ApplyDisplay(settings);
  // 512-wide frames of 224 and 240 lines are shown at half width, 256.
  host.SetDisplaySize(512, 224, 256, 224);
  host.SetDisplaySize(512, 240, 256, 240);
}

}  // namespace shell
