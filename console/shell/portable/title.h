// The values in which the two console titles differ; each program links one
// definition of kTitle.
#pragma once

#include <cstdint>

#include "console/shell/portable/range_coder.h"
#include "console/shell/portable/storage.h"

namespace shell {

struct TitleValues {
  const char* className;
  const char* caption;
  const char* iniName;     // appended to the program's folder
  int initialHeight;       // surface and display height before the first frame
  int croppedLines;        // bottom lines of each frame that are never shown
  ImageLayout imageLayout;
  uint32_t bot;            // the range coder's bottom limit
};

extern const TitleValues kTitle;

}  // namespace shell
