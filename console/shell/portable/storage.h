// The title's persistent data: the embedded game image, the battery RAM in
// "save.dat" and the ten state slots.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/system/system.h"
#include "console/shell/portable/host_control.h"
#include "console/shell/portable/settings.h"

namespace shell {

// Where a title keeps the 32-bit length word of its embedded stream.
enum class ImageLayout { kLengthFirst, kLengthLast };

// The range-coded stream inside an embedded blob; empty when the length word
// does not match the blob.
std::span<const uint8_t> FindEmbeddedStream(std::span<const uint8_t> blob, ImageLayout layout);

// Writes `bytes` to a new file beside `path`, then puts it in place of `path`:
// the old file is replaced only by a complete one. False when anything failed.
bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);

// Reads a whole file of at most `limit` bytes; false when missing, unreadable or larger.
bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);

inline constexpr size_t kMaxImageBytes = 16u << 20;
inline constexpr size_t kMaxBatteryBytes = 512u << 10;  // the core's battery buffer

class Storage {
 public:
  explicit Storage(uint32_t bot) : bot_(bot) {}

  // Decodes the embedded stream and "save.dat" and loads them into `system`.
  // Returns false when the image does not decode (no game is loaded then). An
  // unreadable "save.dat" is reported through `host` and left out.
  bool BootGame(console::System& system, std::span<const uint8_t> stream, HostControl* host);
  // Writes the battery RAM to "save.dat" (nothing when there is none).
  bool SaveBatteryRam(console::System& system);
  // F1 saves and F2 restores the slot named by the highest digit key held.
  void PollStateHotkeys(console::System& system, HostControl& host, const Settings& settings);

  const std::string& batteryFileName() const { return batteryFileName_; }

 private:
  void SaveSlot(console::System& system, HostControl& host, int slot, const std::string& path);
  void RestoreSlot(console::System& system, HostControl& host, int slot, const std::string& path);

  uint32_t bot_;
  std::string batteryFileName_;
  bool hotkeyState_[4] = {};
};

}  // namespace shell
