// The program's one door to the debug monitors: the I/O, memory and
// register monitors of one machine, made on first use and shown over an
// owner window.
//
//   debugtools::MonitorWindows monitors(host, host);  // a MachineHost is both
//   monitors.Init();                                 // after MachineHost::Init
//   monitors.Show(debugtools::MonitorWindows::kRegisterMonitor, app_window);
//
// The dialog templates and menus come with the library (it links its
// resource object into the program). Everything runs on the user interface
// thread; the windows read the running machine without the emulation lock
// and take it only to attach the port monitor to a bus and to detach it.
// Destroy this object (or CloseAll) before the machine.
#pragma once

#include <windows.h>

#include <memory>

#include "debugtools/monitors.h"

namespace debugtools {

class MonitorWindows {
 public:
  enum Which { kIoMonitor, kMemoryMonitor, kRegisterMonitor };

  MonitorWindows(machine::Machine& machine, machine::EmulationLock& lock);
  ~MonitorWindows();
  MonitorWindows(const MonitorWindows&) = delete;
  MonitorWindows& operator=(const MonitorWindows&) = delete;

  // False when a monitor cannot be bound to the machine (not initialised).
  bool Init();
  // Opens (or brings back) a monitor, or closes it with show = false.
  // Returns its window, null when closed or when it could not be made.
  HWND Show(Which which, HWND owner, bool show = true);
  bool IsOpen(Which which);
  void CloseAll();

  IoMonitorWindow& Io() { return io_; }
  MemoryMonitorWindow& Memory() { return memory_; }
  RegisterMonitorWindow& Registers() { return registers_; }

 private:
  MonitorWindow& Get(Which which);

  machine::Machine& machine_;
  IoMonitorWindow io_;
  MemoryMonitorWindow memory_;
  RegisterMonitorWindow registers_;
  bool ready_ = false;
};

}  // namespace debugtools
