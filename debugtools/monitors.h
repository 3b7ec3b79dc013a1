// The three monitors on the monitor window: the last value written to each
// port of a bus, fading with age; a memory map of the machine as a chosen
// CPU and bank set-up would see it; the registers of both Z80s.
#pragma once

#include "debugtools/monitor_window.h"
#include "debugtools/portable/memory_viewer.h"
#include "debugtools/portable/port_monitor.h"
#include "machine/host/machine_host.h"
#include "machine/pc88/machine.h"

namespace debugtools {

class IoMonitorWindow final : public MonitorWindow {
 public:
  static constexpr int kScrollLines = 16;  // 16 ports a row
  static constexpr UINT kPeriod = 50;

  IoMonitorWindow(machine::Machine& machine, machine::EmulationLock& lock);
  ~IoMonitorWindow() override;

  bool Init();
  bool WatchesSubBus() const { return sub_bus_; }
  const PortMonitor& Monitor() const { return monitor_; }

 protected:
  INT_PTR DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  void UpdateText() override;
  void OnOpen() override;
  void OnClose() override;

 private:
  machine::Machine& machine_;
  machine::EmulationLock& lock_;
  PortMonitor monitor_;
  bool sub_bus_ = false;
  bool connected_ = false;
};

class MemoryMonitorWindow final : public MonitorWindow {
 public:
  static constexpr int kBytesPerRow = 16;
  static constexpr int kScrollLines = 0x10000 / kBytesPerRow;
  static constexpr UINT kPeriod = 50;

  ~MemoryMonitorWindow() override;

  // Binds the viewer to the machine's memories; starts with RAM below
  // 0x6000, ROM 0's last 8 KB above it, and the fast text RAM.
  bool Init(const char* template_name, machine::Machine& machine);
  virtual void ApplyView();

  int Kind() const { return kind_; }
  int Variant() const { return variant_; }
  bool FastText() const { return fast_text_; }

 protected:
  INT_PTR DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  void UpdateText() override;

 private:
  MemoryViewer viewer_;
  int kind_ = 0;
  int variant_ = MemoryViewer::kVariantRom0;
  bool fast_text_ = true;
};

class RegisterMonitorWindow final : public MonitorWindow {
 public:
  static constexpr Colour kDarkGreen = 0x113300;
  static constexpr UINT kPeriod = 50;

  ~RegisterMonitorWindow() override;

  bool Init(machine::Z80Cpu* main, machine::Z80Cpu* sub);

 protected:
  void Draw(HDC dc, bool full) override;
  void UpdateText() override;

 private:
  machine::Z80Cpu* main_ = nullptr;
  machine::Z80Cpu* sub_ = nullptr;
};

}  // namespace debugtools
