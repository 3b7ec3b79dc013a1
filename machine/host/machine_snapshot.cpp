// Whole-machine snapshots over the snapshot file unit.
#include "machine/host/machine_snapshot.h"

#include <new>
#include <vector>

#include "machine/disk/drive_bay.h"

namespace machine {

namespace {

uint8_t DiskIndex(DriveBay* drives, int drive) {
  return drives ? uint8_t(drives->GetMountedIndex(drive)) : kSnapshotNoDisk;
}

bool StateOf(DeviceRegistry& registry, std::vector<uint8_t>* block) {
  try {
    block->assign(registry.GetStatusSize(), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return registry.SaveStatus(block->data(), block->size());
}

}  // namespace

SnapshotError SaveMachineSnapshot(DeviceRegistry& registry, const ConfigRecord& config, DriveBay* drives,
                                  const char* path) {
  std::vector<uint8_t> body;
  if (!StateOf(registry, &body)) return SnapshotError::kNoMemory;
  const SnapshotHeader header =
      MakeSnapshotHeader(config, DiskIndex(drives, 0), DiskIndex(drives, 1), uint32_t(body.size()));
  return WriteSnapshotFile(path, header, body.data(), body.size());
}

SnapshotError LoadMachineSnapshot(DeviceRegistry& registry, const ConfigRecord& config, const char* path,
                                  const std::function<void(const ConfigRecord&)>& apply_and_reset,
                                  ConfigRecord* loaded, SnapshotHeader* header) {
  // Nothing is touched until the whole file has been read and checked.
  SnapshotFile file;
  SnapshotError error = ReadSnapshotFile(path, &file);
  if (error != SnapshotError::kNone) return error;

  // What the machine is now, to go back to when its devices refuse the file
  // (a copy: applying a configuration may change what `config` refers to).
  const ConfigRecord before = config;
  std::vector<uint8_t> backup;
  if (!StateOf(registry, &backup)) return SnapshotError::kNoMemory;

  ConfigRecord next = before;
  ApplySnapshotHeader(file.header, &next);
  apply_and_reset(next);
  if (!registry.LoadStatus(file.body.data(), file.body.size())) {
    apply_and_reset(before);
    registry.LoadStatus(backup.data(), backup.size());
    return SnapshotError::kDevices;
  }
  *loaded = next;
  if (header) *header = file.header;
  return SnapshotError::kNone;
}

}  // namespace machine
