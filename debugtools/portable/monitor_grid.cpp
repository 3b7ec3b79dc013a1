// Writing, comparing and scrolling the monitor grid, and the frames of the
// I/O and register monitors.
#include "debugtools/portable/monitor_grid.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "debugtools/portable/port_monitor.h"

namespace debugtools {

// Negative sizes become 0. Copying cells_ into previous_ makes no row read as changed until
// something is written, and run_ gets one char more than a row, room for ForEachRun's longest run.
void MonitorGrid::Resize(int columns, int rows) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  cells_.assign(size_t(columns_) * rows_, MonitorCell{' ', text_, back_});
  previous_ = cells_;
  run_.assign(size_t(columns_) + 1, ' ');
  column_ = row_ = 0;
}

void MonitorGrid::MoveTo(int column, int row) {
  // Using max(columns_ - 1, 0) keeps clamp's upper bound from going below its lower one when the
  // grid is empty.
  column_ = std::clamp(column, 0, std::max(columns_ - 1, 0));
  row_ = std::clamp(row, 0, std::max(rows_ - 1, 0));
}

void MonitorGrid::Fill(int column, int row, int count) {
  // No row check is made here; Put and EndFrame call it only while row_ < rows_.
  for (int c = column; c < column + count && c < columns_; ++c)
    cells_[size_t(row) * columns_ + c] = {' ', text_, back_};
}

// The number after a colour escape: decimal, "0x" hexadecimal or octal with
// a leading 0, ended by an optional ";". A lone ";" brings the previous
// colour back.
const char* MonitorGrid::ReadColour(const char* p, const char* end, Colour* current,
                                    Colour* previous) {
  if (p < end && *p == ';') {
    *current = *previous;
    return p + 1;
  }
  char digits[24];
  size_t n = 0;
  // Hex digits are gathered, plus an x only as the second char, so "0x1F" reaches strtoul whole;
  // base 0 then picks hexadecimal, octal or decimal.
  while (p + n < end && n < sizeof digits - 1 &&
         (std::isxdigit(uint8_t(p[n])) || ((p[n] == 'x' || p[n] == 'X') && n == 1)))
    digits[n] = p[n], ++n;
  digits[n] = 0;
  char* stop = digits;
  unsigned long value = std::strtoul(digits, &stop, 0);
  // The pointer moves only past what strtoul used. With no digits the value is 0 and p stays where
  // it was.
  p += stop - digits;
  *previous = *current;
  *current = Colour(value);
  if (p < end && *p == ';') ++p;
  return p;
}

void MonitorGrid::Put(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  // Once the cursor passes the last row, the rest of the text is dropped, escapes included.
  while (p < end && row_ < rows_) {
    char c = *p++;
    if (c == '\n') {
      Fill(column_, row_, columns_ - column_);
      column_ = 0;
      ++row_;
    } else if (c == kTextColour) {
      p = ReadColour(p, end, &text_, &previous_text_);
    } else if (c == kBackColour) {
      p = ReadColour(p, end, &back_, &previous_back_);
    } else if (column_ < columns_) {
      cells_[size_t(row_) * columns_ + column_] = {c, text_, back_};
      ++column_;
    }
  }
}

void MonitorGrid::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void MonitorGrid::VPrintf(const char* format, va_list args) {
  char buffer[kFormatSize];
  // vsnprintf returns the full length even when it truncates, so n is capped at 511: a 600-char
  // result puts 511 chars.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return;
  Put(std::string_view(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1)));
}

void MonitorGrid::BeginFrame() {
  // Colours are not reset here, so a frame starts in the colours the last one ended with.
  previous_ = cells_;
  column_ = row_ = 0;
}

void MonitorGrid::EndFrame() {
  // If the cursor ran past the last row, every cell was written this frame; otherwise the rest of
  // the cursor row and every row below it are blanked.
  if (row_ >= rows_) return;
  Fill(column_, row_, columns_ - column_);
  for (int r = row_ + 1; r < rows_; ++r) Fill(0, r, columns_);
}

bool MonitorGrid::RowChanged(int row) const {
  auto first = cells_.begin() + long(row) * columns_;
  return !std::equal(first, first + columns_, previous_.begin() + long(row) * columns_);
}

void MonitorGrid::Shift(int lines) {
  if (lines == 0 || columns_ == 0) return;
  // n counts cells and is capped at the whole grid, so a shift of more rows than there are blanks
  // everything. With 3 columns, 4 rows and lines -1, n = 3: cells 3-11 move to 0-8 and 9-11 go
  // blank.
  long n = std::min<long>(std::labs(lines), rows_) * columns_;
  MonitorCell blank{' ', text_, back_};
  for (auto* g : {&cells_, &previous_}) {
    if (lines > 0) {
      // move_backward is used because the destination overlaps the source and lies after it.
      std::move_backward(g->begin(), g->end() - n, g->end());
      std::fill(g->begin(), g->begin() + n, blank);
    } else {
      std::move(g->begin() + n, g->end(), g->begin());
      std::fill(g->end() - n, g->end(), blank);
    }
  }
}

ScrollStep Scroll(ScrollCode code, int position, int lines, int rows, int thumb) {
  // last is the highest position, 0 when there are no lines. A page step is one row less than the
  // window, at least 1: with rows 10 and position 5, a page down gives 14 if lines allow.
  int last = std::max(lines - 1, 0);
  int page = std::max(rows - 1, 1);
  bool moves = rows >= 3;
  switch (code) {
    case ScrollCode::kLineUp:
      if (position - 1 < 0) return {0, 0};
      return {position - 1, moves ? 1 : 0};
    case ScrollCode::kLineDown:
      // The test uses lines, not last, so with no lines any line down returns 0.
      if (position + 1 >= lines) return {last, 0};
      return {position + 1, moves ? -1 : 0};
    case ScrollCode::kPageUp:
      return {std::clamp(position - page, 0, last), 0};
    case ScrollCode::kPageDown:
      return {std::clamp(position + page, 0, last), 0};
    case ScrollCode::kThumb:
      return {std::clamp(thumb, 0, last), 0};
    case ScrollCode::kTop:
      return {0, 0};
    case ScrollCode::kBottom:
      return {last, 0};
  }
  // Only a code outside the enum gets here; it keeps the position and redraws nothing.
  return {position, 0};
}

Colour HeatColour(uint32_t age) {
  // The table is built once, on the first call. Entries are filled in reverse so age 0 gets the
  // brightest value: k = 254, x = 255/256, gives red 249, green 235, blue 255; age 254 gets red
  // 64, green 32, blue 255.
  static const auto kTable = [] {
    std::vector<Colour> t(256);
    t[255] = 0x9F1F1F;
    for (int k = 0; k <= 254; ++k) {
      double x = (k + 1) / 256.0;
      int red = std::min(255, int(191 * std::pow(x, 8) + 64));
      int green = std::min(255, int(223 * std::pow(x, 24) + 32));
      t[254 - k] = Colour(red) | Colour(green) << 8 | Colour(255) << 16;
    }
    return t;
  }();
  // Any age above 255 takes the never-written colour.
  return kTable[std::min<uint32_t>(age, 255)];
}

void WritePortRows(MonitorGrid& grid, PortMonitor& monitor, int scroll_position) {
  // Each scroll position is one row of 16 ports; the loop stops at port 256, so at most 16 rows
  // are written.
  int port = std::max(scroll_position, 0) * 16;
  for (int row = 0; row < grid.Rows() && port < 256; ++row, port += 16) {
    grid.Printf("\x07%u;%.2x: ", unsigned(MonitorGrid::kWhite), port);
    for (int k = 0; k < 16; ++k) {
      uint32_t e = monitor.Entry(port + k);
      grid.Printf("\x07%u;%.2x ", unsigned(HeatColour(PortMonitor::AgeOf(e))),
                  unsigned(PortMonitor::Value(e)));
    }
    // Switching back to white before the newline keeps the next row's port label, and any later
    // text, from taking the last value's heat colour.
    grid.Printf("\x07%u;\n", unsigned(MonitorGrid::kWhite));
  }
  // Aging comes after the rows, so the colours shown are the ages from before this frame.
  monitor.Age();
}

void WriteRegisters(MonitorGrid& grid, const machine::Z80Registers& m,
                    const machine::Z80Registers& s) {
  auto af = [](const machine::Z80Registers& r) { return unsigned(r.a << 8 | r.f); };
  grid.Printf("PC:%.4x SP:%.4x   PC:%.4x SP:%.4x\n", m.pc, m.sp, s.pc, s.sp);
  grid.Printf("AF:%.4x BC:%.4x   AF:%.4x BC:%.4x\n", af(m), m.bc, af(s), s.bc);
  grid.Printf("HL:%.4x DE:%.4x   HL:%.4x DE:%.4x\n", m.hl, m.de, s.hl, s.de);
  grid.Printf("IX:%.4x IY:%.4x   IX:%.4x IY:%.4x\n", m.ix, m.iy, s.ix, s.iy);
  grid.Printf("AF'%.4x BC'%.4x   AF'%.4x BC'%.4x\n", m.af2, m.bc2, s.af2, s.bc2);
  grid.Printf("HL'%.4x DE'%.4x   HL'%.4x DE'%.4x\n", m.hl2, m.de2, s.hl2, s.de2);
  grid.Printf("I :%.2x   IM:   %x   I :%.2x   IM:   %x\n", m.i, m.im, s.i, s.im);
}

}  // namespace debugtools
