/*
 * Turns the core's 15-bit frames into host surface pixels and works out where the picture goes on
 * screen. ChooseBlit picks one-to-one, tall, double or scaled copying for a frame. The 16-bit row
 * blitters convert pixels with Move16 directly. The 24- and 32-bit blitters and BlitScaled16 look
 * colours up in ColourTables, which Build must have filled for the surface's layout. ScaledSize,
 * CentredRect, ClipToDesktop and ApplyFullScreenBand place the picture, DisplaySizeMap keeps
 * per-frame display sizes, and FrameBuffer lends the core memory to draw into while skipping
 * frames on request.
 */
#include "console/shell/portable/video.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace shell {
namespace {

const uint16_t* Row(const uint16_t* src, int pitch, int y) {
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(src) + std::ptrdiff_t(y) * pitch);
}

// Bit moves of one layout, applied to a whole row.
template <int Layout>
inline uint16_t Move16(uint32_t p) {
  // Source red is in bits 0-4, green in 5-9 and blue in 10-14, and bit 15 is masked off. Layout 0
  // shifts green up one bit into the top five of the six 5:6:5 green bits.
  uint32_t r = p & 0x1F, g = p & 0x3E0, b = p & 0x7C00;
  if constexpr (Layout == 0) return uint16_t(r << 11 | g << 1 | b >> 10);
  else if constexpr (Layout == 1) return uint16_t(r << 10 | g | b >> 10);
  else return uint16_t(r << 11 | g << 1 | b >> 9);
}

template <int Layout>
void Row16(const uint16_t* s, uint16_t* d, int w, int repeat) {
  for (int x = 0; x < w; ++x) {
    uint16_t c = Move16<Layout>(s[x]);
    for (int k = 0; k < repeat; ++k) d[x * repeat + k] = c;
  }
}

void Row16(int layout, const uint16_t* s, uint8_t* d, int w, int repeat) {
  uint16_t* out = reinterpret_cast<uint16_t*>(d);
  switch (layout) {
    case 0: Row16<0>(s, out, w, repeat); break;
    case 1: Row16<1>(s, out, w, repeat); break;
    default: Row16<2>(s, out, w, repeat); break;
  }
}

// The low byte is written first, so with 0x00RRGGBB from the table the memory order is blue,
// green, red.
void Row24(const uint32_t* t, const uint16_t* s, uint8_t* d, int w, int repeat) {
  for (int x = 0; x < w; ++x) {
    uint32_t c = t[s[x]];
    for (int k = 0; k < repeat; ++k, d += 3) {
      d[0] = uint8_t(c);
      d[1] = uint8_t(c >> 8);
      d[2] = uint8_t(c >> 16);
    }
  }
}

void Row32(const uint32_t* t, const uint16_t* s, uint8_t* d, int w, int repeat) {
  uint32_t* out = reinterpret_cast<uint32_t*>(d);
  for (int x = 0; x < w; ++x) {
    uint32_t c = t[s[x]];
    for (int k = 0; k < repeat; ++k) out[x * repeat + k] = c;
  }
}

// Runs `row(source row, destination row, repeat)` for every line, `lines`
// destination lines per source line; later copies of a line are memcpy'd.
template <typename RowFn>
void Lines(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int h, int lines,
           int rowBytes, RowFn row) {
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst + std::ptrdiff_t(y) * lines * dstPitch;
    row(Row(src, srcPitch, y), d);
    for (int k = 1; k < lines; ++k) std::memcpy(d + std::ptrdiff_t(k) * dstPitch, d, rowBytes);
  }
}

// Source index of each destination step by the error term: start at -dst,
// add src per step, advance while it is not negative.
std::vector<int> ScaleSteps(int src, int dst) {
  // Trace for 3 source pixels onto 5 steps: err starts at -5 and gains 3 per step, giving 0, 0, 1,
  // 1, 2. For 4 onto 2 the inner loop advances twice per step, giving 0, 2. A zero or negative dst
  // gives an empty vector.
  std::vector<int> index(std::max(dst, 0));
  int s = 0, err = -dst;
  for (int i = 0; i < dst; ++i) {
    index[i] = s;
    err += src;
    while (err >= 0) {
      ++s;
      err -= dst;
    }
  }
  return index;
}

template <typename Pixel, typename Convert>
void Scaled(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h, int dw,
            int dh, int bytes, Convert convert) {
  std::vector<int> xs = ScaleSteps(w, dw), ys = ScaleSteps(h, dh);
  for (int y = 0; y < dh; ++y) {
    const uint16_t* s = Row(src, srcPitch, ys[y]);
    uint8_t* d = dst + std::ptrdiff_t(y) * dstPitch;
    for (int x = 0; x < dw; ++x) convert(s[xs[x]], d + x * bytes);
  }
}

}  // namespace

int LayoutFor(int bitsPerPixel, uint32_t greenMask) {
  if (bitsPerPixel != 15 && bitsPerPixel != 16) return 2;
  if (greenMask == 0x7E0) return 0;
  if (greenMask == 0x3E0) return 1;
  return 2;
}

uint16_t Convert16(Pixel15 p, int layout) {
  switch (layout) {
    case 0: return Move16<0>(p);
    case 1: return Move16<1>(p);
    default: return Move16<2>(p);
  }
}

// Each 5-bit component lands at the top of its byte: red 0x1F gives 0xF80000 and blue 0x1F gives
// 0xF8.
uint32_t Convert32(Pixel15 p) {
  uint32_t r = p & 0x1F, g = (p >> 5) & 0x1F, b = (p >> 10) & 0x1F;
  return r << 19 | g << 11 | b << 3;
}

// All 65536 entries are filled, including those with bit 15 set, so any 16-bit source word indexes
// a filled entry. t16 depends on the layout and must be rebuilt when it changes.
void ColourTables::Build(int layout) {
  for (uint32_t p = 0; p < 65536; ++p) {
    t16[p] = Convert16(Pixel15(p), layout);
    t32[p] = Convert32(Pixel15(p));
  }
}

#define ROW16(rep) [&](const uint16_t* s, uint8_t* d) { Row16(layout, s, d, w, rep); }
#define ROW24(rep) [&](const uint16_t* s, uint8_t* d) { Row24(t32, s, d, w, rep); }
#define ROW32(rep) [&](const uint16_t* s, uint8_t* d) { Row32(t32, s, d, w, rep); }

void Blit16(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, int layout) {
  Lines(src, sp, dst, dp, h, 1, w * 2, ROW16(1));
}
void Blit24(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, const uint32_t* t32) {
  Lines(src, sp, dst, dp, h, 1, w * 3, ROW24(1));
}
void Blit32(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, const uint32_t* t32) {
  Lines(src, sp, dst, dp, h, 1, w * 4, ROW32(1));
}
void BlitTall16(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, int layout) {
  Lines(src, sp, dst, dp, h, 2, w * 2, ROW16(1));
}
void BlitTall24(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, const uint32_t* t32) {
  Lines(src, sp, dst, dp, h, 2, w * 3, ROW24(1));
}
void BlitTall32(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, const uint32_t* t32) {
  Lines(src, sp, dst, dp, h, 2, w * 4, ROW32(1));
}
void BlitDouble16(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, int layout) {
  Lines(src, sp, dst, dp, h, 2, w * 4, ROW16(2));
}
void BlitDouble24(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, const uint32_t* t32) {
  Lines(src, sp, dst, dp, h, 2, w * 6, ROW24(2));
}
void BlitDouble32(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, const uint32_t* t32) {
  Lines(src, sp, dst, dp, h, 2, w * 8, ROW32(2));
}

#undef ROW16
#undef ROW24
#undef ROW32

void BlitScaled16(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, int dw, int dh,
                  const uint16_t* t16) {
  Scaled<uint16_t>(src, sp, dst, dp, w, h, dw, dh, 2, [&](uint16_t p, uint8_t* d) {
    uint16_t c = t16[p];
    std::memcpy(d, &c, 2);
  });
}
void BlitScaled24(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, int dw, int dh,
                  const uint32_t* t32) {
  Scaled<uint8_t>(src, sp, dst, dp, w, h, dw, dh, 3, [&](uint16_t p, uint8_t* d) {
    uint32_t c = t32[p];
    d[0] = uint8_t(c);
    d[1] = uint8_t(c >> 8);
    d[2] = uint8_t(c >> 16);
  });
}
void BlitScaled32(const uint16_t* src, int sp, uint8_t* dst, int dp, int w, int h, int dw, int dh,
                  const uint32_t* t32) {
  Scaled<uint32_t>(src, sp, dst, dp, w, h, dw, dh, 4, [&](uint16_t p, uint8_t* d) {
    uint32_t c = t32[p];
    std::memcpy(d, &c, 4);
  });
}

// Scale 3 fills the screen. Scale 2 takes the largest whole multiple that fits: 256x224 on 640x480
// gives g = min(2, 2) and so 512x448. Any other scale s gives s + 1 times the display size. A
// non-positive size at scale 2 returns 0x0 instead of dividing by zero.
Size ScaledSize(int dw, int dh, int scale, int W, int H) {
  if (scale == 3) return {W, H};
  if (scale == 2) {
    if (dw <= 0 || dh <= 0) return {0, 0};
    int g = std::min(W / dw, H / dh);
    return {dw * g, dh * g};
  }
  return {(scale + 1) * dw, (scale + 1) * dh};
}

Rect CentredRect(int w, int h, int W, int H) {
  // The halves are integer: 512x448 in 640x480 gives left 64 and top 16. A picture wider than the
  // screen gets a negative left, which ClipToDesktop cuts.
  int left = (W - w) / 2, top = (H - h) / 2;
  return {left, top, left + w, top + h};
}

void ClipToDesktop(Rect& src, Rect& dst, int desktopW, int desktopH) {
  // A dst.left of -10 moves src.left by 5; an odd cut of 3 moves it by 1, since the division
  // truncates.
  if (dst.left < 0) {
    src.left += -dst.left / 2;
    dst.left = 0;
  }
  if (dst.top < 0) {
    src.top += -dst.top / 2;
    dst.top = 0;
  }
  if (dst.right > desktopW) {
    src.right -= (dst.right - desktopW) / 2;
    dst.right = desktopW;
  }
  if (dst.bottom > desktopH) {
    src.bottom -= (dst.bottom - desktopH) / 2;
    dst.bottom = desktopH;
  }
}

Rect ApplyFullScreenBand(const Rect& dst) {
  if (dst == Rect{0, 0, 640, 480}) return {64, 48, 576, 432};
  return dst;
}

void DisplaySizeMap::Set(int fw, int fh, int dw, int dh) {
  // Width takes the low half of the key and height the high half. Only the low 16 bits of each are
  // kept, so larger sizes alias. A zero dw or dh erases the entry instead of storing it.
  uint32_t key = uint32_t(fw & 0xFFFF) | uint32_t(fh & 0xFFFF) << 16;
  if (dw && dh)
    map_[key] = uint32_t(dw & 0xFFFF) | uint32_t(dh & 0xFFFF) << 16;
  else
    map_.erase(key);
}

bool DisplaySizeMap::Find(int fw, int fh, int& dw, int& dh) const {
  auto it = map_.find(uint32_t(fw & 0xFFFF) | uint32_t(fh & 0xFFFF) << 16);
  if (it == map_.end()) return false;
  dw = int(it->second & 0xFFFF);
  dh = int(it->second >> 16);
  return true;
}

BlitPlan ChooseBlit(int fw, int fh, int sw, int sh, bool stretch) {
  // Without stretch the frame is copied at its own size, whatever the surface. Otherwise only
  // exact fits take the fast blitters: 256x224 on 512x448 is kDouble, on 256x448 kTall. Anything
  // else is scaled to the whole surface.
  if (!stretch) return {BlitKind::kOneToOne, fw, fh};
  if (fw == sw && fh == sh) return {BlitKind::kOneToOne, fw, fh};
  if (fw == sw && 2 * fh == sh) return {BlitKind::kTall, fw, 2 * fh};
  if (2 * fw == sw && 2 * fh == sh) return {BlitKind::kDouble, 2 * fw, 2 * fh};
  return {BlitKind::kScaled, sw, sh};
}

void FrameBuffer::Lock(console::VideoRequest& request, int frameSkip) {
  // A negative skip counts as 0. The count is tested before the increment, so the first call
  // draws; with skip 2, calls 0, 3 and 6 draw. Calls refused for depth or size still take their
  // turn in the count.
  uint32_t every = uint32_t(frameSkip < 0 ? 0 : frameSkip) + 1;
  bool draw = request.bitsPerPixel == 16 && request.width > 0 && request.height > 0 &&
              calls_ % every == 0;
  ++calls_;
  if (!draw) {
    request.pixels = nullptr;
    request.pitch = 0;
    return;
  }
  // Rows are packed at width*2 bytes, starting 480 bytes into the block; 256x224 needs 114688 +
  // 480 = 115168 bytes. The block only grows, and a resize can move it, so pixel pointers from an
  // earlier call must not be kept.
  size_t need = size_t(request.width) * size_t(request.height) * 2 + 480;
  if (need > block_.size()) block_.resize(need);
  request.pixels = block_.data() + 480;
  request.pitch = request.width * 2;
}

}  // namespace shell
