// The display's pure arithmetic: colour layouts and tables, the twelve frame
// blitters, sizes and rectangles, the display-size map and the frame buffer.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "console/core/host.h"
#include "console/core/types.h"

namespace shell {

using console::Pixel15;

// 16-bit layouts: 0 = 5:6:5 (green mask 0x7E0), 1 = 5:5:5 (0x3E0), 2 = the
// rest (red 11-15, green 6-10, blue 1-5).
int LayoutFor(int bitsPerPixel, uint32_t greenMask);
uint16_t Convert16(Pixel15 p, int layout);
// 0x00RRGGBB with each 5-bit component at the top of its byte.
uint32_t Convert32(Pixel15 p);

struct ColourTables {
  std::vector<uint16_t> t16 = std::vector<uint16_t>(65536);
  std::vector<uint32_t> t32 = std::vector<uint32_t>(65536);
  void Build(int layout);
};

// Blitters: frame pixels and pitch (bytes), surface memory and pitch (bytes),
// and the frame's width and height. Tall doubles every line, Double every pixel
// and line; Scaled maps the frame onto a surface of dstWidth x dstHeight.
void Blit16(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h, int layout);
void Blit24(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h, const uint32_t* t32);
void Blit32(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h, const uint32_t* t32);
void BlitTall16(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h, int layout);
void BlitTall24(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h, const uint32_t* t32);
void BlitTall32(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h, const uint32_t* t32);
void BlitDouble16(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h, int layout);
void BlitDouble24(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h, const uint32_t* t32);
void BlitDouble32(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h, const uint32_t* t32);
void BlitScaled16(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h,
                  int dstWidth, int dstHeight, const uint16_t* t16);
void BlitScaled24(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h,
                  int dstWidth, int dstHeight, const uint32_t* t32);
void BlitScaled32(const uint16_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h,
                  int dstWidth, int dstHeight, const uint32_t* t32);

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

// Full-screen picture size for display size (dw, dh) at `scale` on a W x H screen.
Size ScaledSize(int dw, int dh, int scale, int W, int H);
// (w, h) centred in W x H.
Rect CentredRect(int w, int h, int W, int H);
// Clips `dst` to the desktop; each cut edge moves the source edge by half the cut.
void ClipToDesktop(Rect& src, Rect& dst, int desktopW, int desktopH);
// A 640 x 480 destination becomes the 512 x 384 picture below the menu band.
Rect ApplyFullScreenBand(const Rect& dst);

// Frame size -> the size to show it at (512-wide frames are shown as 256-wide).
class DisplaySizeMap {
 public:
  void Set(int fw, int fh, int dw, int dh);
  bool Find(int fw, int fh, int& dw, int& dh) const;

 private:
  std::map<uint32_t, uint32_t> map_;
};

enum class BlitKind { kOneToOne, kTall, kDouble, kScaled };
struct BlitPlan {
  BlitKind kind;
  int presentW, presentH;
};
// Which blitter a frame takes, and the filled size it presents.
BlitPlan ChooseBlit(int frameW, int frameH, int surfaceW, int surfaceH, bool stretch);

// The frame buffer the core draws into: grows on demand, hands out pixels 480
// bytes into the block, and only every (skip + 1)-th call.
class FrameBuffer {
 public:
  void Lock(console::VideoRequest& request, int frameSkip);
  void Free() { block_.clear(); block_.shrink_to_fit(); }
  uint32_t calls() const { return calls_; }

 private:
  std::vector<uint8_t> block_;
  uint32_t calls_ = 0;
};

}  // namespace shell
