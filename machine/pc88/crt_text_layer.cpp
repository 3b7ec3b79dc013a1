// The CRT controller's text layer: character and semigraphic patterns, the
// attribute decoding of each row, and the drawing of changed cells into the
// text bits of the frame.
#include <algorithm>
#include <cstring>

#include "machine/pc88/crt_controller.h"

namespace machine {

namespace {

// One byte per pixel, so a normal pattern starts at code * 64 and its row r at + r * 8; ExpandRow
// and Draw both index this way.
constexpr int kPatternBytes = 8 * 8;    // 8 rows of 8 pixels
constexpr int kWideBytes = 8 * 16;      // 8 rows of 16 pixels
constexpr int kSemigraphicSet = 256;    // second half of each table
// Value of a lit pattern pixel in the text bits: Draw ORs it over the cell's colour, which sits in
// bits 0-2 of every byte, so a text byte reads colour plus bit 3 for the pattern.
constexpr uint8_t kPatternOn = 0x08;

// Decoded cell attribute.
constexpr uint8_t kAttrReverse = 0x01;
// Colour occupies bits 5-7; Draw takes it as attr >> kAttrColourShift.
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrOverline = 0x04;
constexpr uint8_t kAttrUnderline = 0x08;
constexpr uint8_t kAttrSemigraphic = 0x10;
constexpr uint8_t kAttrColourShift = 5;
constexpr uint8_t kAttrPlain = 0xE0;  // white, nothing else

// Attribute byte of a pair.
constexpr uint8_t kPairSecret = 0x01;
// In monochrome, and for non-colour pairs in colour mode, ApplyAttribute maps pair bits 2, 4 and 5
// onto reverse, overline and underline through (a >> 2) & 0x0D.
constexpr uint8_t kPairBlink = 0x02;
constexpr uint8_t kPairColourByte = 0x08;  // colour mode: bits 4-7 are colour

// Cursor form -> attribute bits toggled at the cursor.
constexpr uint8_t kCursorAttrTable[4] = {kAttrUnderline, kAttrUnderline, kAttrReverse, kAttrReverse};

// Multiplying a byte by this copies it into all eight lanes of a 64-bit word, e.g. 0xF0 * kBytes =
// 0xF0F0F0F0F0F0F0F0, so Draw handles eight pixels per operation.
constexpr uint64_t kBytes = 0x0101010101010101ull;

// Underline shows only on rows taller than this.
constexpr int kUnderlineMinLines = 14;

}  // namespace

// Does nothing until attr_cache_ has been allocated; otherwise it writes all kMaxRows x kCells
// entries, so DrawText treats a cell as changed whenever its decoded attribute differs from
// `value`.
void CrtController::FillAttributeCache(uint8_t value) {
  if (attr_cache_) std::memset(attr_cache_.get(), value, kMaxRows * kCells);
}

// The most significant bit is the leftmost pixel; for bits 0xA0, p becomes 8,0,8,0,0,0,0,0 and the
// wide copy doubles each pixel, giving 8,8,0,0,8,8,0,0,0,...
void CrtController::ExpandRow(int character, int row, uint8_t bits) {
  uint8_t* p = patterns_.get() + character * kPatternBytes + row * 8;
  uint8_t* w = wide_.get() + character * kWideBytes + row * 16;
  for (int x = 0; x < 8; ++x) {
    uint8_t v = (bits & (0x80 >> x)) ? kPatternOn : 0;
    p[x] = v;
    w[2 * x] = w[2 * x + 1] = v;
  }
}

// font_ holds 8 bytes per character; this fills the first 256 entries of both tables, so font_,
// patterns_ and wide_ must already be allocated.
void CrtController::BuildFontPatterns() {
  for (int c = 0; c < 256; ++c)
    for (int r = 0; r < 8; ++r) ExpandRow(c, r, font_[c * 8 + r]);
}

void CrtController::BuildSemigraphicPatterns() {
  // Four bands of two rows: bit k lights the band's left half, bit k + 4
  // its right half.
  for (int c = 0; c < 256; ++c)
    for (int r = 0; r < 8; ++r) {
      int band = r / 2;
      // For c = 0x21, band 0 (rows 0-1) has bit 0 set and bit 4 clear, giving 0xF0 (left half);
      // band 1 (rows 2-3) has bit 1 clear and bit 5 set, giving 0x0F (right half).
      uint8_t bits = uint8_t(((c >> band) & 1 ? 0xF0 : 0) | ((c >> (band + 4)) & 1 ? 0x0F : 0));
      ExpandRow(kSemigraphicSet + c, r, bits);
    }
}

void CrtController::UpdateScreen(uint8_t* pixels, int pitch, DrawRect* rect, bool full) {
  if (!pixels || !font_) return;
  // A clear request returns before any text is drawn, and it also discards a pending pattern
  // change, since the clear refills the attribute cache.
  if (mode_ & kModeClearText) {
    mode_ &= ~(kModeClearText | kModePatternsChanged);
    ClearTextLayer(pixels, pitch, rect);
    return;
  }
  if (mode_ & kModeGeometry) full = true;
  mode_ &= ~kModeGeometry;
  if (full || (mode_ & kModePatternsChanged)) {
    mode_ &= ~kModePatternsChanged;
    ClearTextLayer(pixels, pitch, rect);
  }
  // Clearing can still happen while the display is stopped, but cells are drawn only while it
  // runs.
  if (!(status_ & kStatusDisplay)) return;

  const int n = frame_count_, period = blink_period_;
  bool hidden = false;
  // For a period of 32, an odd cursor form is hidden for n <= 8 and for 16 <= n <= 24; blinking
  // cells are hidden for n < 8.
  if (cursor_mode_ >= 0 && (cursor_mode_ & 1))
    hidden = n <= period / 4 || (n >= period / 2 && n <= 3 * period / 4);
  // Forms 0 and 1 underline the cursor cell and forms 2 and 3 reverse it; odd forms blink.
  cursor_attr_ = (cursor_mode_ < 0 || hidden) ? 0 : kCursorAttrTable[cursor_mode_ & 3];
  blink_phase_ = n < period / 4 ? kAttrHidden : 0;
  DrawText(pixels, pitch, rect);
}

void CrtController::ClearTextLayer(uint8_t* pixels, int pitch, DrawRect* rect) {
  const int height = std::clamp(height_, 0, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* line = pixels + y * pitch;
    // keep_mask_ preserves the graphics bits, while the text bits are cleared above height_ and
    // set to pattern-on, colour 0, below it.
    uint8_t fill = y < height ? 0 : kPatternOn;  // below the text area: text colour 0, pattern on
    for (int x = 0; x < kWidth; ++x) line[x] = uint8_t((line[x] & keep_mask_) | fill);
  }
  FillAttributeCache(2);
  if (rect) rect->Include(0, 0, kWidth - 1, kHeight - 1);
}

void CrtController::ApplyAttribute(uint8_t a) {
  uint8_t c;
  if (mode_ & kModeColour) {
    if (a & kPairColourByte) {
      attribute_ = uint8_t((attribute_ & 0x0F) | (a & 0xF0));
      return;
    }
    // A colour byte replaces the whole upper nibble, colour bits 5-7 and semigraphic bit 4
    // together. Any other pair keeps that nibble and changes only reverse, overline and underline.
    c = uint8_t(((a >> 2) & 0x0D) | (attribute_ & 0xF0));
  } else {
    // Monochrome forces white; pair bit 7 becomes semigraphic. For a = 0x14, (a >> 2) & 0x0D =
    // 0x05 (reverse and overline), giving 0xE5.
    c = uint8_t((((a >> 7) << 4 | ((a >> 2) & 0x0D)) & 0x1F) | kAttrPlain);
  }
  // Secret (bit 0) becomes hidden (bit 1); a reversed screen inverts each cell's reverse bit.
  uint8_t next = uint8_t((c | (a & kPairSecret) << 1) ^ (mode_ & kModeReverse));
  if ((a & kPairBlink) && !(a & kPairSecret)) next ^= blink_phase_;
  attribute_ = next;
}

void CrtController::DecodeRowAttributes(int row, const uint8_t* data, uint8_t* cells) {
  if (pairs_ == 0) {
    std::memset(cells, kAttrPlain, kCells);
  } else {
    // Pair positions only mark columns; each marked column consumes the next pair in order, so
    // duplicate positions consume one pair, and positions of 80 or above are never reached.
    bool marked[128] = {};
    const uint8_t* pairs = data + chars_;
    for (int k = 0; k < pairs_; ++k) marked[pairs[2 * k] & 0x7F] = true;
    int next = 0;
    for (int col = 0; col < kCells; ++col) {
      if (marked[col] && next < pairs_) ApplyAttribute(pairs[2 * next++ + 1]);
      // attribute_ carries from one row into the next; only DrawText's clearing of overline and
      // underline resets part of it.
      cells[col] = attribute_;
    }
  }
  if (row == cursor_y_ && cursor_x_ < kCells) cells[cursor_x_] ^= cursor_attr_;
}

void CrtController::DrawText(uint8_t* pixels, int pitch, DrawRect* rect) {
  constexpr int kRowDataBytes = kMaxRows * kMaxRowBytes;
  // Compares the rows just fetched with the previous frame's, then flips fill_buffer_ so the next
  // fetch overwrites the older buffer.
  const uint8_t* fresh = row_data_.get() + fill_buffer_ * kRowDataBytes;
  const uint8_t* old = row_data_.get() + (fill_buffer_ ^ 1) * kRowDataBytes;
  fill_buffer_ ^= 1;

  const int lines = lines_per_row_;
  // For example, a height of 400 with 16 lines per row gives 25 rows, further capped by rows_ and
  // kMaxRows.
  const int rows = std::min({std::clamp(height_, 0, kHeight) / lines, rows_, kMaxRows});
  const int cells = std::min(chars_, kCells);
  const bool wide = wide_chars_;
  // A wide cell is 16 pixels across, covering two columns' positions, so only even columns are
  // drawn.
  const int step = wide ? 2 : 1;
  const int bpr = bytes_per_row_;
  const TextCells out = {pixels,
                         pitch,
                         wide ? wide_.get() : patterns_.get(),
                         wide ? 16 : 8,
                         lines,
                         std::min(2 * ((pattern_height_ + 1) / 2), lines),
                         keep_mask_,
                         reverse_bit_};
  int first_col = kCells, last_col = -1, first_row = kMaxRows, last_row = -1;

  for (int i = 0; i < rows; ++i) {
    if ((mode_ & kModeSkipOddRows) && (i & 1)) continue;
    attribute_ &= uint8_t(~(kAttrOverline | kAttrUnderline));
    const uint8_t* data = fresh + i * bpr;
    const uint8_t* before = old + i * bpr;
    DecodeRowAttributes(i, data, cell_attr_);
    uint8_t* cache = attr_cache_.get() + i * kCells;
    for (int col = 0; col < cells; col += step) {
      uint8_t a = cell_attr_[col];
      // A cell is redrawn only when its code byte or decoded attribute changed since the last
      // draw.
      if (data[col] == before[col] && a == cache[col]) continue;
      cache[col] = a;
      const int set = (a & kAttrSemigraphic) ? kSemigraphicSet : 0;
      // A hidden cell draws code 0 of its set instead of the data byte.
      out.Draw(col * 8, i * lines, set + ((a & kAttrHidden) ? 0 : data[col]), a);
      first_col = std::min(first_col, col);
      last_col = std::max(last_col, col + step - 1);
      first_row = std::min(first_row, i);
      last_row = std::max(last_row, i);
    }
  }
  if (rect && last_row >= 0)
    rect->Include(first_col * 8, first_row * lines, last_col * 8 + 7, (last_row + 1) * lines - 1);
}

// Writes whole blocks of 8 pixels: shown_width rounds the space to the frame's right edge down to
// a multiple of 8, and shown_lines stops at the bottom edge.
void CrtController::TextCells::Draw(int x, int y, int code, uint8_t attr) const {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
  // Locals: the pixel stores may alias this record.
  const int w = width > 8 ? 16 : 8, rows = lines;
  const uint8_t* pattern = patterns + (code & 511) * 8 * w;
  const int shown_width = std::min(w, (kWidth - x) & ~7);
  const int shown_lines = std::min(rows, kHeight - y);
  // At most 16 lines, because a pattern has 8 rows of two lines each.
  const int covered = std::min(pattern_lines, 16);  // 8 pattern rows
  const bool underline = (attr & kAttrUnderline) && rows > kUnderlineMinLines;
  uint8_t* const frame = pixels;
  const int stride = pitch;

  const uint64_t keep_bits = keep * kBytes;
  const uint64_t colour = uint64_t(attr >> kAttrColourShift) * kBytes;
  const uint64_t flip = (attr & kAttrReverse) ? reverse * kBytes : 0;
  const uint64_t line_on = colour | kPatternOn * kBytes;

  for (int l = 0; l < shown_lines; ++l) {
    uint8_t* line = frame + (y + l) * stride + x;
    // Overline takes the first line of the row; underline takes the last line, and only on rows
    // taller than 14 lines.
    const bool ruled = (l == 0 && (attr & kAttrOverline)) || (l == rows - 1 && underline);
    for (int k = 0; k < shown_width; k += 8) {
      uint64_t text = colour;
      if (ruled) {
        text = line_on;
      } else if (l < covered) {
        // Each pattern row covers two frame lines; the row's other lines are blank.
        uint64_t bits;
        std::memcpy(&bits, pattern + (l / 2) * w + k, 8);
        text |= bits;
      }
      uint64_t px;
      std::memcpy(&px, line + k, 8);
      // Reverse is XORed after the pattern is merged, so it lights unlit pixels and darkens lit
      // ones, in the text bits only, while keep_bits preserves the graphics bits.
      px = (px & keep_bits) | (text ^ flip);
      std::memcpy(line + k, &px, 8);
    }
  }
}

}  // namespace machine
