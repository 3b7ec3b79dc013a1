#include "console/ppu/window.h"

#include <algorithm>

#include "console/core/bus.h"
#include "console/core/registers.h"

namespace console {
namespace {

// A set of closed column intervals, sorted, touching ones merged. Two
// windows of at most two intervals each never give more than four.
struct Intervals {
  int count = 0;
  int starts[8] = {};
  int ends[8] = {};
  void Add(int s, int e) {
    if (count > 0 && s <= ends[count - 1]) {
      ends[count - 1] = std::max(ends[count - 1], e);
    } else if (count < 8) {
      starts[count] = s;
      ends[count] = e;
      ++count;
    }
  }
  // Membership at a doubled coordinate (2 x column, or the sum of two columns for a gap).
  bool Holds(int twice) const {
    for (int i = 0; i < count; ++i)
      if (2 * starts[i] <= twice && twice <= 2 * ends[i]) return true;
    return false;
  }
};

Intervals WindowArea(int left, int right, bool inverted) {
  if (left > right) left = right = 0;
  Intervals a;
  if (!inverted) {
    a.Add(left, right);
  } else {
    a.Add(0, left);
    a.Add(right, 255);
  }
  return a;
}

// Union (0), intersection (1) or symmetric difference (2, 3) of two areas,
// each taken as closed intervals on the line: the result is the closure.
Intervals Combine(const Intervals& a, const Intervals& b, int logic) {
  int points[18];
  int n = 0;
  points[n++] = 0;
  points[n++] = 255;
  for (int i = 0; i < a.count; ++i) { points[n++] = a.starts[i]; points[n++] = a.ends[i]; }
  for (int i = 0; i < b.count; ++i) { points[n++] = b.starts[i]; points[n++] = b.ends[i]; }
  std::sort(points, points + n);
  n = int(std::unique(points, points + n) - points);
  auto in = [&](int twice) {
    bool x = a.Holds(twice), y = b.Holds(twice);
    switch (logic) {
      case 0: return x || y;
      case 1: return x && y;
      default: return x != y;
    }
  };
  Intervals out;
  int runStart = -1, runEnd = -1;
  // Pieces in order: point 0, gap, point 1, gap, ...; a run's closure spans
  // from its first piece's left end to its last piece's right end.
  for (int i = 0; i < n; ++i) {
    for (int gap = 0; gap < 2; ++gap) {
      if (gap && i + 1 == n) break;
      const int lo = points[i], hi = gap ? points[i + 1] : points[i];
      if (in(gap ? points[i] + points[i + 1] : 2 * points[i])) {
        if (runStart < 0) runStart = lo;
        runEnd = hi;
      } else if (runStart >= 0) {
        out.Add(runStart, runEnd);
        runStart = -1;
      }
    }
  }
  if (runStart >= 0) out.Add(runStart, runEnd);
  return out;
}

void ToList(const Intervals& in, SpanList& out, bool invert) {
  // Inverting k intervals gives up to k + 1 spans; a span whose start is not
  // below its end is dropped (the compaction). Spans sharing a boundary stay
  // apart, as the mosaic runs start anew at every span.
  int starts[9], ends[9], n = 0;
  if (invert) {
    int from = 0;
    for (int i = 0; i < in.count; ++i) {
      if (from < in.starts[i]) { starts[n] = from; ends[n] = in.starts[i]; ++n; }
      from = in.ends[i];
    }
    if (from < 255) { starts[n] = from; ends[n] = 255; ++n; }
  } else {
    for (int i = 0; i < in.count; ++i)
      if (in.starts[i] < in.ends[i]) { starts[n] = in.starts[i]; ends[n] = in.ends[i]; ++n; }
  }
  out.count = std::min(n, 3);
  for (int i = 0; i < out.count; ++i) {
    out.starts[i] = starts[i];
    out.ends[i] = ends[i];
  }
}

void FullLine(SpanList& l) {
  l.count = 1;
  l.starts[0] = 0;
  l.ends[0] = 255;
}

}  // namespace

PpuWindow::PpuWindow(Bus& bus) : regs_(bus.registers.data()) { SetHiresOutput(false); }

void PpuWindow::DecodeRegisters() {
  const uint8_t w12 = regs_[reg::kW12sel], w34 = regs_[reg::kW34sel], wobj = regs_[reg::kWobjsel];
  const uint8_t nibbles[6] = {uint8_t(w12 & 15), uint8_t(w12 >> 4), uint8_t(w34 & 15),
                              uint8_t(w34 >> 4), uint8_t(wobj & 15), uint8_t(wobj >> 4)};
  const uint8_t bglog = regs_[reg::kWbglog], objlog = regs_[reg::kWobjlog];
  const int logics[6] = {bglog & 3, (bglog >> 2) & 3, (bglog >> 4) & 3, (bglog >> 6) & 3, objlog & 3, (objlog >> 2) & 3};
  for (int i = 0; i < 6; ++i) {
    settings_[i].invert1 = nibbles[i] & 1;
    settings_[i].enable1 = (nibbles[i] >> 1) & 1;
    settings_[i].invert2 = (nibbles[i] >> 2) & 1;
    settings_[i].enable2 = (nibbles[i] >> 3) & 1;
    settings_[i].logic = logics[i];
  }
  w1Left_ = regs_[reg::kWh0];
  w1Right_ = regs_[reg::kWh0 + 1];
  w2Left_ = regs_[reg::kWh0 + 2];
  w2Right_ = regs_[reg::kWh0 + 3];
  const int mode = regs_[reg::kBgmode] & 7;
  hiresMode_ = (mode == 5 || mode == 6) ? 1 : 0;
}

void PpuWindow::BuildList(SpanList& out, int n, bool invert) const {
  const Setting& s = settings_[n];
  Intervals area;
  if (s.enable1 && s.enable2) {
    area = Combine(WindowArea(w1Left_, w1Right_, s.invert1), WindowArea(w2Left_, w2Right_, s.invert2),
                   s.logic);
    // XNOR: the symmetric difference with the list's own inversion reversed.
    if (s.logic == 3) invert = !invert;
  } else if (s.enable1) {
    area = Combine(WindowArea(w1Left_, w1Right_, s.invert1), Intervals{}, 0);
  } else {
    area = Combine(WindowArea(w2Left_, w2Right_, s.invert2), Intervals{}, 0);
  }
  ToList(area, out, invert);
}

void PpuWindow::Update() {
  DecodeRegisters();
  for (int screen = 0; screen < 2; ++screen) {
    const uint8_t enabled = regs_[screen ? reg::kTsw : reg::kTmw];
    SpanList* lists = &lists_[6 * screen];
    for (int layer = 0; layer < 5; ++layer) {
      const Setting& s = settings_[layer];
      if (!(enabled & (1 << layer)) || (!s.enable1 && !s.enable2))
        FullLine(lists[layer]);
      else
        BuildList(lists[layer], layer, true);
    }
    const int cgwsel = regs_[reg::kCgwsel];
    const bool colourWindow = settings_[5].enable1 || settings_[5].enable2;
    SpanList& last = lists[5];
    last = SpanList{};
    if (screen == 0) {
      switch (cgwsel >> 6) {
        case 0: break;
        case 3: FullLine(last); break;
        default:
          if (colourWindow) BuildList(last, 5, (cgwsel >> 6) == 1);
      }
    } else {
      switch ((cgwsel >> 4) & 3) {
        case 3: break;
        case 0: FullLine(last); break;
        default:
          if (colourWindow) BuildList(last, 5, ((cgwsel >> 4) & 3) == 2);
          else FullLine(last);
      }
    }
  }
  if (hiresOutput_ && hiresMode_) DoubleSpans();
}

void PpuWindow::InvertSpans(SpanList& l) {
  SpanList out;
  switch (l.count) {
    case 0: FullLine(out); break;
    case 1:
      out.count = 2;
      out.starts[0] = 0; out.ends[0] = l.starts[0];
      out.starts[1] = l.ends[0]; out.ends[1] = 255;
      break;
    case 2:
      out.count = 3;
      out.starts[0] = 0; out.ends[0] = l.starts[0];
      out.starts[1] = l.ends[0]; out.ends[1] = l.starts[1];
      out.starts[2] = l.ends[1]; out.ends[2] = 255;
      break;
    default:  // three spans reach both edges of the line
      out.count = 2;
      out.starts[0] = l.ends[0]; out.ends[0] = l.starts[1];
      out.starts[1] = l.ends[1]; out.ends[1] = l.starts[2];
      break;
  }
  l = out;
}

void PpuWindow::CompactSpans(SpanList& l) {
  int n = 0;
  for (int i = 0; i < l.count && i < 3; ++i) {
    if (l.starts[i] < l.ends[i]) {
      l.starts[n] = l.starts[i];
      l.ends[n] = l.ends[i];
      ++n;
    }
  }
  l.count = n;
}

void PpuWindow::DoubleSpans() {
  for (SpanList& l : lists_)
    for (int i = 0; i < l.count; ++i) {
      l.starts[i] *= 2;
      l.ends[i] *= 2;
    }
}

}  // namespace console
