// The global error code of machine set-up and its messages.
#pragma once

namespace machine {

class ErrorState {
 public:
  enum Code : int {
    kNone = -1,
    kGeneral = 0,
    kOutOfMemory = 1,
  };
  static void Set(int code);
  static int Get();
  // The message of code 0 or 1; null for any other code.
  static const char* GetMessage();
  static const char* GetMessage(int code);
};

}  // namespace machine
