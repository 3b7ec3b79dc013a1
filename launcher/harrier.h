// The launcher's global state and the calls between its window side
// (harrier.cpp) and its installation side (install.cpp).
#pragma once

#include <windows.h>

#include "launcher/logic.h"

namespace harrier {

struct ImageRecord {
  HBITMAP bitmap = nullptr;  // DIB section
  HPALETTE palette = nullptr;
  int width = 0;
  int height = 0;
};

extern HINSTANCE instance;
extern HWND window;
extern bool ready;
extern MenuAnimation menu;
extern DWORD lastTick;
extern ImageRecord images[kImageCount];
extern Arena arena;
extern InstallState install;

// Installation side.
void DetectInstallation();
bool CdHoldsCollection(const std::string& drive);
void RunMenuAction(int item);

}  // namespace harrier
