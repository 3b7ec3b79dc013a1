/*
 * Keeps one error code for the whole process, kNone until Set stores another, with no lock around
 * it; GetMessage() looks up whichever code is stored now.
 */
#include "machine/framework/error_state.h"

namespace machine {

namespace {
int g_code = ErrorState::kNone;
}

void ErrorState::Set(int code) { g_code = code; }
int ErrorState::Get() { return g_code; }
const char* ErrorState::GetMessage() { return GetMessage(g_code); }

const char* ErrorState::GetMessage(int code) {
  switch (code) {
    case kGeneral:
      return "エラーです";
    case kOutOfMemory:
      return "メモリが不足しています";
    default:
      return nullptr;
  }
}

}  // namespace machine
