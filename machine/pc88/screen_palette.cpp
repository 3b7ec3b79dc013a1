// The screen device's palettes: the 144 machine entries from index 64 for
// the colour and monochrome layouts, and the start-up logo's fade.
#include <algorithm>

#include "machine/pc88/screen_device.h"

namespace machine {

namespace {

constexpr uint8_t kP30MonoText = 0x02;  // port 0x30 bit 1: text colours OR 7
constexpr uint8_t kP32Analogue = 0x20;
constexpr uint8_t kP53TextOff = 0x01;

// Colour index bit 0 blue, bit 1 red, bit 2 green.
constexpr PaletteEntry kDigital[8] = {
    {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0},
    {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
};
constexpr PaletteEntry kBlack = {0, 0, 0, 0};

PaletteEntry Average(const PaletteEntry& a, const PaletteEntry& b) {
  return {uint8_t((a.red + b.red) / 2), uint8_t((a.green + b.green) / 2), uint8_t((a.blue + b.blue) / 2), 0};
}

}  // namespace

void ScreenDevice::ComputePalette(PaletteEntry* e) const {
  // Graphics colours from the registers.
  PaletteEntry g[8];
  for (int i = 0; i < 8; ++i) {
    int r = levels_[palette_[i].red], gr = levels_[palette_[i].green], b = levels_[palette_[i].blue];
    if (mixing_) {
      r = (3 * r + 256 * ((i >> 1) & 1)) / 4;
      gr = (3 * gr + 256 * ((i >> 2) & 1)) / 4;
      b = (3 * b + 256 * (i & 1)) / 4;
    }
    if (highlight_) {
      bool dim = (i & ~highlight_ & 7) == 0;
      auto f = [dim](int c) { return dim ? c / 6 : (c >> 3) + 0xE0; };
      r = f(r), gr = f(gr), b = f(b);
    }
    g[i] = {uint8_t(std::min(r, 255)), uint8_t(std::min(gr, 255)), uint8_t(std::min(b, 255)), 0};
  }
  const PaletteEntry bg = {levels_[background_.red], levels_[background_.green], levels_[background_.blue], 0};
  const int t = (port30_ & kP30MonoText) ? 7 : 0;
  const bool graphics = graphics_shown_ || mixing_;
  const bool text = !(port53_ & kP53TextOff);

  if (colour_mode_) {
    for (int grp = 0; grp <= 8; ++grp) {
      PaletteEntry x = (graphics && grp < 8) ? g[grp] : kBlack;
      PaletteEntry* out = e + 16 * grp;
      for (int c = 0; c < 8; ++c) out[c] = x;
      for (int c = 0; c < 8; ++c) {
        if (!text)
          out[8 + c] = x;
        else if (mixing_)
          out[8 + c] = Average(kDigital[c], x);
        else
          out[8 + c] = c == 0 ? kBlack : kDigital[c | t];
      }
      if (grp == 8 && k15_ && text)
        for (int c = 0; c < 16; ++c) out[c] = kBlack;
    }
    return;
  }

  const PaletteEntry* p = (port32_ & kP32Analogue) ? g : kDigital;
  if (text) {
    // Group bits: 0 text pattern, 1 reverse, 2 graphics dot, 3 skipped line.
    for (int k = 0; k < 16; ++k) {
      int u = graphics ? k : k & ~4;
      bool f = (u & 1) || ((u & 4) && !(u & 8));
      for (int c = 0; c < 8; ++c) {
        PaletteEntry& out = e[8 * k + c];
        if (f == bool(u & 2))
          out = bg;
        else if ((u & 8) && k15_)
          out = kBlack;
        else
          out = p[c | t];
      }
    }
  } else {
    // Group bits: 0 graphics dot, 1 skipped line.
    for (int k = 0; k < 4; ++k) {
      int u = graphics ? k : k & ~1;
      for (int c = 0; c < 32; ++c) e[32 * k + c] = ((u & 1) && !(u & 2)) ? p[(c & 7) | t] : bg;
    }
  }
}

bool ScreenDevice::UpdatePalette(DrawTarget* draw) {
  if (logo_counter_ <= 255) {
    fade_ = 255 - logo_counter_;
    ++logo_counter_;
  }
  uint32_t key = (port30_ & 0x22u) | (graphics_shown_ ? 1u : 0u) | uint32_t(port53_ & kP53TextOff) << 6 |
                 (!colour_mode_ ? uint32_t((port53_ & 0x0E) | 0x40) << 1 : 0u) | (fade_ ? 0x800u : 0u);
  // The fade moves every frame.
  if (key != palette_key_ || layer_changed_ || fade_) palette_changed_ = true;
  palette_key_ = key;
  layer_changed_ = false;
  if (!palette_changed_ || !draw) return false;
  palette_changed_ = false;
  if (fade_) {
    FadeLogoPalette(draw);
    return true;
  }
  PaletteEntry entries[kPaletteCount];
  ComputePalette(entries);
  draw->SetPalette(kPaletteFirst, kPaletteCount, entries);
  return true;
}

void ScreenDevice::FadeLogoPalette(DrawTarget* draw) {
  // From white to the picture over the first half, then to black. Without a
  // logo the frame fades from white to black.
  PaletteEntry entries[kLogoCount];
  const int f = fade_;
  for (int i = 0; i < kLogoCount; ++i) {
    int rgb[3] = {0, 0, 0};
    if (logo_.Valid()) {
      const uint8_t* c = logo_.Colour(i);  // blue, green, red
      rgb[0] = c[2], rgb[1] = c[1], rgb[2] = c[0];
    }
    for (int& v : rgb) v = f >= 128 ? 255 - (255 - v) * (512 - 2 * f) / 256 : v * f / 127;
    entries[i] = {uint8_t(std::clamp(rgb[0], 0, 255)), uint8_t(std::clamp(rgb[1], 0, 255)),
                  uint8_t(std::clamp(rgb[2], 0, 255)), 0};
  }
  draw->SetPalette(kLogoFirst, kLogoCount, entries);
}

}  // namespace machine
