// The monitors of one machine, behind one object for the program.
#include "debugtools/monitor_windows.h"

#include "debugtools/resource.h"

namespace debugtools {

// Only the I/O monitor is handed the emulation lock. The others are bound to the machine in Init.
MonitorWindows::MonitorWindows(machine::Machine& machine, machine::EmulationLock& lock)
    : machine_(machine), io_(machine, lock) {}

MonitorWindows::~MonitorWindows() { CloseAll(); }

bool MonitorWindows::Init() {
  // The && chain stops at the first monitor that fails, and a false ready_ makes Show return null.
  ready_ = io_.Init() &&
           memory_.Init(MAKEINTRESOURCEA(IDD_MEMORY_MONITOR), machine_) &&
           registers_.Init(&machine_.Cpu1(), &machine_.Cpu2());
  return ready_;
}

MonitorWindow& MonitorWindows::Get(Which which) {
  switch (which) {
    case kIoMonitor: return io_;
    case kMemoryMonitor: return memory_;
    // The register monitor, and any value outside the enum, fall through to registers_.
    case kRegisterMonitor: break;
  }
  return registers_;
}

HWND MonitorWindows::Show(Which which, HWND owner, bool show) {
  if (!ready_) return nullptr;
  MonitorWindow& window = Get(which);
  // The program's own module is passed because it holds the linked dialog templates.
  HWND shown = window.Show(GetModuleHandleA(nullptr), owner, show);
  if (shown) {
    ShowWindow(shown, SW_SHOW);
    SetForegroundWindow(shown);
  }
  return shown;
}

bool MonitorWindows::IsOpen(Which which) { return Get(which).Window() != nullptr; }

void MonitorWindows::CloseAll() {
  // Hiding needs no instance or parent, so null is passed for both.
  for (Which w : {kIoMonitor, kMemoryMonitor, kRegisterMonitor}) Get(w).Show(nullptr, nullptr, false);
}

}  // namespace debugtools
