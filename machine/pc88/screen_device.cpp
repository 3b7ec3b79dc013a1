// Screen device: display ports, the graphics layer drawn from GVRAM in its
// three modes, the start-up logo and the state record. The palette logic is
// in screen_palette.cpp.
#include "machine/pc88/screen_device.h"

#include <algorithm>
#include <cstring>

#include "machine/pc88/crt_controller.h"
#include "machine/pc88/main_memory.h"
#include "machine/pc88/signal_ports.h"
#include "machine/stream/file_stream.h"

namespace machine {

namespace {

// These indexes must follow the order of the handler array in GetDesc, since the connectors name
// handlers by index.
enum : uint8_t { kOutReset, kOut30, kOut31, kOut32, kOut52, kOut53, kOutPalette };

// Port 0x31.
constexpr uint8_t kP31Mono400Off = 0x01;  // with bit 4 clear: 200-line monochrome
constexpr uint8_t kP31Graphics = 0x08;
constexpr uint8_t kP31Colour = 0x10;
// Out31 acts only on changes of these three bits.
constexpr uint8_t kP31Watched = kP31Mono400Off | kP31Graphics | kP31Colour;
// Port 0x32.
constexpr uint8_t kP32Analogue = 0x20;
// Port 0x53.
constexpr uint8_t kP53TextOff = 0x01;

// Maps a 3-bit level to an 8-bit intensity, 0 to 0x00 and 7 to 0xFF; the second table turns every
// level above 0 into full intensity.
constexpr uint8_t kLevelsNormal[8] = {0x00, 0x24, 0x49, 0x6D, 0x92, 0xB6, 0xDB, 0xFF};
constexpr uint8_t kLevelsFull[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

constexpr int kLines200 = 200;
constexpr int kBlocksPerLine = 5;                 // 16-byte blocks of an 80-byte line
// 200 lines × 5 blocks gives 1000 change flags; MainMemory marks one flag per 16 words, and a line
// of 80 words spans 5 of them.
constexpr int kBlocks = kLines200 * kBlocksPerLine;
// 16 words × 8 pixels = 128 frame pixels per block.
constexpr int kBlockPixels = 128;
constexpr uint32_t kLogoLimit = 4u << 20;         // no sane logo is larger

constexpr uint64_t kBytes = 0x0101010101010101ull;

// GVRAM byte -> eight frame-pixel bytes, leftmost pixel first in memory.
struct PixelTables {
  uint64_t plane0[256], plane1[256], plane2[256], dot[256];
  PixelTables() {
    for (int b = 0; b < 256; ++b) {
      uint8_t p0[8], p1[8], p2[8], d[8];
      for (int x = 0; x < 8; ++x) {
        bool on = b & (0x80 >> x);
        p0[x] = on ? 0x10 : 0;
        p1[x] = on ? 0x20 : 0;
        p2[x] = on ? 0x80 : 0x40;
        d[x] = on ? 0x20 : 0;
      }
      std::memcpy(&plane0[b], p0, 8);
      std::memcpy(&plane1[b], p1, 8);
      std::memcpy(&plane2[b], p2, 8);
      std::memcpy(&dot[b], d, 8);
    }
  }
};

const PixelTables& Tables() {
  // A function-local static builds the tables once; the constructor calls this early so the first
  // Render does not.
  static const PixelTables tables;
  return tables;
}

// memcpy does the unaligned 8-byte access; bits in keep survive and the rest come from bits.
inline void Put8(uint8_t* p, uint64_t keep, uint64_t bits) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  v = (v & keep) | bits;
  std::memcpy(p, &v, 8);
}

}  // namespace

const Connector ScreenDevice::kConnectors[] = {
    {kPortReset, kConnectOut, kOutReset},
    {0x30, kConnectOut, kOut30},
    {0x31, kConnectOut, kOut31},
    {0x32, kConnectOut, kOut32},
    {0x52, kConnectOut, kOut52},
    {0x53, kConnectOut, kOut53},
    {0x54, kConnectOut, kOutPalette},
    {0x55, kConnectOut, kOutPalette},
    {0x56, kConnectOut, kOutPalette},
    {0x57, kConnectOut, kOutPalette},
    {0x58, kConnectOut, kOutPalette},
    {0x59, kConnectOut, kOutPalette},
    {0x5A, kConnectOut, kOutPalette},
    {0x5B, kConnectOut, kOutPalette},
    {0, 0, 0},
};

const DeviceDesc* ScreenDevice::GetDesc() const {
  static const PortOutHandler out[] = {&ScreenDevice::OnReset, &ScreenDevice::Out30, &ScreenDevice::Out31,
                                       &ScreenDevice::Out32,   &ScreenDevice::Out52, &ScreenDevice::Out53,
                                       &ScreenDevice::OutPalette};
  // No input handlers: this device answers no IN ports.
  static const DeviceDesc desc = {nullptr, out};
  return &desc;
}

bool LogoBitmap::Parse(std::vector<uint8_t> bytes) {
  *this = LogoBitmap();
  // 54 bytes is the BMP file header plus the 40-byte info header; the palette follows at once.
  constexpr uint32_t kHeader = 54;
  if (bytes.size() < kHeader || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint8_t* b = bytes.data();
  uint32_t offset = ReadLE32(b + 10);
  int32_t w = int32_t(ReadLE32(b + 18));
  int32_t h = int32_t(ReadLE32(b + 22));
  uint16_t bits = ReadLE16(b + 28);
  uint32_t compression = ReadLE32(b + 30);
  uint32_t used = ReadLE32(b + 46);  // 0: all 256
  if (bits != 8 || compression != 0) return false;
  if (w <= 0 || w > 0x10000 || h == 0 || h < -0x10000 || h > 0x10000) return false;
  if (offset < kHeader || offset > bytes.size()) return false;
  // Rows are padded to four bytes, e.g. width 250 gives stride 252.
  uint32_t stride = (uint32_t(w) + 3) & ~3u;
  uint32_t rows = uint32_t(h < 0 ? -h : h);
  // 64-bit product, since 0x10000 × 0x10000 overflows 32 bits.
  if (uint64_t(stride) * rows > bytes.size() - offset) return false;
  // A file may store fewer than 256 colours; the others are black.
  uint32_t count = std::min({used == 0 ? 256u : used, 256u, (offset - kHeader) / 4});
  std::memcpy(colours, b + kHeader, 4 * count);
  file = std::move(bytes);
  data_offset = offset;
  width = w;
  height = int(rows);
  top_down = h < 0;
  this->stride = stride;
  return true;
}

ScreenDevice::ScreenDevice() : ChipDevice(kID) {
  Tables();
  FileStream file;
  if (file.Open("*LOGO", kOpenReadOnly)) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    int n;
    // Reading stops once the buffer passes the limit, and a file that did is not parsed.
    while ((n = file.Read(chunk, sizeof chunk)) > 0 && bytes.size() <= kLogoLimit)
      bytes.insert(bytes.end(), chunk, chunk + n);
    // A logo that is not a whole 8-bit BMP is left out; the title starts
    // with the plain fade.
    if (bytes.size() <= kLogoLimit) logo_.Parse(std::move(bytes));
  }
}

bool ScreenDevice::Init(PortAccess* bus, MainMemory* memory, CrtController* crtc) {
  bus_ = bus;
  crtc_ = crtc;
  gvram_ = memory ? memory->Gvram() : nullptr;
  changed_ = memory ? memory->GvramChanged() : nullptr;
  // Digital defaults in the red, blue, green field order that the state record also uses: bit 1
  // red, bit 0 blue, bit 2 green.
  for (int i = 0; i < 8; ++i)
    palette_[i] = {uint8_t(i & 2 ? 7 : 0), uint8_t(i & 1 ? 7 : 0), uint8_t(i & 4 ? 7 : 0)};
  background_ = {0, 0, 0};
  palette_changed_ = layer_changed_ = true;
  levels_ = kLevelsNormal;
  return true;
}

void ScreenDevice::ApplyConfig(const ConfigRecord& c) {
  k15_ = (c.BASIC & 2) || (c.Flags & kFlagSystemPortOption);
  levels_ = (c.Flags & kFlagSecondPalette) ? kLevelsFull : kLevelsNormal;
  mixing_ = c.Flags & kFlagScreenOption;
  bool fill = c.Flags & kFlagSkipLineFill;
  // Changing the line fill needs the layer rebuilt, since odd lines are copied only while
  // skip_fill_ is set.
  if (fill != skip_fill_) layer_changed_ = true;
  skip_fill_ = fill;
  highlight_ = uint8_t((c.Flag2 & kFlag2ScreenOptionMask) >> kFlag2ScreenOptionShift);
  palette_changed_ = true;
}

// ---- Ports

void ScreenDevice::ApplyPort31(uint8_t value, uint8_t changed) {
  port31_ = value;
  graphics_shown_ = value & kP31Graphics;
  // mono400_ holds only when bits 0 and 4 are both clear; e.g. 0x00 selects 400-line monochrome,
  // 0x01 200-line monochrome.
  if (changed & (kP31Mono400Off | kP31Colour)) {
    colour_mode_ = value & kP31Colour;
    mono400_ = !(value & (kP31Mono400Off | kP31Colour));
    if (crtc_) crtc_->SetTextLayerMasks(colour_mode_);
  }
}

void ScreenDevice::OnReset(ChipDevice* d, uint32_t, uint32_t) {
  auto* self = static_cast<ScreenDevice*>(d);
  // Passing every bit as changed makes ApplyPort31 recompute the modes and text masks from the
  // stored value.
  self->ApplyPort31(self->port31_, 0xFF);
  self->graphics_shown_ = false;
  self->palette_changed_ = self->layer_changed_ = true;
}

void ScreenDevice::Out30(ChipDevice* d, uint32_t, uint32_t data) {  // port 0x30
  auto* self = static_cast<ScreenDevice*>(d);
  self->port30_ = uint8_t(data);
  if (self->crtc_) self->crtc_->SetWideCharacters(!(data & 1));
}

void ScreenDevice::Out31(ChipDevice* d, uint32_t, uint32_t data) {  // port 0x31
  auto* self = static_cast<ScreenDevice*>(d);
  uint8_t changed = uint8_t((data ^ self->port31_) & kP31Watched);
  if (changed) self->ApplyPort31(uint8_t(data), changed);
}

void ScreenDevice::Out32(ChipDevice* d, uint32_t, uint32_t data) {  // port 0x32
  auto* self = static_cast<ScreenDevice*>(d);
  // Only a change of the analogue bit is kept; other bits of port 0x32 are not stored.
  if (!((data ^ self->port32_) & kP32Analogue)) return;
  self->port32_ = uint8_t(data);
  if (!self->colour_mode_) self->palette_changed_ = true;
}

void ScreenDevice::Out52(ChipDevice* d, uint32_t, uint32_t data) {  // port 0x52: background
  auto* self = static_cast<ScreenDevice*>(d);
  // In analogue mode the background is set by port 0x54 with bit 7, so writes here are ignored.
  if (self->port32_ & kP32Analogue) return;  // set through port 0x54 then
  self->background_ = {uint8_t(data & 0x10 ? 7 : 0), uint8_t(data & 0x08 ? 7 : 0), uint8_t(data & 0x20 ? 7 : 0)};
  if (!self->colour_mode_) self->palette_changed_ = true;
}

void ScreenDevice::Out53(ChipDevice* d, uint32_t, uint32_t data) {  // port 0x53: layers hidden
  auto* self = static_cast<ScreenDevice*>(d);
  // In colour mode only bit 0 (text off) matters; in monochrome bits 1-3, which hide planes, count
  // too.
  uint8_t watched = self->colour_mode_ ? 0x01 : 0x0F;
  if ((data ^ self->port53_) & watched) self->port53_ = uint8_t(data);
}

void ScreenDevice::OutPalette(ChipDevice* d, uint32_t port, uint32_t data) {  // ports 0x54-0x5B
  auto* self = static_cast<ScreenDevice*>(d);
  int n = int(port - 0x54) & 7;
  if (self->port32_ & kP32Analogue) {
    // Analogue writes set half a colour at a time: bit 6 set writes green from bits 0-2, otherwise
    // blue from bits 0-2 and red from bits 3-5. E.g. 0xC5 to port 0x54 sets background green to 5.
    Levels* reg = (n == 0 && (data & 0x80)) ? &self->background_ : &self->palette_[n];
    if (data & 0x40) {
      reg->green = uint8_t(data & 7);
    } else {
      reg->blue = uint8_t(data & 7);
      reg->red = uint8_t((data >> 3) & 7);
    }
  } else {
    self->palette_[n] = {uint8_t(data & 2 ? 7 : 0), uint8_t(data & 1 ? 7 : 0), uint8_t(data & 4 ? 7 : 0)};
  }
  self->palette_changed_ = true;
}

// ---- Drawing

void ScreenDevice::Render(uint8_t* pixels, int pitch, DrawRect* rect, bool full) {
  if (!pixels) return;
  // The key packs mode and fade: colour mode is 16, monochrome keeps port 0x31 bits 1-3, fade adds
  // 128 and 400 lines adds 1; any difference forces a full rebuild.
  uint32_t key = (colour_mode_ ? 16u : port31_ & 0x0Eu) | (fade_ ? 128u : 0u) | (mono400_ ? 1u : 0u);
  if (key != layer_key_) {
    layer_key_ = key;
    layer_changed_ = true;
  }
  if (layer_changed_ || full) {
    palette_changed_ = true;
    if (logo_drawn_) {
      // A frame the logo filled is reset to byte 0x40 before the layer is rebuilt.
      for (int y = 0; y < kHeight; ++y) std::memset(pixels + y * pitch, 0x40, kWidth);
      logo_drawn_ = false;
      // The logo covered the text as well: have it drawn again.
      if (crtc_) crtc_->SetTextLayerMasks(colour_mode_);
    }
    ResetGraphicLayer(pixels, pitch);
    // Every change flag is raised so the draw below covers all of GVRAM.
    if (changed_) std::memset(changed_, 1, MainMemory::kGvramChangeFlags);
    if (rect) rect->Include(0, 0, kWidth - 1, kHeight - 1);
  }
  if (fade_) {
    DrawLogo(pixels, pitch, rect);
  } else if (!gvram_) {
    return;
  } else if (colour_mode_) {
    DrawColour200(pixels, pitch, rect);
  } else if (mono400_) {
    DrawMono400(pixels, pitch, rect);
  } else {
    DrawMono200(pixels, pitch, rect);
  }
}

// Rewrites each frame byte's graphics bits for the mode, keeping the low bits that the text layer
// owns.
void ScreenDevice::ResetGraphicLayer(uint8_t* pixels, int pitch) {
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* line = pixels + y * pitch;
    uint8_t keep, mark;
    if (colour_mode_) {
      keep = 0x0F, mark = 0xC0;
    } else if (mono400_) {
      keep = 0x1F, mark = 0x40;
    } else {
      keep = 0x1F, mark = (y & 1) ? 0x80 : 0x40;
    }
    for (int x = 0; x < kWidth; ++x) line[x] = uint8_t((line[x] & keep) | mark);
  }
}

// Calls draw(line, block column) for every changed block of the first 200
// lines and widens the rectangle; the flags are cleared.
template <typename Draw>
void ScreenDevice::DrawChangedBlocks(DrawRect* rect, bool lines400, Draw draw) {
  // Flags past 1000 are not scanned or cleared here.
  int first = 0;
  while (first < kBlocks && !changed_[first]) ++first;
  if (first == kBlocks) return;
  int first_line = kLines200, last_line = -1, first_col = kBlocksPerLine, last_col = -1;
  for (int b = first; b < kBlocks; ++b) {
    if (!changed_[b]) continue;
    changed_[b] = 0;
    int line = b / kBlocksPerLine, col = b % kBlocksPerLine;
    draw(line, col);
    first_line = std::min(first_line, line);
    last_line = std::max(last_line, line);
    first_col = std::min(first_col, col);
    last_col = std::max(last_col, col);
  }
  if (!rect) return;
  int x0 = first_col * kBlockPixels, x1 = last_col * kBlockPixels + kBlockPixels - 1;
  if (lines400)
    rect->Include(x0, first_line, x1, last_line + kLines200);
  else
    rect->Include(x0, 2 * first_line, x1, 2 * last_line + 1);
}

void ScreenDevice::DrawColour200(uint8_t* pixels, int pitch, DrawRect* rect) {
  const PixelTables& t = Tables();
  // Colour mode replaces the whole high nibble and keeps only the low four text bits.
  const uint64_t keep = 0x0F * kBytes;
  DrawChangedBlocks(rect, false, [&](int line, int col) {
    // Line L, column C starts at word L × 80 + C × 16.
    const uint32_t* words = gvram_ + line * 80 + col * 16;
    uint8_t* even = pixels + 2 * line * pitch + col * kBlockPixels;
    uint8_t* odd = even + pitch;
    for (int i = 0; i < 16; ++i) {
      uint32_t w = words[i];
      uint64_t g = t.plane0[w & 0xFF] | t.plane1[(w >> 8) & 0xFF] | t.plane2[(w >> 16) & 0xFF];
      Put8(even + 8 * i, keep, g);
      // Each GVRAM line covers two frame rows; the odd row is written only when skip_fill_ is set.
      if (skip_fill_) Put8(odd + 8 * i, keep, g);
    }
  });
}

void ScreenDevice::DrawMono200(uint8_t* pixels, int pitch, DrawRect* rect) {
  const PixelTables& t = Tables();
  // Only the 0x20 dot bit is replaced, leaving the line marks from ResetGraphicLayer.
  const uint64_t keep = ~(0x20 * kBytes);
  // Port 0x53 bits 1-3 hide planes 0-2.
  const uint32_t shown = (port53_ & 0x02 ? 0 : 0x0000FF) | (port53_ & 0x04 ? 0 : 0x00FF00) |
                         (port53_ & 0x08 ? 0 : 0xFF0000);
  DrawChangedBlocks(rect, false, [&](int line, int col) {
    const uint32_t* words = gvram_ + line * 80 + col * 16;
    uint8_t* even = pixels + 2 * line * pitch + col * kBlockPixels;
    uint8_t* odd = even + pitch;
    for (int i = 0; i < 16; ++i) {
      uint32_t w = words[i] & shown;
      // A pixel is lit when any visible plane has it set.
      uint64_t dot = t.dot[(w | w >> 8 | w >> 16) & 0xFF];
      Put8(even + 8 * i, keep, dot);
      if (skip_fill_) Put8(odd + 8 * i, keep, dot);
    }
  });
}

void ScreenDevice::DrawMono400(uint8_t* pixels, int pitch, DrawRect* rect) {
  const PixelTables& t = Tables();
  const uint64_t keep = ~(0x20 * kBytes);
  DrawChangedBlocks(rect, true, [&](int line, int col) {
    const uint32_t* words = gvram_ + line * 80 + col * 16;
    // Plane 0 fills frame rows 0-199 and plane 1 rows 200-399; plane 2 does not show here.
    uint8_t* top = pixels + line * pitch + col * kBlockPixels;          // plane 0
    uint8_t* bottom = pixels + (line + kLines200) * pitch + col * kBlockPixels;  // plane 1
    for (int i = 0; i < 16; ++i) {
      Put8(top + 8 * i, keep, t.dot[words[i] & 0xFF]);
      Put8(bottom + 8 * i, keep, t.dot[(words[i] >> 8) & 0xFF]);
    }
  });
}

void ScreenDevice::DrawLogo(uint8_t* pixels, int pitch, DrawRect* rect) {
  // The whole frame is cleared to the logo background first, so it shows even without a valid
  // logo.
  for (int y = 0; y < kHeight; ++y) std::memset(pixels + y * pitch, kLogoBackground, kWidth);
  logo_drawn_ = true;
  if (rect) rect->Include(0, 0, kWidth - 1, kHeight - 1);
  if (!logo_.Valid()) return;
  const int w = std::min(logo_.width, kWidth), h = std::min(logo_.height, kHeight);
  // A logo smaller than the frame is centred; a larger one starts at 0 and is clipped.
  const int x0 = std::max(0, (kWidth - logo_.width) / 2), y0 = std::max(0, (kHeight - logo_.height) / 2);
  // Once logo_counter_ reaches 255 the picture area is written as 0.
  const bool shown = logo_counter_ < 255;
  // Drawn from the bottom up: of a picture taller than the frame, its
  // bottom part shows.
  const int skipped = logo_.height - h;
  for (int k = 0; k < h; ++k) {
    const uint8_t* src = logo_.Row(skipped + k);
    uint8_t* out = pixels + (y0 + k) * pitch + x0;
    for (int x = 0; x < w; ++x)  // colours past the logo's 224 are held at the last
      out[x] = shown ? uint8_t(std::min<int>(src[x], kLogoCount - 1) + kLogoFirst) : 0;
  }
}

// ---- State record

bool ScreenDevice::SaveStatus(uint8_t* b) {
  // Each palette entry takes four bytes, red, blue, green; the fourth and other bytes not set stay
  // zero.
  std::memset(b, 0, kStatusSize);
  b[0] = kStatusVersion;
  for (int i = 0; i < 8; ++i) {
    b[4 + 4 * i] = palette_[i].red;
    b[5 + 4 * i] = palette_[i].blue;
    b[6 + 4 * i] = palette_[i].green;
  }
  b[36] = background_.red;
  b[37] = background_.blue;
  b[38] = background_.green;
  b[40] = port30_;
  b[41] = port31_;
  b[42] = port32_;
  b[43] = port53_;
  return true;
}

bool ScreenDevice::LoadStatus(const uint8_t* b) {
  if (b[0] != kStatusVersion) return false;
  // Ports are replayed through their handlers, which act only on bits that differ from the current
  // state.
  Out30(this, 0x30, b[40]);
  Out31(this, 0x31, b[41]);
  Out32(this, 0x32, b[42]);
  Out53(this, 0x53, b[43]);
  // Levels are masked to 3 bits, as the port writes give them.
  background_ = {uint8_t(b[36] & 7), uint8_t(b[37] & 7), uint8_t(b[38] & 7)};
  for (int i = 0; i < 8; ++i)
    palette_[i] = {uint8_t(b[4 + 4 * i] & 7), uint8_t(b[5 + 4 * i] & 7), uint8_t(b[6 + 4 * i] & 7)};
  palette_changed_ = layer_changed_ = true;
  return true;
}

}  // namespace machine
