// Scanline composition: backdrop, sprites, backgrounds by BG mode, colour
// maths and brightness, straight into the frame buffer's row.
#include <algorithm>
#include <cstring>

#include "console/core/bus.h"
#include "console/core/registers.h"
#include "console/ppu/colour_math.h"
#include "console/ppu/ppu.h"
#include "console/ppu/renderers.h"

namespace console {
namespace {

// Sign-extends a 13-bit field: 0x0FFF stays 4095 and 0x1FFF becomes 0x1FFF - 0x2000 = -1.
inline int Sext13(int v) { return (v & 0x1FFF) - ((v & 0x1000) << 1); }

// 32-bit stores of two equal pixels.
inline void FillPixels(Pixel15* p, Pixel15 colour, int n) {
  // Multiplying by 0x10001 copies the pixel into both halves of the word, and memcpy stores it
  // without needing 4-byte alignment; with n = 5, two pairs are stored and p[4] alone.
  const uint32_t pair = uint32_t(colour) * 0x10001u;
  int x = 0;
  for (; x + 1 < n; x += 2) std::memcpy(p + x, &pair, 4);
  if (x < n) p[x] = colour;
}

// What a BG layer draws in one mode: depth, renderers, palette start.
struct BgSetup {
  int bitplanes = 0;  // 0: nothing drawn
  // DrawBg picks big when BGMODE sets the layer's tile-size bit, otherwise small.
  LayerRenderer small = nullptr, big = nullptr;
  // Added to the palette pointer, so in mode 0 BG2, BG3 and BG4 read entries 32, 64 and 96 onward.
  int paletteStart = 0;
  bool offsetPerTile = false;
  bool mainOnly = false;  // modes 5 and 6: doubled scroll, no sub screen
};

// Layer is 0-based; a layer with no entry for the mode gets zero bitplanes and DrawBg skips it.
// For BG1, the default case is mode 7, where both renderers draw mode 7.
BgSetup SetupFor(int layer, int mode) {
  switch (layer) {
    case 0:
      switch (mode) {
        case 0: return {2, DrawBgLine2bpp, DrawBgLine2bpp16};
        case 1: return {4, DrawBgLine4bpp, DrawBgLine4bpp16};
        case 2: return {4, DrawBgLine4bpp, DrawBgLine4bpp16, 0, true};
        case 3: return {8, DrawBgLine8bpp, DrawBgLine8bpp16};
        case 4: return {8, DrawBgLine8bpp, DrawBgLine8bpp16, 0, true};
        case 5: case 6: return {4, DrawBgLineHires4bpp, DrawBgLine4bpp16, 0, false, true};
        default: return {8, DrawMode7Line, DrawMode7Line};
      }
    case 1:
      switch (mode) {
        case 0: return {2, DrawBgLine2bpp, DrawBgLine2bpp16, 32};
        case 1: case 3: return {4, DrawBgLine4bpp, DrawBgLine4bpp16};
        case 2: return {4, DrawBgLine4bpp, DrawBgLine4bpp16, 0, true};
        case 4: return {2, DrawBgLine2bpp, DrawBgLine2bpp16, 0, true};
        case 5: return {2, DrawBgLineHires2bpp, DrawBgLine2bpp16, 0, false, true};
        default: return {};
      }
    case 2:
      if (mode == 0) return {2, DrawBgLine2bpp, DrawBgLine2bpp16, 64};
      if (mode == 1) return {2, DrawBgLine2bpp, DrawBgLine2bpp16};
      return {};
    default:
      if (mode == 0) return {2, DrawBgLine2bpp, DrawBgLine2bpp16, 96};
      return {};
  }
}

}  // namespace

void Ppu::SetFrameBuffer(VideoRequest* request) {
  // The host lends its buffer for one frame: the unit keeps where to draw,
  // never the request itself.
  frame_ = request ? static_cast<uint8_t*>(request->pixels) : nullptr;
  framePitch_ = request ? request->pitch : 0;
  if (!request) return;
  request->width = outputWidth_;
  // 224 or 240; latches from a damaged state file cannot report more rows than a picture has.
  const int64_t height =
      int64_t(Le32(latches_ + latch::kVblankStart)) - int64_t(Le32(latches_ + latch::kFirstVisible));
  // With a vblank start of 225 and a first visible line of 1, the frame reports 224 rows.
  request->height = int(std::clamp<int64_t>(height, 0, 240));
}

// Runs at the first visible line: the output turns 512 wide if any line since the last call was
// mode 5 or 6, and the record starts over.
void Ppu::ApplyHires() {
  SetHires(hiresSeen_ ? 1 : 0);
  hiresSeen_ = 0;
}

void Ppu::OnLastVisibleLine() {
  listsDirty_ = true;
  firstSprite_ = 0;
}

void Ppu::RefreshPalette() {
  const uint8_t* cgram = bus_.cgram.data();
  // CGRAM holds little-endian pairs; masking bit 15 keeps it clear, which the pairwise colour
  // maths requires.
  for (int i = 0; i < 256; ++i) palette_[i] = Pixel15((cgram[2 * i] | cgram[2 * i + 1] << 8) & 0x7FFF);
}

void Ppu::RenderLine(int L) {
  if (!frame_) return;
  const int64_t first = Le32(latches_ + latch::kFirstVisible);
  const int64_t vblank = Le32(latches_ + latch::kVblankStart);
  if (L == vblank - 1) OnLastVisibleLine();
  // The hires latch is set before the row checks, so it happens even when the row is not drawn.
  if (L == first) ApplyHires();
  hiresLine_ = (bgMode_ == 5 || bgMode_ == 6) ? 1 : 0;
  hiresSeen_ |= hiresLine_;
  int bgLine = L, objLine = L;
  const uint8_t setini = regs_[reg::kSetini];
  if (interlace_ && hiresLine_) {
    bgLine = 2 * L + (regs_[reg::kStat78] >> 7);
    objLine = (setini & 2) ? bgLine : L;
  }
  // Rows outside the picture the host asked for, or a pitch too small for the
  // line, are not drawn.
  const int64_t rowIndex = L - first;
  if (rowIndex < 0 || rowIndex >= 240 || framePitch_ < outputWidth_ * 2) return;
  row_ = reinterpret_cast<Pixel15*>(frame_ + ptrdiff_t(rowIndex) * framePitch_);

  // INIDISP bit 7 blanks the row before windows, palette or layers are touched.
  if (regs_[reg::kInidisp] & 0x80) {
    std::memset(row_, 0, size_t(outputWidth_) * 2);
    return;
  }
  RefreshWindows();
  RefreshPalette();
  const uint8_t cgadsub = regs_[reg::kCgadsub];
  // CGADSUB bit 5 becomes bit 0 of the backdrop's depth byte, the bit that BlendFixed tests.
  const uint8_t backdropCode = (cgadsub >> 5) & 1;
  const int mode = bgMode_;

  // A hires line covers 512 columns and draws only BG1 and BG2. The sub line is not filled, so
  // clipped columns end up black.
  if ((hiresSetting_ & 1) && hiresLine_) {
    window_->SetHiresOutput(true);
    std::memset(mainDepth_.data(), backdropCode, 512);
    FillPixels(row_, palette_[0], 512);
    subFresh_ = false;
    DrawSprites(objLine);
    DrawBg(1, bgLine, mode);
    DrawBg(2, bgLine, mode);
    ApplyColourMath(L, mode);
    return;
  }

  std::memset(mainDepth_.data(), backdropCode, 256);
  // The sub line is reset to the fixed colour at depth 0 only when one of CGADSUB bits 0-5 is set.
  subFresh_ = (cgadsub & 0x3F) != 0;
  if (subFresh_) {
    std::memset(subDepth_.data(), 0, 256);
    FillPixels(subLine_.data(), Pixel15(Le16(latches_ + latch::kFixedColour) & 0x7FFF), 256);
  }
  FillPixels(row_, palette_[0], 256);
  DrawSprites(objLine);
  // Sprites go first, but the depth bytes, not this order, decide which pixel stays.
  for (int n = 1; n <= 4; ++n) DrawBg(n, bgLine, mode);
  ApplyColourMath(L, mode);
  if (hiresSetting_ & 1)
    for (int x = 255; x >= 0; --x) row_[2 * x] = row_[2 * x + 1] = row_[x];
}

void Ppu::DrawBg(int n, int line, int mode) {
  const int i = n - 1;
  const BgSetup setup = SetupFor(i, mode);
  if (!setup.bitplanes) return;
  LayerLine& l = layers_[i];
  l.layer = i;
  l.mode = mode;
  l.line = line;
  l.palette = palette_.data();
  // Each BG takes 4 register bytes, horizontal offset then vertical.
  const int hofs = Le16(regs_ + reg::kBg1Hofs + 4 * i);
  l.vScroll = Le16(regs_ + reg::kBg1Hofs + 4 * i + 2) + 1;
  // BG1 and BG2 take BG3's offsets for offset-per-tile. The flag is cleared here and set again
  // only on the non-mode-7 path.
  if (i < 2) {
    l.offsetPerTile = 0;
    l.offsetScroll[0] = Le16(regs_ + reg::kBg1Hofs + 8);
    l.offsetScroll[1] = Le16(regs_ + reg::kBg1Hofs + 10);
  }
  // The mode 7 parameters are refreshed before the screen checks, so they advance even while BG1
  // is hidden.
  if (mode == 7) UpdateMode7Line(line);

  const uint8_t bit = uint8_t(1 << i);
  const uint8_t cgwsel = regs_[reg::kCgwsel];
  const bool mainPass = regs_[reg::kTm] & bit;
  // A sub pass needs the sub screen bit, CGWSEL bits 4-5 not both set, sub-screen maths (CGWSEL
  // bit 1), a layer enabled in CGADSUB and a layer that is not main-only.
  const bool subPass = (regs_[reg::kTs] & bit) && ((cgwsel >> 4) & 3) != 3 && (cgwsel & 2) &&
                       (regs_[reg::kCgadsub] & 0x3F) && !setup.mainOnly;
  if (!mainPass && !subPass) return;

  const LayerRenderer draw = (regs_[reg::kBgmode] & (0x10 << i)) ? setup.big : setup.small;
  if (mode != 7) {
    l.palette = palette_.data() + setup.paletteStart;
    l.offsetPerTile = setup.offsetPerTile;
    const TileCache& cache = setup.bitplanes == 2 ? cache2_ : setup.bitplanes == 4 ? cache4_ : cache8_;
    l.tilePixels = const_cast<uint8_t*>(cache.Pixels());
    l.tileStates = const_cast<uint8_t*>(cache.States());
    // A tile of b bitplanes takes 4b VRAM words: at 4 bitplanes, a character base of 4096 words is
    // tile 256.
    l.tileBase = l.charBase / (setup.bitplanes * 4);
  }
  l.width = LineWidth();
  if (mainPass) {
    l.spans = &window_->Main(i);
    l.destination = row_;
    l.depth = mainDepth_.data();
    // Main-only layers (modes 5 and 6) draw with a doubled horizontal scroll.
    l.hScroll = setup.mainOnly ? 2 * hofs : hofs;
    draw(l);
  }
  if (subPass) {
    l.spans = &window_->Sub(i);
    l.destination = subLine_.data();
    l.depth = subDepth_.data();
    l.hScroll = hofs;
    draw(l);
  }
}

void Ppu::UpdateMode7Line(int line) {
  LayerLine& bg1 = layers_[0];
  // CGWSEL bit 0 swaps BG1's palette for the direct colour table.
  if (regs_[reg::kCgwsel] & 1) bg1.palette = directColours_.data();
  if (bg1.mosaicOn && bg1.mosaicSize > 0 && line % bg1.mosaicSize != 0) return;
  auto s16 = [&](int offset) { return int(int16_t(Le16(regs_ + offset))); };
  mode7_.a = s16(reg::kM7a);
  mode7_.b = s16(reg::kM7a + 2);
  mode7_.c = s16(reg::kM7a + 4);
  mode7_.d = s16(reg::kM7a + 6);
  mode7_.centreX = Sext13(Le16(regs_ + reg::kM7a + 8));
  mode7_.centreY = Sext13(Le16(regs_ + reg::kM7a + 10));
  mode7_.hScroll = Sext13(Le16(regs_ + reg::kBg1Hofs));
  // One is added before sign extension, as the layer's vertical scroll does.
  mode7_.vScroll = Sext13(Le16(regs_ + reg::kBg1Hofs + 2) + 1);
  const uint8_t m7sel = regs_[reg::kM7sel];
  mode7_.vFlip = (m7sel >> 1) & 1;
  mode7_.hFlip = m7sel & 1;
  mode7_.screenOver = m7sel >> 6;
}

void Ppu::ApplyColourMath(int line, int mode) {
  const uint8_t cgadsub = regs_[reg::kCgadsub];
  // CGWSEL bit 1 clear blends with the fixed colour instead of the sub line.
  const bool fixedMaths = !(regs_[reg::kCgwsel] & 2);
  const SpanList& allow = window_->Sub(PpuWindow::kAllow);
  const Pixel15 fixed = Pixel15(Le16(latches_ + latch::kFixedColour) & 0x7FFF);
  if (cgadsub & 0x3F) {
    // With every CGADSUB layer bit clear nothing blends. In modes 5 and 6 the sub line is never
    // blended.
    if (fixedMaths)
      BlendFixed(row_, mainDepth_.data(), fixed, allow, subtract_, half_);
    else if (mode != 5 && mode != 6)
      BlendSub(row_, mainDepth_.data(), subLine_.data(), subDepth_.data(), allow, subtract_, half_);
  }
  ApplyBrightness();
  // Clipped columns take the sub line; when it was not filled on this line
  // they are black rather than whatever an earlier line left there.
  const SpanList& clip = window_->Main(PpuWindow::kClip);
  for (int i = 0; i < clip.count; ++i) {
    // Span ends are clamped to 0-511, and an empty span after clamping is skipped.
    const int s = std::max(clip.starts[i], 0), e = std::min(clip.ends[i], 511);
    if (s > e) continue;
    if (subFresh_)
      std::memcpy(row_ + s, subLine_.data() + s, size_t(e - s + 1) * 2);
    else
      std::memset(row_ + s, 0, size_t(e - s + 1) * 2);
  }
}

// On a 256-column line in 512 output, LineWidth is 256 because widening happens after this.
void Ppu::ApplyBrightness() { BrightnessRow(row_, LineWidth(), brightness_); }

}  // namespace console
