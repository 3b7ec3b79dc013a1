// Snapshot files (".SV0"): a 44-byte header with a few configuration fields
// and the mounted disks, then the device state block. A file is checked
// whole (header, body length against the file, the block's record walk)
// before anyone acts on it, and written whole under a temporary name before
// it replaces the old one.
//
//   0  16  magic "KyxLE Snapshot  "      28  2  Clock (signed)
//  16   1  version 1                     30  2  ERAMSize (unsigned)
//  17   1  sub-version (below 2)         32  2  SubCpuSpeed
//  18   2  disk index of drive 0 and 1   34  2  CpuClockMode
//  20   4  body length                   36  4  Flags (bit 31: compressed, never set)
//  24   4  BASIC                         40  4  Flag2
//  44   -  body: the device state block
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/framework/config_record.h"

namespace machine {

inline constexpr char kSnapshotMagic[16] = {'K', 'y', 'x', 'L', 'E', ' ', 'S', 'n',
                                            'a', 'p', 's', 'h', 'o', 't', ' ', ' '};
inline constexpr size_t kSnapshotHeaderSize = 44;
inline constexpr uint8_t kSnapshotVersion = 1;
inline constexpr uint8_t kSnapshotSubVersion = 1;
inline constexpr uint8_t kSnapshotNoDisk = 0xFF;
// Far above any machine's block (8 MB of extended RAM, two sound boards);
// a larger length is a damaged file, not a bigger machine.
inline constexpr uint32_t kMaxSnapshotBody = 64u << 20;
// The Flags bits a snapshot brings back: 0, 2, 4, 7, 8, 9, 11, 15, 18, 19, 25.
inline constexpr uint32_t kSnapshotFlagsMask = 0x020C8B95;

struct SnapshotHeader {
  uint8_t version = kSnapshotVersion;
  uint8_t sub_version = kSnapshotSubVersion;
  uint8_t disk[2] = {kSnapshotNoDisk, kSnapshotNoDisk};
  uint32_t body_length = 0;
  int32_t basic = 0;
  int32_t clock = 0;
  int32_t eram_size = 0;
  int32_t sub_cpu_speed = 0;
  int32_t cpu_clock_mode = 0;
  uint32_t flags = 0;
  uint32_t flag2 = 0;

  bool operator==(const SnapshotHeader&) const = default;
};

enum class SnapshotError {
  kNone,
  kOpen,          // the file did not open
  kShortHeader,   // fewer than 44 bytes
  kMagic,         // not a snapshot of this program
  kVersion,       // version other than 1
  kSubVersion,    // sub-version 2 or later
  kBodyTooLarge,  // a length no machine writes
  kShortBody,     // the file ends inside the body
  kBadBlock,      // the device records do not walk to their end inside the body
  kNoMemory,
  kWrite,         // the file could not be written or put in place
  kDevices,       // the machine's devices refused the records
};

const char* SnapshotErrorText(SnapshotError error);

// The header of a snapshot of the running machine: its configuration copy,
// the disks in the two drives (kSnapshotNoDisk for an empty drive).
SnapshotHeader MakeSnapshotHeader(const ConfigRecord& config, uint8_t disk0, uint8_t disk1,
                                  uint32_t body_length);
// What a loaded snapshot puts into the machine's configuration copy.
void ApplySnapshotHeader(const SnapshotHeader& header, ConfigRecord* config);

void EncodeSnapshotHeader(const SnapshotHeader& header, uint8_t out[kSnapshotHeaderSize]);
SnapshotError DecodeSnapshotHeader(const uint8_t* bytes, size_t size, SnapshotHeader* header);

// True when the records of a device state block, walked by their sizes,
// reach the {0, 0} end inside `size` bytes.
bool CheckStateBlockLayout(const uint8_t* block, size_t size);

struct SnapshotFile {
  SnapshotHeader header;
  std::vector<uint8_t> body;  // exactly header.body_length bytes
};

// Reads and checks a whole snapshot; `out` is only filled on success.
SnapshotError ReadSnapshotFile(const char* path, SnapshotFile* out);
// Writes header and body to a temporary file beside `path`, then puts it
// in place; the old file stays when anything fails.
SnapshotError WriteSnapshotFile(const char* path, const SnapshotHeader& header, const uint8_t* body,
                                size_t size);

}  // namespace machine
