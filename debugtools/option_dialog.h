// A small modal dialog of the debug tools: a text of up to 16 characters,
// one of three choices and a flag that only the first choice allows.
#pragma once

#include <windows.h>

namespace debugtools {

class OptionDialog {
 public:
  static constexpr int kTextSize = 16;

  // True when closed with OK; text, choice and flag start cleared.
  bool Show(HINSTANCE instance, HWND parent);

  const char* Text() const { return text_; }
  int Choice() const { return choice_; }
  bool Flag() const { return flag_; }

 private:
  static INT_PTR CALLBACK StaticProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  char text_[kTextSize + 1] = {};
  int choice_ = 0;
  bool flag_ = false;
};

}  // namespace debugtools
