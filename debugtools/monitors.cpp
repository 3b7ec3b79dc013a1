// The I/O, memory and register monitors.
#include "debugtools/monitors.h"

#include "debugtools/resource.h"
#include "machine/disk/sub_board.h"
#include "machine/pc88/main_memory.h"

namespace debugtools {

// ---- I/O monitor ------------------------------------------------------------

IoMonitorWindow::IoMonitorWindow(machine::Machine& machine, machine::EmulationLock& lock)
    : machine_(machine), lock_(lock) {}

// OnClose returns at once when connected_ is already false, so running it here after the window
// has closed already disconnects nothing twice.
IoMonitorWindow::~IoMonitorWindow() {
  // Off the bus under the lock before the monitor goes.
  Show(nullptr, nullptr, false);
  OnClose();
}

// The scroll range is kScrollLines rows of ports and the text is rewritten every kPeriod timer
// ticks; this returns true whatever the base Init did.
bool IoMonitorWindow::Init() {
  MonitorWindow::Init(MAKEINTRESOURCEA(IDD_IO_MONITOR));
  SetScrollRange(kScrollLines);
  SetTimerPeriod(kPeriod);
  return true;
}

// The port monitor is attached under the emulation lock to the bus that sub_bus_ selects.
// connected_ records whether Connect succeeded, so OnClose only detaches what was attached.
void IoMonitorWindow::OnOpen() {
  machine::EmulationLockGuard hold(&lock_);
  connected_ = monitor_.Connect(sub_bus_ ? &machine_.SubBus() : &machine_.MainBus());
}

// Returning early when not connected lets the destructor and a bus switch both call this without a
// second Disconnect.
void IoMonitorWindow::OnClose() {
  if (!connected_) return;
  machine::EmulationLockGuard hold(&lock_);
  monitor_.Disconnect();
  connected_ = false;
}

// Rows start at the scroll position, so scrolling moves through the ports a row at a time.
void IoMonitorWindow::UpdateText() { WritePortRows(TextGrid(), monitor_, ScrollPosition()); }

INT_PTR IoMonitorWindow::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) {
    switch (LOWORD(wparam)) {
      case IDM_IO_CLEAR:
        monitor_.Clear();
        break;
      case IDM_IO_MAIN_BUS:
      case IDM_IO_SUB_BUS: {
        // An open monitor always connects again, to the same bus too, and
        // so starts afresh.
        bool open = Window() != nullptr;
        if (open) OnClose();
        // The flag changes between close and open, so OnOpen picks the new bus; with no window
        // only the flag changes, and the next OnOpen uses it.
        sub_bus_ = LOWORD(wparam) == IDM_IO_SUB_BUS;
        if (open) OnOpen();
        break;
      }
    }
  } else if (message == WM_INITMENU) {
    HMENU menu = reinterpret_cast<HMENU>(wparam);
    // The two items act as a pair, so exactly one of them is checked, matching sub_bus_.
    CheckMenuItem(menu, IDM_IO_MAIN_BUS, MF_BYCOMMAND | (sub_bus_ ? MF_UNCHECKED : MF_CHECKED));
    CheckMenuItem(menu, IDM_IO_SUB_BUS, MF_BYCOMMAND | (sub_bus_ ? MF_CHECKED : MF_UNCHECKED));
  }
  // Every message, the handled commands included, still reaches the base dialog procedure.
  return MonitorWindow::DialogProc(window, message, wparam, lparam);
}

// ---- memory monitor ---------------------------------------------------------

MemoryMonitorWindow::~MemoryMonitorWindow() { Show(nullptr, nullptr, false); }

// Either memory may be absent; its fields in ViewedMemory are then left at their defaults. This
// returns false only when the viewer refuses the set.
bool MemoryMonitorWindow::Init(const char* template_name, machine::Machine& machine) {
  MonitorWindow::Init(template_name);
  machine::MainMemory* main = machine.Memory();
  machine::SubBoard* sub = machine.Sub();
  ViewedMemory memory;
  if (main) {
    memory.rom = main->Rom();
    memory.rom_size = machine::MainMemory::kRomAreaSize;
    memory.ram = main->MainRam();
    memory.ram_size = machine::MainMemory::kRamSize;
    memory.text_ram = main->TextRam();
    memory.text_ram_size = machine::MainMemory::kTextRamSize;
  }
  if (sub) {
    memory.sub_rom = sub->Rom();
    memory.sub_rom_size = machine::SubBoard::kRomSize;
    memory.sub_ram = sub->Ram();
    memory.sub_ram_size = machine::SubBoard::kRamSize;
  }
  if (!viewer_.Init(memory)) return false;
  kind_ = 0;
  variant_ = MemoryViewer::kVariantRom0;
  fast_text_ = true;
  // 0x10000 / 16 gives 4096 rows, one for each 16-byte line of the 64 KB space.
  SetScrollRange(kScrollLines);
  SetTimerPeriod(kPeriod);
  return true;
}

// When kind_ is not ROM 0 it is passed twice; for kind_ = kRom1 the call is SelectBank(kRom1,
// kRom1, 0, 0, fast_text_).
void MemoryMonitorWindow::ApplyView() {
  // The variant counts only where ROM 0 is selected.
  viewer_.SelectBank(kind_, kind_ == MemoryViewer::kRom0 ? variant_ : kind_, 0, 0, fast_text_);
  // Redraws at once, so the new bank layout shows without waiting for the timer.
  Refresh();
}

void MemoryMonitorWindow::UpdateText() {
  // Scroll position 0x100 starts the dump at 0x100 * 16 = 0x1000.
  uint32_t address = uint32_t(ScrollPosition()) * kBytesPerRow;
  machine::PageBus& bus = viewer_.Bus();
  // The check on address stops the dump at 0xfff0; at position 4095 only one row is printed,
  // however tall the grid is.
  for (int row = 0; row < Grid().Rows() && address < 0x10000; ++row) {
    Printf("%.4x: ", unsigned(address));
    // Bytes are read through the viewer's bus, so they are what the selected bank layout maps at
    // each address.
    for (int k = 0; k < kBytesPerRow; ++k, ++address) Printf("%.2x ", unsigned(bus.Read8(address)));
    Put("\n");
  }
}

INT_PTR MemoryMonitorWindow::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      // The base runs first so the dialog exists before ApplyView refreshes it.
      INT_PTR result = MonitorWindow::DialogProc(window, message, wparam, lparam);
      ApplyView();
      return result;
    }
    case WM_COMMAND: {
      int command = LOWORD(wparam);
      // Close becomes a WM_CLOSE and returns without passing through the base or reapplying the
      // view.
      if (command == IDM_MEM_CLOSE) {
        SendMessageA(window, WM_CLOSE, 0, 0);
        return TRUE;
      }
      switch (command) {
        case IDM_MEM_ROM0: kind_ = MemoryViewer::kRom0; break;
        case IDM_MEM_ROM1: kind_ = MemoryViewer::kRom1; break;
        case IDM_MEM_RAM: kind_ = 0; break;
        case IDM_MEM_SUB: kind_ = MemoryViewer::kSubSystem; break;
        case IDM_MEM_VARIANT_ROM0: variant_ = MemoryViewer::kVariantRom0; break;
        case IDM_MEM_VARIANT_EXT0:
        case IDM_MEM_VARIANT_EXT1:
        case IDM_MEM_VARIANT_EXT2:
        case IDM_MEM_VARIANT_EXT3:
          // The command IDs are taken as consecutive: EXT2 gives kVariantExtRom + 2.
          variant_ = MemoryViewer::kVariantExtRom + (command - IDM_MEM_VARIANT_EXT0);
          break;
        case IDM_MEM_TEXT_OFF: fast_text_ = false; break;
        case IDM_MEM_TEXT_ON: fast_text_ = true; break;
      }
      // Unmatched commands also reach the base and reapply the view.
      INT_PTR result = MonitorWindow::DialogProc(window, message, wparam, lparam);
      ApplyView();
      return result;
    }
    case WM_INITMENU: {
      HMENU menu = reinterpret_cast<HMENU>(wparam);
      auto check = [&](int command, bool on) {
        CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
      };
      check(IDM_MEM_ROM0, kind_ == MemoryViewer::kRom0);
      check(IDM_MEM_ROM1, kind_ == MemoryViewer::kRom1);
      check(IDM_MEM_RAM, kind_ == 0);
      check(IDM_MEM_SUB, kind_ == MemoryViewer::kSubSystem);
      check(IDM_MEM_VARIANT_ROM0, variant_ == MemoryViewer::kVariantRom0);
      for (int k = 0; k < 4; ++k)
        check(IDM_MEM_VARIANT_EXT0 + k, variant_ == MemoryViewer::kVariantExtRom + k);
      check(IDM_MEM_TEXT_OFF, !fast_text_);
      check(IDM_MEM_TEXT_ON, fast_text_);
      // The variant items are greyed unless ROM 0 is the kind. The loop below walks the numeric ID
      // range from VARIANT_ROM0 to EXT3.
      UINT enable = MF_BYCOMMAND | (kind_ == MemoryViewer::kRom0 ? MF_ENABLED : MF_GRAYED);
      for (int command = IDM_MEM_VARIANT_ROM0; command <= IDM_MEM_VARIANT_EXT3; ++command)
        EnableMenuItem(menu, command, enable);
      break;
    }
  }
  return MonitorWindow::DialogProc(window, message, wparam, lparam);
}

// ---- register monitor -------------------------------------------------------

RegisterMonitorWindow::~RegisterMonitorWindow() { Show(nullptr, nullptr, false); }

// Both pointers are stored even when one is null. UpdateText dereferences both, so the window is
// only usable when this returned true.
bool RegisterMonitorWindow::Init(machine::Z80Cpu* main, machine::Z80Cpu* sub) {
  MonitorWindow::Init(MAKEINTRESOURCEA(IDD_REGISTER_MONITOR));
  main_ = main;
  sub_ = sub;
  SetTimerPeriod(kPeriod);
  return main_ && sub_;
}

// The whole client area is painted dark green first. The base is then told to draw in full,
// whatever flag was passed in.
void RegisterMonitorWindow::Draw(HDC dc, bool) {
  RECT all = {};
  GetClientRect(Window(), &all);
  FillRectColour(dc, all, kDarkGreen);
  SetTextColor(dc, MonitorGrid::kWhite);
  MonitorWindow::Draw(dc, true);
}

void RegisterMonitorWindow::UpdateText() {
  WriteRegisters(TextGrid(), main_->GetRegisters(), sub_->GetRegisters());
}

}  // namespace debugtools
