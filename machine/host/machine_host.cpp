// The machine host: start-up order, configuration, reset, interfaces by
// identifier, snapshots.
#include "machine/host/machine_host.h"

#include "machine/disk/drive_bay.h"
#include "machine/host/machine_snapshot.h"
#include "machine/pc88/beeper.h"
#include "machine/pc88/joystick_port.h"
#include "machine/sound/opn_port.h"

namespace machine {

namespace {

// SoundQuality 1-3: Flag2 bits 6 and 10 as MachineHost::ApplyConfig sets them.
constexpr struct {
  // The table is indexed by SoundQuality, and entry 0 is never read. Quality 1 sets neither bit, 2
  // sets only the port-mode bit, and 3 sets both.
  bool opn_port_mode;
  bool high_quality;
} kQualityBits[4] = {{false, false}, {false, false}, {true, false}, {true, true}};

}  // namespace

MachineHost::MachineHost(const HostPlatform& platform)
    : thread_(platform.thread), joystick_(platform.joystick), sound_(platform.sound) {}

// Stops the emulation thread in the destructor body, before the members and the Machine base it
// runs are destroyed.
MachineHost::~MachineHost() { Cleanup(); }

bool MachineHost::Init(void* window, DrawTarget* draw, DriveBay* drives, KeyboardDevice* keys, void* sheet,
                       TapeDevice* tape) {
  sheet_ = sheet;
  draw_ = draw;
  drives_ = drives;
  // The machine comes first, because ConnectInputs needs its main bus and sound sources. The
  // thread starts last, so it never runs a half-built machine; a failing step returns before the
  // thread starts.
  if (!Machine::Init(draw, drives, tape)) return false;
  if (!sound_.Init(this, this, window)) return false;
  if (!joystick_.Detect()) return false;
  if (!ConnectInputs(keys)) return false;
  // These values hold until the first ApplyConfig.
  thread_.SetClock(kStartClock);
  thread_.SetSpeed(kStartSpeed);
  return thread_.Start(this);
}

bool MachineHost::ConnectInputs(KeyboardDevice* keys) {
  if (keys && !MainBus().Connect(keys, keys->Connectors())) return false;
  Opn1()->Connect(&sound_);
  Opn2()->Connect(&sound_);
  Beep()->Connect(&sound_);
  return true;
}

bool MachineHost::Cleanup() { return thread_.Stop(); }

// Reset runs while holding the lock, so no emulated slice runs during it.
void MachineHost::Reset() {
  EmulationLockGuard hold(this);
  Machine::Reset();
}

void MachineHost::ApplyConfig(ConfigRecord& record) {
  // The devices and the sound sources change only between slices.
  EmulationLockGuard hold(this);
  ApplyConfigLocked(record);
}

void MachineHost::ApplyConfigLocked(ConfigRecord& record) {
  // config_ is copied before the sound edits below, so it keeps SoundMode and Flag2 as the caller
  // passed them, while the machine, the sound output and the pause state get the edited record.
  config_ = record;
  thread_.SetClock(EmulationThread::ClockFor(record));
  // For example, a Speed of 1000 gives 100, the value kStartSpeed starts with.
  thread_.SetSpeed(record.Speed / 10);
  thread_.SetRefreshInterval(record.RefreshTiming);

  // If the quality is outside 1-3, SoundMode and Flag2 keep their incoming values.
  if (!record.SoundEnable) {
    record.SoundMode = 0;
  } else if (record.SoundQuality >= 1 && record.SoundQuality <= 3) {
    // With SoundQuality 2, SoundMode becomes 2 and Flag2 gains the port-mode bit and loses the
    // high-quality bit; its other bits are kept.
    const auto& bits = kQualityBits[record.SoundQuality];
    record.SoundMode = record.SoundQuality;
    record.Flag2 = (record.Flag2 & ~(kFlag2OpnPortMode | kFlag2HighQuality)) |
                   (bits.opn_port_mode ? uint32_t(kFlag2OpnPortMode) : 0u) | (bits.high_quality ? uint32_t(kFlag2HighQuality) : 0u);
  }

  if (JoystickPort* port = Machine::Joystick()) port->SetPad(&joystick_);
  Machine::ApplyConfig(record);
  sound_.ApplyConfig(record);
  thread_.SetPause(record);
  if (draw_) draw_->SetOption(0);
}

bool MachineHost::SaveSnapshot(const char* path) {
  EmulationLockGuard hold(this);
  // Saves config_, the last applied copy, with the drives' current disk indexes, and holds the
  // lock so the state block matches a single moment.
  snapshot_error_ = SaveMachineSnapshot(Registry(), config_, drives_, path);
  return snapshot_error_ == SnapshotError::kNone;
}

bool MachineHost::LoadSnapshot(const char* path, const char* image_path) {
  EmulationLockGuard hold(this);
  ConfigRecord loaded;
  SnapshotHeader header;
  // The lock is already held by `hold`, so the callback uses ApplyConfigLocked. It runs with the
  // snapshot's configuration and again with the previous one if the devices refuse. Because it
  // rewrites config_, which is passed by reference, the loader keeps its own copy.
  snapshot_error_ = LoadMachineSnapshot(
      Registry(), config_, path,
      [this](const ConfigRecord& config) {
        ConfigRecord record = config;
        ApplyConfigLocked(record);
        Machine::Reset();
      },
      &loaded, &header);
  // Once the machine was touched, emulated time went elsewhere (or back,
  // after a refusal): the sound starts again from here.
  if (snapshot_error_ == SnapshotError::kNone || snapshot_error_ == SnapshotError::kDevices) sound_.Restart();
  if (snapshot_error_ != SnapshotError::kNone) return false;
  if (image_path && drives_) {
    for (int drive = 0; drive < 2; ++drive) {
      drives_->Unmount(drive);
      // The no-disk index 0xFF becomes -1 through the int8_t cast.
      drives_->Mount(drive, image_path, false, int8_t(header.disk[drive]), false);
    }
  }
  return true;
}

void* MachineHost::QueryInterface(const InterfaceId& id) {
  // Each interface of a bus is its own base, at its own address.
  if (id == iid::kMainBusConnect) return static_cast<PortConnect*>(&MainBus());
  if (id == iid::kMainBusIo) return static_cast<PortAccess*>(&MainBus());
  if (id == iid::kSubBusConnect) return static_cast<PortConnect*>(&SubBus());
  if (id == iid::kSubBusIo) return static_cast<PortAccess*>(&SubBus());
  // Each identifier returns a pointer of a different base type, so callers must convert the void*
  // back to exactly the type listed in iid.
  if (id == iid::kMainMemoryManager) return &MainMemoryManager();
  if (id == iid::kMainMemoryAccess) return static_cast<MemoryAccess*>(&MainMemoryManager());
  if (id == iid::kSubMemoryManager) return &SubMemoryManager();
  if (id == iid::kSubMemoryAccess) return static_cast<MemoryAccess*>(&SubMemoryManager());
  if (id == iid::kSoundControl) return static_cast<SoundControl*>(&sound_);
  if (id == iid::kScheduler) return static_cast<EventScheduler*>(this);
  if (id == iid::kTime) return static_cast<EmulatedTime*>(this);
  if (id == iid::kClock) return static_cast<MachineClock*>(this);
  // Returns null when the machine has no DMA device.
  if (id == iid::kDmaTransfer) return Dma() ? static_cast<DmaTransfer*>(Dma()) : nullptr;
  if (id == iid::kSheetPages) return sheet_;
  if (id == iid::kLock) return static_cast<EmulationLock*>(this);
  return nullptr;
}

}  // namespace machine
