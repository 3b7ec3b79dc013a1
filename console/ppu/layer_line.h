// The records the picture processor's renderers share: window span lists,
// the per-layer line record, the mode 7 parameters and decoded sprites.
#pragma once

#include <cstdint>

#include "console/core/types.h"

namespace console {

// Up to three column spans, both ends included, sorted by column.
struct SpanList {
  int count = 0;
  int ends[3] = {};
  int starts[3] = {};
};

struct Mode7Params {
  int a = 0, b = 0, c = 0, d = 0;  // signed, 8 fraction bits
  int hScroll = 0;
  int vScroll = 0;                 // BG1VOFS + 1
  int centreX = 0, centreY = 0;
  uint8_t vFlip = 0;
  uint8_t hFlip = 0;
  uint8_t screenOver = 0;          // M7SEL bits 6-7
};

struct SpriteEntry {
  int x = 0;                        // -256..255
  int y = 0;                        // -16..239
  uint8_t depthCode = 0;
  int tile = 0;                     // first 4-bitplane tile, not yet masked
  uint8_t attribute = 0;            // OAM byte 3
  int size = 8;
  const Pixel15* palette = nullptr;
};

// Everything a renderer needs to draw one layer of one line.
struct LayerLine {
  int layer = 0;                    // 0-3 BG1-BG4, 4 OBJ
  int mode = 0;
  Pixel15* destination = nullptr;   // frame row or sub line
  uint8_t* depth = nullptr;         // main or sub depth buffer
  int line = 0;
  const uint8_t* vram = nullptr;
  int charBase = 0;                 // VRAM words
  int tileBase = 0;                 // charBase in tiles of the layer's depth
  uint8_t* tilePixels = nullptr;
  uint8_t* tileStates = nullptr;
  const uint8_t* maps[4] = {};      // upper left, upper right, lower left, lower right
  int hScroll = 0;
  int vScroll = 0;                  // BGnVOFS + 1
  const Pixel15* palette = nullptr;
  uint8_t codes[2] = {};            // low, high priority
  const SpanList* spans = nullptr;
  uint8_t mosaicOn = 0;
  int mosaicSize = 1;
  uint8_t offsetPerTile = 0;
  const uint8_t* offsetMaps[4] = {};
  int offsetScroll[2] = {};         // BG3HOFS, BG3VOFS
  uint8_t spriteStatus = 0;         // bit 7 time over, bit 6 range over
  uint8_t doubled = 0;              // each sprite pixel covers two output columns
  const uint8_t* visibleSprites = nullptr;
  const SpriteEntry* spriteTable = nullptr;
  Mode7Params* mode7 = nullptr;
  int width = 256;                  // output columns of the destination line
};

}  // namespace console
