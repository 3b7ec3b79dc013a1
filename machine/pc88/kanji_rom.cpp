// The kanji ROM devices: the address register, the pattern store, and the
// drawn variant's address map (half-width, character ROM, JIS rows).
#include "machine/pc88/kanji_rom.h"

#include <cstring>
#include <new>

#include "machine/stream/file_stream.h"

namespace machine {

namespace {

enum : uint8_t { kInPattern = 0 };
enum : uint8_t { kOutAddress = 0 };

// Pattern address ranges of the drawn ROM (word addresses).
constexpr uint32_t kHalfEnd = 0x0800;      // half-width characters, 8 words each
// 0x0800-0x0BFF is 0x400 words, which is exactly kFontBytes (2048) bytes of the loaded character
// ROM.
constexpr uint32_t kFontStart = 0x0800;    // the character ROM, two rows a word
constexpr uint32_t kFontEnd = 0x0C00;
// Words 0x0C00-0x11FF are neither marked nor loaded, so they keep the 0xFF fill.
constexpr uint32_t kFullStart = 0x1200;    // 16 x 16 characters, 16 words each
constexpr uint32_t kFontBytes = 2048;

// Half-width codes 0xA6-0xDD reached through the XOR show these hiragana
// (Shift_JIS): をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそたちつてと
// なにぬねのはひふへほまみむめもやゆよらりるれろわん
constexpr uint8_t kHiraganaFirst = 0xA6;
constexpr uint8_t kHiraganaLast = 0xDD;
constexpr uint8_t kHiraganaTable[] = {
    0x82, 0xF0, 0x82, 0x9F, 0x82, 0xA1, 0x82, 0xA3, 0x82, 0xA5, 0x82, 0xA7, 0x82, 0xE1, 0x82, 0xE3,
    0x82, 0xE5, 0x82, 0xC1, 0x81, 0x5B, 0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x82, 0xA8,
    0x82, 0xA9, 0x82, 0xAB, 0x82, 0xAD, 0x82, 0xAF, 0x82, 0xB1, 0x82, 0xB3, 0x82, 0xB5, 0x82, 0xB7,
    0x82, 0xB9, 0x82, 0xBB, 0x82, 0xBD, 0x82, 0xBF, 0x82, 0xC2, 0x82, 0xC4, 0x82, 0xC6, 0x82, 0xC8,
    0x82, 0xC9, 0x82, 0xCA, 0x82, 0xCB, 0x82, 0xCC, 0x82, 0xCD, 0x82, 0xD0, 0x82, 0xD3, 0x82, 0xD6,
    0x82, 0xD9, 0x82, 0xDC, 0x82, 0xDD, 0x82, 0xDE, 0x82, 0xDF, 0x82, 0xE0, 0x82, 0xE2, 0x82, 0xE4,
    0x82, 0xE6, 0x82, 0xE7, 0x82, 0xE8, 0x82, 0xE9, 0x82, 0xEA, 0x82, 0xEB, 0x82, 0xED, 0x82, 0xF1,
};
// Two Shift_JIS bytes per half-width code from 0xA6 to 0xDD, so 56 entries and 112 bytes.
static_assert(sizeof(kHiraganaTable) == 2 * (kHiraganaLast - kHiraganaFirst + 1));

}  // namespace

const PortOutHandler KanjiRom::kOutHandlers[] = {&KanjiRom::OutAddress};

const Connector KanjiRom::kConnectors[] = {
    {0xE8, kConnectOut, kOutAddress},
    {0xE9, kConnectOut, kOutAddress},
    {0xE8, kConnectIn, kInPattern},
    {0xE9, kConnectIn, kInPattern},
    {0, 0, 0},
};

bool KanjiRom::AllocStore() {
  // With nothrow a failed allocation leaves the pointer null and the call returns false instead of
  // throwing; the 0xFF fill is what every word not loaded or drawn reads.
  store_.reset(new (std::nothrow) uint8_t[kStoreBytes]);
  if (!store_) return false;
  std::memset(store_.get(), 0xFF, kStoreBytes);
  return true;
}

void KanjiRom::OutAddress(ChipDevice* d, uint32_t port, uint32_t data) {
  auto* self = static_cast<KanjiRom*>(d);
  // Each port replaces one byte and keeps the other, so the two halves may be written in either
  // order.
  if (port & 1)  // port 0xE9
    self->address_ = uint16_t((self->address_ & 0x00FF) | (data & 0xFF) << 8);
  else  // port 0xE8
    self->address_ = uint16_t((self->address_ & 0xFF00) | (data & 0xFF));
}

uint32_t KanjiRom::InPattern(ChipDevice* d, uint32_t port) {
  auto* self = static_cast<KanjiRom*>(d);
  // Port 0xE9 reads the high byte, port 0xE8 the low byte.
  return self->store_[2 * uint32_t(self->address_) + ((port & 1) ? 0 : 1)];
}

bool KanjiRom::LoadStatus(const uint8_t* record) {
  address_ = uint16_t(ReadLE32(record));
  return true;
}

bool KanjiRom::SaveStatus(uint8_t* buffer) {
  WriteLE32(buffer, address_);
  return true;
}

// ---- KanjiPatternRom

const DeviceDesc* KanjiPatternRom::GetDesc() const {
  static const PortInHandler in[] = {&KanjiRom::InPattern};
  static const DeviceDesc desc = {in, kOutHandlers};
  return &desc;
}

bool KanjiPatternRom::LoadFile(const char* name) {
  if (!AllocStore()) return false;
  FileStream file;
  if (!file.Open(name, kOpenReadOnly)) return false;
  uint32_t done = 0;
  while (done < kStoreBytes) {
    int n = file.Read(store_.get() + done, int(kStoreBytes - done));
    // A read error or end of file stops the copy, and the call still succeeds.
    if (n <= 0) break;
    done += uint32_t(n);
  }
  return true;
}

// ---- DrawnKanjiRom

const DeviceDesc* DrawnKanjiRom::GetDesc() const {
  static const PortInHandler in[] = {&DrawnKanjiRom::InDrawn};
  static const DeviceDesc desc = {in, kOutHandlers};
  return &desc;
}

bool DrawnKanjiRom::Init(GlyphSource* glyphs) {
  glyphs_ = glyphs;
  if (!AllocStore()) return false;
  // The first word of each 8-word half-width cell and each 16-word full-width cell holds kNotDrawn
  // until DrawPattern draws that cell.
  for (uint32_t a = 0; a < kHalfEnd; a += 8) SetWord(a, kNotDrawn);
  for (uint32_t a = kFullStart; a < 0x10000; a += 16) SetWord(a, kNotDrawn);
  FileStream font;
  if (font.Open("*TROM", kOpenReadOnly)) {
    uint8_t bytes[kFontBytes];
    std::memset(bytes, 0xFF, sizeof bytes);
    int n = font.Read(bytes, kFontBytes);
    // At most 2048 bytes are copied, so the data stays within words 0x0800-0x0BFF; if the resource
    // cannot be opened that region keeps the 0xFF fill.
    if (n > 0) std::memcpy(store_.get() + 2 * kFontStart, bytes, size_t(n));
  }
  return true;
}

uint32_t DrawnKanjiRom::InDrawn(ChipDevice* d, uint32_t port) {
  auto* self = static_cast<DrawnKanjiRom*>(d);
  // Drawing before the read means the very first read of a character already returns its pattern.
  self->DrawPattern(self->address_);
  return InPattern(d, port);
}

uint16_t DrawnKanjiRom::JisToShiftJis(uint16_t jis) {
  uint32_t j1 = jis >> 8, j2 = jis & 0xFF;
  // Example: JIS 0x3021 gives s1 = (0x31 >> 1) + 0x70 = 0x88 and, with j1 even, s2 = 0x21 + 0x7E =
  // 0x9F, so 0x889F.
  uint32_t s1 = ((j1 + 1) >> 1) + (j1 < 0x5F ? 0x70 : 0xB0);
  uint32_t s2 = (j1 & 1) ? j2 + (j2 < 0x60 ? 0x1F : 0x20) : j2 + 0x7E;
  return uint16_t((s1 & 0xFF) << 8 | (s2 & 0xFF));
}

uint16_t DrawnKanjiRom::AddressToJis(uint32_t a) {
  uint32_t row, column;
  // Example: a = 0x1200 gives row 0x20 | 1 = 0x21 and column (1 << 5) | 0 = 0x20, so JIS 0x2120; a
  // = 0x4000 gives row 0x40 and column 0x20.
  if (a < 0x4000) {
    row = 0x20 | ((a >> 9) & 7);
    column = ((a >> 12) & 3) << 5 | ((a >> 4) & 0x1F);
  } else {
    uint32_t r = (a >> 9) & 0x1F;
    row = r | ((r & 0x10) ? 0x20 : 0x40);
    column = ((a >> 14) & 3) << 5 | ((a >> 4) & 0x1F);
  }
  return uint16_t(row << 8 | column);
}

void DrawnKanjiRom::DrawPattern(uint32_t a) {
  a &= 0xFFFF;
  // The character ROM and the unmarked words after it are never drawn.
  if (a >= kHalfEnd && a < kFullStart) return;
  bool half = a < kHalfEnd;
  uint32_t base = half ? a & ~7u : a & ~15u;
  // A cell that is already drawn no longer starts with kNotDrawn, so it is skipped.
  if (Word(base) != kNotDrawn) return;

  uint8_t code[2] = {0, 0};
  int length = 2;
  GlyphSource::Kind kind = GlyphSource::Kind::kFull;
  if (half) {
    // Each half-width cell is 8 words, so a >> 3 is the character code; codes below 0x20 are drawn
    // as 0x20.
    uint32_t c = a >> 3;
    if (c < 0x20) c = 0x20;
    // XOR with 0x20 maps 0x80-0x9F to 0xA0-0xBF and 0xE0-0xFF to 0xC0-0xDF; for example 0x86
    // becomes 0xA6, the first table entry.
    bool swapped = (c >= 0x80 && c <= 0x9F) || c >= 0xE0;
    if (swapped) c ^= 0x20;
    if (swapped && c >= kHiraganaFirst && c <= kHiraganaLast) {
      code[0] = kHiraganaTable[2 * (c - kHiraganaFirst)];
      code[1] = kHiraganaTable[2 * (c - kHiraganaFirst) + 1];
      kind = GlyphSource::Kind::kHiraganaHalf;
    } else {
      code[0] = uint8_t(c);
      length = 1;
      kind = GlyphSource::Kind::kHalf;
    }
  } else {
    uint16_t sjis = JisToShiftJis(AddressToJis(a));
    code[0] = uint8_t(sjis >> 8);
    code[1] = uint8_t(sjis);
  }

  GlyphCell cell;
  std::memset(&cell, 0, sizeof cell);
  // A character the font cannot draw reads blank, and is not tried again.
  if (!glyphs_ || !glyphs_->Render(code, length, kind, &cell)) std::memset(&cell, 0, sizeof cell);

  // Packed one pixel to the right, as the original font drawing lands.
  if (half) {
    // Two 8-pixel rows go into each word, the even row in the high byte; shifting right drops each
    // row's rightmost pixel.
    for (uint32_t i = 0; i < 8; ++i)
      SetWord(base + i, uint16_t((cell.rows[2 * i][0] >> 1) << 8 | (cell.rows[2 * i + 1][0] >> 1)));
  } else {
    // Each 16-pixel row becomes one word; the shift drops the rightmost pixel and leaves bit 15
    // clear.
    for (uint32_t i = 0; i < 16; ++i)
      SetWord(base + i, uint16_t((cell.rows[i][0] << 8 | cell.rows[i][1]) >> 1));
  }
}

}  // namespace machine
