// The shell's status lamps as the emulated machine drives them: the floppy
// controller lights a drive's lamp, the machine refreshes them once a frame.
#pragma once

namespace machine {

class StatusLamps {
 public:
  // kind: the drive works in high-density mode; on: a command is in progress.
  virtual void SetDriveLamp(int drive, bool kind, bool on) = 0;
  virtual void Update() = 0;

 protected:
  ~StatusLamps() = default;
};

}  // namespace machine
