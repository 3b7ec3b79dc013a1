#include <algorithm>

#include "console/ppu/renderers.h"

namespace console {
namespace {

inline int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Colour index at playfield point (U, V) (8 fraction bits); -1 leaves the column as it is.
template <int Over>
inline int Sample(const uint8_t* vram, int U, int V) {
  int tile;
  if (Over != 0 && (unsigned(U) > 0x3FFFFu || unsigned(V) > 0x3FFFFu)) {
    if (Over != 3) return -1;
    tile = 0;
  } else {
    tile = vram[(((V >> 11) & 127) * 128 + ((U >> 11) & 127)) * 2];
  }
  return vram[(tile * 64 + ((V >> 8) & 7) * 8 + ((U >> 8) & 7)) * 2 + 1];
}

inline void Put(LayerLine& l, int x, int idx, uint8_t code) {
  if (idx > 0 && l.depth[x] < code) {
    l.destination[x] = l.palette[idx];
    l.depth[x] = code;
  }
}

template <int Over>
void DrawSpans(LayerLine& l, int U0, int V0, int dU, int dV, uint8_t code, int block) {
  const SpanList& spans = *l.spans;
  for (int i = 0; i < spans.count; ++i) {
    const int start = spans.starts[i], end = spans.ends[i];
    int U = U0 + dU * start, V = V0 + dV * start;
    if (block <= 1) {
      for (int x = start; x <= end; ++x, U += dU, V += dV) Put(l, x, Sample<Over>(l.vram, U, V), code);
    } else {
      // Mosaic blocks from the span's start; the last one stops at the span's end.
      for (int x = start; x <= end; x += block, U += dU * block, V += dV * block) {
        const int idx = Sample<Over>(l.vram, U, V);
        if (idx <= 0) continue;
        const int last = std::min(end, x + block - 1);
        for (int k = x; k <= last; ++k) Put(l, k, idx, code);
      }
    }
  }
}

}  // namespace

void DrawMode7Line(LayerLine& l) {
  const Mode7Params& m = *l.mode7;
  const uint8_t code = l.codes[0];
  const int a = m.hFlip ? -m.a : m.a;
  const int c = m.hFlip ? -m.c : m.c;
  const int s = std::clamp(l.mosaicSize, 1, 16);
  int y = l.line;
  if (m.vFlip) y = 261 - y;
  if (l.mosaicOn) y = s * FloorDiv(y, s);
  y += (m.vScroll - m.centreY) % 1024;
  const int t = (m.hScroll - m.centreX) % 1024;
  const int U0 = a * t + m.b * y + 256 * m.centreX;
  const int V0 = c * t + m.d * y + 256 * m.centreY;
  const int block = l.mosaicOn ? s : 1;
  switch (m.screenOver & 3) {
    case 0: DrawSpans<0>(l, U0, V0, a, c, code, block); break;
    case 3: DrawSpans<3>(l, U0, V0, a, c, code, block); break;
    // Outside the playfield the column stays as it is; mosaic does not group columns here.
    default: DrawSpans<1>(l, U0, V0, a, c, code, 1); break;
  }
}

}  // namespace console
