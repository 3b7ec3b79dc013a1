// A MachineHost as the title program builds it, on the project's ROM set,
// character ROM and logo and (optionally) a boot disk, with the platform replaced by plain parts:
// a clock that stands still, an emulation thread the test drives itself,
// no joystick, and a sound driver that plays nothing but lets the test pull
// the sound as a card would.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/portable/emu_thread.h"
#include "frontend/portable/host_joystick.h"
#include "machine/disk/drive_bay.h"
#include "machine/host/machine_host.h"
#include "machine/pc88/calendar_clock.h"
#include "machine/pc88/host_clock.h"
#include "machine_fixture.h"

namespace hosttest {

class StillClock : public frontend::HostClock {
 public:
  bool QueryFrequency(uint64_t* hz) override {
    *hz = 1000000;
    return true;
  }
  uint32_t ReadCounter() override { return 0; }
  uint32_t ReadMilliseconds() override { return 0; }
  void BeginPeriod() override {}
  void EndPeriod() override {}
  void Sleep(uint32_t) override {}
};

class IdleThread : public frontend::WorkerThread {
 public:
  bool Start(void (*)(void*), void*) override {
    ++starts;
    return true;
  }
  bool Join(uint32_t) override { return true; }
  void Terminate() override {}
  int starts = 0;
};

class NoJoystick : public frontend::JoystickReader {
 public:
  uint32_t DeviceCount() override { return 0; }
  uint32_t ReadPosition(uint32_t*, uint32_t*, uint32_t*) override { return kUnplugged; }
};

// One driver at a time; it keeps the stream it was given.
class SilentCard : public machine::SoundDriverFactory {
 public:
  class Driver : public machine::SoundDriver {
   public:
    explicit Driver(SilentCard* card) : card_(card) {}
    ~Driver() override { Cleanup(); }
    bool Init(machine::SampleStream* stream, void*, uint32_t rate, int, int) override {
      card_->stream = stream;
      card_->rate = rate;
      return true;
    }
    bool Cleanup() override {
      card_->stream = nullptr;
      return true;
    }

   private:
    SilentCard* card_;
  };
  std::unique_ptr<machine::SoundDriver> Create(machine::SoundDriverKind) override {
    return std::make_unique<Driver>(this);
  }
  machine::SampleStream* stream = nullptr;
  uint32_t rate = 0;
};

// The calendar's host clock, stopped at one moment, so that the calendar's
// record does not change with the wall clock between two looks.
class StoppedCalendar : public machine::HostClock {
 public:
  int64_t Now() override { return 0; }
  bool ToLocal(int64_t, machine::LocalTime* out) override {
    *out = {1970, 1, 1, 0, 0, 0, 4};
    return true;
  }
  bool FromLocal(const machine::LocalTime&, int64_t* seconds) override {
    *seconds = 0;
    return true;
  }
};

// What a title's configuration gives after the INI file: 8 MHz, sound on at
// 44100 Hz with a 200 ms buffer, real-time speed.
inline machine::ConfigRecord HostConfig() {
  machine::ConfigRecord c = pc88test::TitleConfig();
  c.SoundEnable = 1;
  c.SoundQuality = 3;
  c.SoundBuffer = 200;
  c.Speed = 1000;
  c.RefreshTiming = 1;
  return c;
}

struct HostTitle {
  explicit HostTitle(const std::vector<uint8_t>& disk = {}, machine::ConfigRecord start = HostConfig())
      : config(start) {
    resources.Add("BOOT", pc88test::ProjectBoot());
    resources.Add("TROM", pc88test::ProjectTrom());
    resources.Add("LOGO", pc88test::ProjectLogo());
    if (!disk.empty()) resources.Add("DISK", disk);
    scope = std::make_unique<machine::ScopedResourceSource>(resources);
    ok = host.Init(nullptr, &frame, &bay, nullptr, &sheet, nullptr);
    if (!ok) return;
    host.Calendar()->SetHostClock(&calendar);
    host.ApplyConfig(config);
    if (!disk.empty()) ok = bay.Mount(0, "*DISK", false, 0, false) && bay.GetMountedIndex(0) == 0;
    host.Reset();
  }

  // One frame as the emulation thread runs it, with the sound card pulling
  // what the frame's emulated time is worth; `sound` gets the samples.
  void Frame(std::vector<int16_t>* sound = nullptr) {
    const int32_t period = host.GetFramePeriod();
    host.SignalFrameStart();
    if (!host.IsLogoRunning()) emulation.Execute(config.Clock, period, config.Clock);
    host.Sound().Update(nullptr);
    sound_ticks += period;
    const int64_t due = sound_ticks * int64_t(card.rate) / 100000;
    if (card.stream && due > pulled) {
      const int n = int(due - pulled);
      std::vector<int16_t> buffer(2 * size_t(n));
      card.stream->Get(buffer.data(), n);
      if (sound) sound->insert(sound->end(), buffer.begin(), buffer.end());
    }
    pulled = due;
    host.UpdateScreen(false);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // The start-up logo's frames, the machine standing still, as every start
  // of the title shows them.
  void PastLogo() {
    while (host.IsLogoRunning()) Frame();
  }

  std::vector<uint8_t> State() {
    std::vector<uint8_t> block(host.Registry().GetStatusSize());
    host.Registry().SaveStatus(block.data(), block.size());
    return block;
  }
  const uint8_t* Ram() { return host.Memory()->MainRam(); }

  pc88test::PackedResources resources;
  std::unique_ptr<machine::ScopedResourceSource> scope;
  pc88test::FrameTarget frame;
  StillClock clock;
  IdleThread thread;
  NoJoystick joystick;
  SilentCard card;
  StoppedCalendar calendar;
  int sheet = 0;  // stands in for the settings sheet
  machine::DriveBay bay;  // outlives the machine: its disks are written last
  // The shell's parts the host borrows, made on the plain ones above.
  frontend::EmuThread emulation{clock, thread};
  frontend::HostJoystick pad{joystick};
  machine::MachineHost host{machine::HostPlatform{emulation, pad, &card}};
  machine::ConfigRecord config;
  bool ok = false;
  int64_t sound_ticks = 0;
  int64_t pulled = 0;
};

}  // namespace hosttest
