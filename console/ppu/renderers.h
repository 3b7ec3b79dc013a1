// Line renderers: each draws one layer of one line through its LayerLine,
// under the record's span list, where its depth codes win the depth test.
#pragma once

#include "console/ppu/layer_line.h"

namespace console {

using LayerRenderer = void (*)(LayerLine&);

// Dispatchers, by depth and tile size; they draw the mosaic case themselves.
void DrawBgLine2bpp(LayerLine& l);
void DrawBgLine4bpp(LayerLine& l);
void DrawBgLine8bpp(LayerLine& l);
void DrawBgLine2bpp16(LayerLine& l);
void DrawBgLine4bpp16(LayerLine& l);
void DrawBgLine8bpp16(LayerLine& l);
// Offset per tile (BG1 and BG2 of modes 2 and 4).
void DrawBgLineOpt2bpp(LayerLine& l);
void DrawBgLineOpt4bpp(LayerLine& l);
void DrawBgLineOpt8bpp(LayerLine& l);
void DrawBgLineOpt2bpp16(LayerLine& l);
void DrawBgLineOpt4bpp16(LayerLine& l);
void DrawBgLineOpt8bpp16(LayerLine& l);
// No mosaic, no offsets.
void DrawBgLinePlain2bpp(LayerLine& l);
void DrawBgLinePlain4bpp(LayerLine& l);
void DrawBgLinePlain8bpp(LayerLine& l);
void DrawBgLinePlain2bpp16(LayerLine& l);
void DrawBgLinePlain4bpp16(LayerLine& l);
void DrawBgLinePlain8bpp16(LayerLine& l);
// 16-column tiles of modes 5 and 6.
void DrawBgLineHires2bpp(LayerLine& l);
void DrawBgLineHires4bpp(LayerLine& l);

void DrawMode7Line(LayerLine& l);

// The sprite layer; the hires form doubles sprite pixels when the record says so.
void DrawObjLine(LayerLine& l);
void DrawObjLineHires(LayerLine& l);

}  // namespace console
