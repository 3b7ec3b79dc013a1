// What the draw manager asks of Windows: its backends, the DirectDraw device
// of the window's monitor (looked up at run time: older systems lack the
// functions) and the cursor.
#include "frontend/draw_backends.h"

#include <cstring>

namespace frontend {
namespace {

using MonitorFromWindowFn = HMONITOR(WINAPI*)(HWND, DWORD);
using EnumerateExFn = HRESULT(WINAPI*)(LPDDENUMCALLBACKEXA, LPVOID, DWORD);

// The monitor to match and the device that receives the GUID of the DirectDraw device on it.
struct DeviceSearch {
  HMONITOR monitor;
  DisplayDevice* device;
};

// Returning TRUE continues the enumeration; the first device on the monitor stops it. A null GUID
// leaves the id unchanged.
BOOL WINAPI OnDevice(GUID* guid, LPSTR, LPSTR, LPVOID context, HMONITOR monitor) {
  auto* search = static_cast<DeviceSearch*>(context);
  if (monitor != search->monitor) return TRUE;
  if (guid) std::memcpy(search->device->id, guid, sizeof search->device->id);
  return FALSE;
}

}  // namespace

// One backend per mode; the second argument is ignored and any other mode yields null.
std::unique_ptr<DrawBackend> Win32DrawPlatform::CreateBackend(DrawMode mode, uint32_t) {
  switch (mode) {
    case DrawMode::kFullScreen:
      return std::make_unique<FullScreenDraw>(window_, instance_, lamps_);
    case DrawMode::kWindow:
      return std::make_unique<WindowDraw>(window_);
    case DrawMode::kGdi:
      return std::make_unique<DibDraw>(window_);
    default:
      return nullptr;
  }
}

// True when enumeration succeeded, even if no device matched the monitor; the library is freed
// afterwards, because the GUID has already been copied.
bool Win32DrawPlatform::FindDevice(DisplayDevice* device) {
  auto monitor_from_window = reinterpret_cast<MonitorFromWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "MonitorFromWindow")));
  if (!monitor_from_window) return false;
  HMODULE ddraw = LoadLibraryA("ddraw.dll");
  if (!ddraw) return false;
  bool found = false;
  auto enumerate = reinterpret_cast<EnumerateExFn>(
      reinterpret_cast<void*>(GetProcAddress(ddraw, "DirectDrawEnumerateExA")));
  if (enumerate) {
    DeviceSearch search{monitor_from_window(window_, MONITOR_DEFAULTTOPRIMARY), device};
    found = SUCCEEDED(enumerate(&OnDevice, &search, DDENUM_ATTACHEDSECONDARYDEVICES));
  }
  FreeLibrary(ddraw);
  return found;
}

// ShowCursor moves the display counter up or down by one rather than setting it, so calls must
// pair.
void Win32DrawPlatform::ShowCursor(bool show) { ::ShowCursor(show ? TRUE : FALSE); }

}  // namespace frontend
