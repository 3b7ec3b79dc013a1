// The text grid behind the debug monitor windows: cells of a character with
// text and back colours (0x00BBGGRR), written with a cursor and colour
// escapes, compared with the previous frame so a window redraws only rows
// that changed, and the scroll arithmetic of the windows. The windows
// themselves only paint what this says.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/z80/z80_cpu.h"

namespace debugtools {

using Colour = uint32_t;  // 0x00BBGGRR

struct MonitorCell {
  char ch;
  Colour text, back;
  bool operator==(const MonitorCell&) const = default;
};

class MonitorGrid {
 public:
  static constexpr Colour kWhite = 0xFFFFFF;
  static constexpr Colour kDarkBlue = 0x400000;
  static constexpr char kTextColour = 0x07;  // then a number and ";", or ";" for the previous
  static constexpr char kBackColour = 0x08;
  static constexpr int kFormatSize = 512;

  // Every cell blank in the current colours, in both frames.
  void Resize(int columns, int rows);
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  void SetColours(Colour text, Colour back) { text_ = text, back_ = back; }
  Colour TextColour() const { return text_; }
  Colour BackColour() const { return back_; }
  void MoveTo(int column, int row);
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }

  // Writes at the cursor: "\n" blanks the rest of the row and goes to the
  // next; the escapes change colours; what falls beyond the last column or
  // row is dropped.
  void Put(std::string_view text);
  // Formats into 512 bytes first.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void VPrintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  // A new frame: the grid so far becomes the previous frame and the cursor
  // goes home.
  void BeginFrame();
  // Ends a frame: what it did not write (from the cursor on) becomes blank,
  // so no row of an older frame stays on screen.
  void EndFrame();
  bool RowChanged(int row) const;
  const MonitorCell& At(int column, int row) const { return cells_[size_t(row) * columns_ + column]; }

  // Runs of cells with equal colours in a row: f(column, chars, text, back).
  template <typename F>
  void ForEachRun(int row, F&& f) const {
    const MonitorCell* r = &cells_[size_t(row) * columns_];
    for (int c = 0; c < columns_;) {
      int end = c;
      while (end < columns_ && r[end].text == r[c].text && r[end].back == r[c].back) {
        run_[end - c] = r[end].ch;
        ++end;
      }
      f(c, std::string_view(run_.data(), size_t(end - c)), r[c].text, r[c].back);
      c = end;
    }
  }

  // Moves the rows by `lines` (positive: down), blanking those uncovered;
  // the previous frame moves with them, as the window's picture does.
  void Shift(int lines);

 private:
  void Fill(int column, int row, int count);
  static const char* ReadColour(const char* p, const char* end, Colour* current, Colour* previous);

  int columns_ = 0, rows_ = 0;
  int column_ = 0, row_ = 0;
  Colour text_ = kWhite, previous_text_ = kWhite;
  Colour back_ = kDarkBlue, previous_back_ = kDarkBlue;
  std::vector<MonitorCell> cells_, previous_;
  mutable std::vector<char> run_;
};

// Scroll bar codes, as the window's messages carry them.
enum class ScrollCode { kLineUp, kLineDown, kPageUp, kPageDown, kThumb, kTop, kBottom };

struct ScrollStep {
  int position;
  int shift;  // rows the picture moves: +1 down, -1 up, 0 redraw only
};

// The new position for a scroll request over `lines` scroll lines in a
// window of `rows` rows; `thumb` is the scroll bar's position for kThumb.
// Line scrolls move the picture only in windows of three rows or more.
ScrollStep Scroll(ScrollCode code, int position, int lines, int rows, int thumb = 0);

// The I/O monitor's heat colour of an entry's age: nearly white when just
// written, sinking to blue; 255 (never written) dark blue.
Colour HeatColour(uint32_t age);

class PortMonitor;

// The I/O monitor's frame: rows of 16 ports from the scroll position, the
// port in white and each value in the heat colour of its age; then every
// entry ages by one.
void WritePortRows(MonitorGrid& grid, PortMonitor& monitor, int scroll_position);

// The register monitor's frame: the main CPU left, the sub CPU right.
void WriteRegisters(MonitorGrid& grid, const machine::Z80Registers& main,
                    const machine::Z80Registers& sub);

}  // namespace debugtools
