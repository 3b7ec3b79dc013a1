// Saving and loading a whole machine's snapshot: the device state block of
// its registry behind a header taken from its configuration and drives.
// Shared by the machine host and the headless runner.
#pragma once

#include <functional>

#include "machine/framework/config_record.h"
#include "machine/framework/device_registry.h"
#include "machine/host/snapshot_file.h"

namespace machine {

class DriveBay;

// Writes the snapshot whole; `drives` may be null (both drives empty).
SnapshotError SaveMachineSnapshot(DeviceRegistry& registry, const ConfigRecord& config, DriveBay* drives,
                                  const char* path);

// Reads and checks the whole file first. Then `apply_and_reset` gets the
// configuration to run with (`config` with the snapshot's fields) and must
// apply it and reset the machine, and the devices load their records. When
// they refuse them, `apply_and_reset` gets `config` back and every device
// its state from before: the machine is as it was. On success `loaded` (and
// `header`, when given) say what the snapshot brought.
SnapshotError LoadMachineSnapshot(DeviceRegistry& registry, const ConfigRecord& config, const char* path,
                                  const std::function<void(const ConfigRecord&)>& apply_and_reset,
                                  ConfigRecord* loaded, SnapshotHeader* header = nullptr);

}  // namespace machine
