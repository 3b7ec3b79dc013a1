/*
 * Keeps the game's persistent data. BootGame range-decodes the embedded image and the battery file
 * and hands both to the core, and SaveBatteryRam range-encodes the core's battery RAM back to that
 * file. PollStateHotkeys saves or restores numbered slot files in the state-record format. Files
 * are written through WriteFileReplacing and read through ReadWholeFile with a size cap.
 * SaveBatteryRam does nothing until BootGame has set batteryFileName_, which also names the slot
 * files.
 */
#include "console/shell/portable/storage.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "console/core/types.h"
#include "console/shell/portable/range_coder.h"
#include "console/shell/portable/state_file.h"

namespace shell {
namespace {

constexpr const char* kBatteryFile = "save.dat";
constexpr const char* kCannotOpen = "%sが開けません";
// A slot file the core writes is under 1 MB; anything far larger is not ours.
constexpr size_t kMaxStateFileBytes = 16u << 20;
// A range-coded battery RAM is barely larger than the RAM itself.
constexpr size_t kMaxBatteryFileBytes = 2 * kMaxBatteryBytes + 4096;

// Restores the current directory on scope exit.
class DirectoryKeeper {
 public:
  // If the current directory cannot be read, error_ stays set and the destructor changes nothing.
  DirectoryKeeper() { saved_ = std::filesystem::current_path(error_); }
  ~DirectoryKeeper() {
    if (!error_) std::filesystem::current_path(saved_, error_);
  }

 private:
  std::filesystem::path saved_;
  std::error_code error_;
};

}  // namespace

// Length-first blobs hold an LE32 length and then the stream; otherwise the stream ends just
// before a trailing LE32 length. A 100-byte blob ending in length 40 gives room 96 and the stream
// at bytes 56 to 95.
std::span<const uint8_t> FindEmbeddedStream(std::span<const uint8_t> blob, ImageLayout layout) {
  if (blob.size() < 4) return {};
  size_t room = blob.size() - 4;
  if (layout == ImageLayout::kLengthFirst) {
    uint32_t length = console::Le32(blob.data());
    if (length > room) return {};
    return blob.subspan(4, length);
  }
  uint32_t length = console::Le32(blob.data() + room);
  if (length > room) return {};
  return blob.subspan(room - length, length);
}

bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  // The target is replaced only by renaming a completely written and closed temporary file, so a
  // failed write leaves the old file as it was.
  const std::string temp = path + ".new";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Flush and close run even after a failed write, so the handle is always released; either one
  // failing fails the whole write.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  std::error_code error;
  if (ok) std::filesystem::rename(temp, path, error);
  if (!ok || error) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    // The size is checked against the limit before anything is allocated.
    if (size >= 0 && size_t(size) <= limit && std::fseek(f, 0, SEEK_SET) == 0) {
      bytes.resize(size_t(size));
      ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
  }
  std::fclose(f);
  if (!ok) bytes.clear();
  return ok;
}

bool Storage::BootGame(console::System& system, std::span<const uint8_t> stream, HostControl* host) {
  std::vector<uint8_t> image;
  if (!RangeDecode(stream, bot_, kMaxImageBytes, image) || image.empty()) return false;

  std::vector<uint8_t> battery, file;
  // A missing battery file is silent. One that exists but cannot be read or decoded shows a
  // message, and the game boots with no battery data.
  if (ReadWholeFile(kBatteryFile, kMaxBatteryFileBytes, file)) {
    if (!RangeDecode(file, bot_, kMaxBatteryBytes, battery)) {
      battery.clear();
      if (host) host->ShowMessage(kCannotOpen, kBatteryFile);
    }
  } else if (std::filesystem::exists(kBatteryFile)) {
    if (host) host->ShowMessage(kCannotOpen, kBatteryFile);
  }
  batteryFileName_ = kBatteryFile;
  system.LoadGame(image.data(), image.size(), battery.empty() ? nullptr : battery.data(),
                  battery.size());
  return true;
}

bool Storage::SaveBatteryRam(console::System& system) {
  if (batteryFileName_.empty()) return false;
  DirectoryKeeper keep;
  uint8_t* data = nullptr;
  size_t size = 0;
  system.GetSram(data, size);
  // The buffer from GetSram is released with delete[] on every return path.
  std::unique_ptr<uint8_t[]> owned(data);
  if (size == 0) return false;
  std::vector<uint8_t> stream = RangeEncode({data, size}, bot_);
  return WriteFileReplacing(batteryFileName_, stream);
}

void Storage::PollStateHotkeys(console::System& system, HostControl& host, const Settings& settings) {
  if (!settings.stateHotkeysOn) return;
  bool pressed[4] = {};
  int count = settings.hotkeyCount < 4 ? settings.hotkeyCount : 4;
  for (int i = 0; i < count; ++i) {
    bool active = host.IsBindingActive(settings.hotkeys[i]);
    // Only the edge from released to held counts, so a held hotkey acts once.
    pressed[i] = active && !hotkeyState_[i];
    hotkeyState_[i] = active;
  }
  // Only the save and restore hotkeys act here; save wins when both are new in the same poll.
  if (!pressed[1] && !pressed[2]) return;

  DirectoryKeeper keep;
  int slot = 0;
  // The highest held digit picks the slot, 0 when none is held: holding 3 and 5 with save writes
  // "save.sv5".
  for (int digit = 1; digit <= 9; ++digit)
    if (host.IsBindingActive(kTypeKey << 8 | (0x01 + digit))) slot = digit;  // scan codes 0x02-0x0A
  std::string path = StateSlotPath(batteryFileName_, slot);
  if (pressed[1])
    SaveSlot(system, host, slot, path);
  else
    RestoreSlot(system, host, slot, path);
}

void Storage::SaveSlot(console::System& system, HostControl& host, int slot, const std::string& path) {
  console::StateChunk chunks[kMaxStateRecords];
  int count = system.SaveState(chunks);
  std::vector<uint8_t> bytes = EncodeStateRecords(chunks, count);
  // Chunks are freed before the write, whether or not it succeeds; a count of 0 writes an empty
  // file.
  console::FreeChunks(chunks, count);
  if (WriteFileReplacing(path, bytes))
    host.ShowMessage("Save %d", slot);
  else
    host.ShowMessage(kCannotOpen, path.c_str());
}

void Storage::RestoreSlot(console::System& system, HostControl& host, int slot,
                          const std::string& path) {
  std::vector<uint8_t> bytes;
  std::vector<StateRecord> records;
  if (!ReadWholeFile(path, kMaxStateFileBytes, bytes) || !DecodeStateRecords(bytes, records)) {
    host.ShowMessage(kCannotOpen, path.c_str());
    return;
  }
  // The chunks point into `records`, which stays alive until LoadState returns.
  std::vector<console::StateChunk> chunks(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    chunks[i].name = records[i].name.c_str();
    chunks[i].size = uint32_t(records[i].data.size());
    chunks[i].data = records[i].data.data();
  }
  system.LoadState(chunks.data(), int(chunks.size()));
  host.ShowMessage("Restore %d", slot);
}

}  // namespace shell

