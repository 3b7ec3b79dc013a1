// Thin Windows glue behind the portable shell's seams.
#include "frontend/win32_host.h"

#include <mmsystem.h>

#include <cstring>

#include "frontend/portable/title_rules.h"

namespace frontend {

bool Win32HostClock::QueryFrequency(uint64_t* hz) {
  LARGE_INTEGER f;
  // On failure *hz is left untouched.
  if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) return false;
  *hz = uint64_t(f.QuadPart);
  return true;
}

uint32_t Win32HostClock::ReadCounter() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  // Only the low 32 bits: at 10 MHz the value wraps about every 429 seconds.
  return uint32_t(c.QuadPart);
}

uint32_t Win32HostClock::ReadMilliseconds() { return timeGetTime(); }
// Every BeginPeriod needs a matching EndPeriod.
void Win32HostClock::BeginPeriod() { timeBeginPeriod(1); }
void Win32HostClock::EndPeriod() { timeEndPeriod(1); }
void Win32HostClock::Sleep(uint32_t ms) { ::Sleep(ms); }

Win32Thread::~Win32Thread() {
  if (thread_) CloseHandle(thread_);
}

DWORD WINAPI Win32Thread::Entry(LPVOID self) {
  auto* t = static_cast<Win32Thread*>(self);
  t->body_(t->arg_);
  return 0;
}

// Refuses while a handle is held; a finished thread counts until Join or Terminate releases it.
bool Win32Thread::Start(void (*body)(void*), void* arg) {
  if (thread_) return false;
  body_ = body;
  arg_ = arg;
  thread_ = CreateThread(nullptr, 0, &Entry, this, 0, nullptr);
  return thread_ != nullptr;
}

bool Win32Thread::Join(uint32_t ms) {
  if (!thread_) return true;
  // On timeout the handle is kept, so Join can be retried or Terminate called.
  if (WaitForSingleObject(thread_, ms) != WAIT_OBJECT_0) return false;
  CloseHandle(thread_);
  thread_ = nullptr;
  return true;
}

void Win32Thread::Terminate() {
  if (!thread_) return;
  TerminateThread(thread_, 1);
  // Waits for the thread to end before closing its handle.
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

bool PrivateProfileStore::GetString(const char* path, const char* section, const char* key, std::string* value) {
  // An absent key and an empty one read alike, as for GetPrivateProfileInt.
  char text[256];
  // A value longer than 255 characters comes back cut short; n excludes the terminator.
  DWORD n = GetPrivateProfileStringA(section, key, "", text, sizeof text, path);
  if (n == 0) return false;
  value->assign(text, n);
  return true;
}

bool PrivateProfileStore::PutString(const char* path, const char* section, const char* key, const char* value) {
  return WritePrivateProfileStringA(section, key, value, path) != FALSE;
}

uint32_t WinmmJoystick::DeviceCount() { return joyGetNumDevs(); }

uint32_t WinmmJoystick::ReadPosition(uint32_t* x, uint32_t* y, uint32_t* buttons) {
  JOYINFO info{};
  // The fields come from the zeroed JOYINFO if the call fails; the caller checks the returned
  // code.
  MMRESULT result = joyGetPos(JOYSTICKID1, &info);
  *x = info.wXpos;
  *y = info.wYpos;
  *buttons = info.wButtons;
  return result;
}

Win32KeyHost::~Win32KeyHost() {
  // By the time the device goes the window is gone, and with it any request
  // still waiting in its queue.
  if (exchange_) {
    CloseHandle(exchange_->event);
    DeleteCriticalSection(&exchange_->lock);
    delete exchange_;
  }
}

bool Win32KeyHost::Prepare() {
  if (exchange_) return true;
  // Auto-reset, so each wait consumes one answer.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!event) return false;
  exchange_ = new Exchange;
  InitializeCriticalSection(&exchange_->lock);
  exchange_->event = event;
  std::memset(exchange_->state, 0, sizeof exchange_->state);
  return true;
}

bool Win32KeyHost::FetchKeyState(uint8_t* state) {
  if (!exchange_) return false;
  ResetEvent(exchange_->event);  // a late answer to an earlier request is stale
  // The UI thread runs Answer on this request and sets the event; without an answer within kWaitMs
  // the call fails and leaves state untouched.
  if (!PostMessageA(window_, UM_GETKEYSTATE, WPARAM(exchange_), 0)) return false;
  if (WaitForSingleObject(exchange_->event, KeyMatrix::kWaitMs) != WAIT_OBJECT_0) return false;
  EnterCriticalSection(&exchange_->lock);
  std::memcpy(state, exchange_->state, sizeof exchange_->state);
  LeaveCriticalSection(&exchange_->lock);
  return true;
}

// Runs on the window's thread, whose keyboard state GetKeyboardState reports; the event is set
// even when the read fails, leaving the earlier state.
LRESULT Win32KeyHost::Answer(WPARAM wparam, LPARAM) {
  auto* exchange = reinterpret_cast<Exchange*>(wparam);
  if (!exchange) return 0;
  BYTE keys[256];
  if (GetKeyboardState(keys)) {
    EnterCriticalSection(&exchange->lock);
    std::memcpy(exchange->state, keys, sizeof keys);
    LeaveCriticalSection(&exchange->lock);
  }
  SetEvent(exchange->event);
  return 0;
}

uint32_t Win32KeyHost::KeyboardSubtype() { return uint32_t(GetKeyboardType(1)); }

}  // namespace frontend
