// The keyboard device: the PC-8801's 16-row key matrix (IN ports 0x00-0x0F)
// computed from the host's keys. Key messages on the UI thread fill the down
// table; once a frame the emulation thread fetches the whole keyboard state
// from the UI thread, and each row is evaluated at most once per frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "frontend/portable/key_tables.h"
#include "machine/framework/chip_device.h"
#include "machine/framework/config_record.h"
#include "machine/framework/host_seams.h"

namespace frontend {

class StatusBar;

// What the keyboard device needs of the window (UM_GETKEYSTATE on Windows).
class KeyHost {
 public:
  // Sets up the hand-over (its event); false when it cannot.
  virtual bool Prepare() = 0;
  // Asks the UI thread for the 256-byte keyboard state (bit 7 held, bit 0
  // toggled) and waits at most 10 ms; false when no answer came in time.
  virtual bool FetchKeyState(uint8_t* state) = 0;
  // The keyboard subtype (GetKeyboardType(1)).
  virtual uint32_t KeyboardSubtype() = 0;

 protected:
  ~KeyHost() = default;
};

class KeyMatrix final : public machine::KeyboardDevice {
 public:
  // OUT 0x108 reset, OUT 0x10B vertical retrace, IN 0x00-0x0F rows.
  static const machine::Connector kConnectors[];
  const machine::Connector* Connectors() const override { return kConnectors; }
  static constexpr uint32_t kWaitMs = 10;

  explicit KeyMatrix(StatusBar* status = nullptr);

  bool Init(KeyHost* host);
  void ApplyConfig(const machine::ConfigRecord& record);

  // From WM_KEYDOWN / WM_KEYUP (and F10's system-key messages).
  void KeyDown(uint32_t vk, uint32_t lparam);
  void KeyUp(uint32_t vk, uint32_t lparam);
  // False while the window is inactive or a menu is open.
  void SetActive(bool on);

  void Reset();
  void VSync(uint32_t data);
  uint32_t ReadRow(uint32_t port);

  bool uses_table_b() const { return table_ == &kKeyTableB; }

  const machine::DeviceDesc* GetDesc() const override;

 private:
  bool TestPair(const KeyPair& pair) const;
  bool IsDown(int index) const { return down_[index].load(std::memory_order_relaxed) != 0; }
  void SetDown(int index, uint8_t value) { down_[index].store(value, std::memory_order_relaxed); }
  void ForgetRows();

  StatusBar* status_;
  KeyHost* host_ = nullptr;
  std::atomic<const KeyTable*> table_{&kKeyTableA};
  std::atomic<bool> active_{false};
  std::atomic<bool> ten_key_{false};
  std::atomic<bool> two_cursor_{false};
  std::atomic<uint8_t> basic_{0};
  std::array<std::atomic<int>, kMatrixRows> rows_;  // -1: not computed this frame
  std::array<uint8_t, 256> key_state_{};            // emulation thread only
  std::array<uint8_t, 256> idle_state_{};           // fetched while inactive, for the lamps
  // Extended flag x 256 + virtual key; written by the UI thread.
  std::array<std::atomic<uint8_t>, 512> down_;
};

}  // namespace frontend
