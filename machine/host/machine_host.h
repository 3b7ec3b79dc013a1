// The emulated PC-8801 as the shell sees it: the machine together with the
// emulation thread and its lock and the host joystick (both the shell's,
// lent through HostPlatform), the sound output and the link to the settings
// sheet. It starts and stops the machine, resets it, applies
// configurations, connects the keyboard and the sound sources, hands its
// parts to extension modules by interface identifier, and saves and loads
// snapshot files.
//
// Everything that touches the running machine from another thread holds the
// emulation lock: reset, configuration and snapshots here, each emulated
// slice on the emulation thread.
#pragma once

#include <cstdint>

#include "machine/framework/config_record.h"
#include "machine/framework/host_seams.h"
#include "machine/host/snapshot_file.h"
#include "machine/host/sound_output.h"
#include "machine/pc88/machine.h"

namespace machine {

class DriveBay;
class TapeDevice;

// A 16-byte interface identifier.
struct InterfaceId {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];

  bool operator==(const InterfaceId&) const = default;
};

// The identifiers MachineHost::QueryInterface answers, and what the pointer
// it returns points to.
namespace iid {
inline constexpr InterfaceId kMainBusConnect = {0x328ABDEA, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};  // PortConnect
inline constexpr InterfaceId kSubBusConnect = {0x328ABDEB, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};   // PortConnect
inline constexpr InterfaceId kMainBusIo = {0x328ABDEC, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};       // PortAccess
inline constexpr InterfaceId kSubBusIo = {0x328ABDED, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};        // PortAccess
inline constexpr InterfaceId kMainMemoryManager = {0x328ABDEE, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};  // MemoryManager
inline constexpr InterfaceId kMainMemoryAccess = {0x328ABDF0, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};   // MemoryAccess
inline constexpr InterfaceId kSubMemoryManager = {0x328ABDEF, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};   // MemoryManager
inline constexpr InterfaceId kSubMemoryAccess = {0x328ABDF1, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};    // MemoryAccess
inline constexpr InterfaceId kSoundControl = {0x328ABDF2, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};       // SoundControl
inline constexpr InterfaceId kScheduler = {0x328ABDF3, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};          // EventScheduler
inline constexpr InterfaceId kTime = {0x328ABDF4, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};               // EmulatedTime
inline constexpr InterfaceId kClock = {0x44F8E15C, 0x7E9F, 0x11D3, {0xBD, 0x51, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};              // MachineClock
inline constexpr InterfaceId kDmaTransfer = {0x328ABDF5, 0x7E10, 0x11D3, {0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};        // DmaTransfer
inline constexpr InterfaceId kSheetPages = {0x32694F5A, 0x7F25, 0x11D3, {0xBD, 0x53, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};         // the settings sheet
inline constexpr InterfaceId kLock = {0xEDE65456, 0x8F85, 0x11D3, {0xBD, 0x81, 0x00, 0xA0, 0xC9, 0x0A, 0xC9, 0xDA}};               // EmulationLock
}  // namespace iid

// Enter and leave the emulation lock (also offered to extension modules).
class EmulationLock {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

 protected:
  ~EmulationLock() = default;
};

// Holds the emulation lock for a scope, and lets it go however the scope ends.
class EmulationLockGuard {
 public:
  explicit EmulationLockGuard(EmulationLock* lock) : lock_(lock) { lock_->Lock(); }
  ~EmulationLockGuard() { lock_->Unlock(); }
  EmulationLockGuard(const EmulationLockGuard&) = delete;
  EmulationLockGuard& operator=(const EmulationLockGuard&) = delete;

 private:
  EmulationLock* lock_;
};

// What the host borrows from the shell and the platform: the emulation
// thread with its lock, the host's joystick, the sound drivers (null: no
// sound). The thread and the joystick outlive the host.
struct HostPlatform {
  EmulationThread& thread;
  HostPad& joystick;
  SoundDriverFactory* sound;
};

class MachineHost : public Machine, public FrameMachine, public EmulationLock {
 public:
  static constexpr int32_t kStartClock = 40;
  static constexpr int32_t kStartSpeed = 100;

  explicit MachineHost(const HostPlatform& platform);
  ~MachineHost() override;

  // Machine, buses, devices and ROMs; sound; joystick; inputs; the (idle)
  // emulation thread. Stops at the first failing step.
  bool Init(void* window, DrawTarget* draw, DriveBay* drives, KeyboardDevice* keys, void* sheet,
            TapeDevice* tape);
  // The keyboard on the main bus, then the sound sources (board 1, board 2,
  // beeper) on the mixer.
  bool ConnectInputs(KeyboardDevice* keys);
  bool Cleanup();

  void Reset();
  // Takes a copy for the machine; in `record` itself, SoundMode and the
  // Flag2 sound-quality bits follow SoundEnable and SoundQuality.
  void ApplyConfig(ConfigRecord& record);

  // False when the file was not written (nothing replaces an older file).
  bool SaveSnapshot(const char* path);
  // The file is checked whole before the machine is touched; a snapshot the
  // devices refuse leaves the machine as it was. With `image_path`, the
  // drives are mounted again with the disks the snapshot names.
  bool LoadSnapshot(const char* path, const char* image_path = nullptr);
  // Why the last snapshot operation failed.
  SnapshotError LastSnapshotError() const { return snapshot_error_; }

  // The interface for `id` (see iid), or null.
  void* QueryInterface(const InterfaceId& id);

  // EmulationLock: the emulation thread's critical section.
  void Lock() override { thread_.lock().Enter(); }
  void Unlock() override { thread_.lock().Leave(); }

  // FrameMachine: what the emulation thread runs.
  int32_t GetFramePeriod() override { return Machine::GetFramePeriod(); }
  void SignalFrameStart() override { Machine::SignalFrameStart(); }
  int32_t Proceed(int32_t ticks, int32_t clock, int32_t effective_clock) override {
    return Machine::Proceed(ticks, clock, effective_clock);
  }
  bool IsLogoRunning() override { return Machine::IsLogoRunning(); }
  void UpdateScreen(bool full_refresh) override { Machine::UpdateScreen(full_refresh); }

  SoundOutput& Sound() { return sound_; }
  const ConfigRecord& Config() const { return config_; }

 private:
  // Configuration into the machine without taking the lock (the callers hold it).
  void ApplyConfigLocked(ConfigRecord& record);

  void* sheet_ = nullptr;
  DrawTarget* draw_ = nullptr;
  DriveBay* drives_ = nullptr;
  EmulationThread& thread_;
  HostPad& joystick_;
  SoundOutput sound_;
  ConfigRecord config_;
  SnapshotError snapshot_error_ = SnapshotError::kNone;
};

}  // namespace machine
