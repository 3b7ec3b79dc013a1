/*
 * Turns core state chunks into the slot-file byte layout and back, and names slot files after the
 * battery file. Decoding copies each record's name and data, so the records outlive the file
 * buffer.
 */
#include "console/shell/portable/state_file.h"

#include <algorithm>
#include <cstring>

#include "console/core/types.h"

namespace shell {

std::vector<uint8_t> EncodeStateRecords(const console::StateChunk* chunks, int count) {
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) {
    const console::StateChunk& c = chunks[i];
    // A null name is written as an empty one, and a longer name is cut at 255 bytes, so every
    // written record decodes again.
    const char* name = c.name ? c.name : "";
    size_t length = strnlen(name, kMaxStateName);
    out.insert(out.end(), name, name + length);
    out.push_back(0);
    uint8_t size[4];
    // A chunk without data records size 0.
    console::PutLe32(size, c.data ? c.size : 0);
    out.insert(out.end(), size, size + 4);
    if (c.data) out.insert(out.end(), c.data, c.data + c.size);
  }
  return out;
}

bool DecodeStateRecords(std::span<const uint8_t> file, std::vector<StateRecord>& records) {
  records.clear();
  size_t pos = 0;
  while (pos < file.size() && records.size() < size_t(kMaxStateRecords)) {
    StateRecord record;
    const uint8_t* start = file.data() + pos;
    size_t left = file.size() - pos;
    // Searching at most 256 bytes both bounds the name and keeps memchr inside the file.
    const void* nul = std::memchr(start, 0, std::min(left, kMaxStateName + 1));
    if (!nul) return false;  // no NUL within 256 bytes, or the file ends in the name
    size_t nameLength = static_cast<const uint8_t*>(nul) - start;
    record.name.assign(reinterpret_cast<const char*>(start), nameLength);
    pos += nameLength + 1;
    if (file.size() - pos < 4) return false;
    uint32_t size = console::Le32(file.data() + pos);
    pos += 4;
    if (file.size() - pos < size) return false;  // checked before anything is allocated
    record.data.assign(file.data() + pos, file.data() + pos + size);
    pos += size;
    records.push_back(std::move(record));
  }
  return true;
}

std::string StateSlotPath(const std::string& batteryFileName, int slot) {
  std::string stem = batteryFileName;
  size_t dot = stem.rfind('.');
  // Only the last dot counts; a name without one keeps all of it, so "save" gives "save.sv3".
  if (dot != std::string::npos) stem.resize(dot);
  return stem + ".sv" + std::to_string(slot);
}

}  // namespace shell
