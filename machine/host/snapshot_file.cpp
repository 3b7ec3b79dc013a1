// Snapshot files: header codec, the whole-file check and the whole-file write.
#include "machine/host/snapshot_file.h"

#include <cstring>
#include <new>

#include "machine/disk/image_file.h"
#include "machine/framework/chip_device.h"
#include "machine/stream/file_stream.h"

namespace machine {

namespace {

// Header offsets.
constexpr size_t kOffVersion = 16;
constexpr size_t kOffSubVersion = 17;
constexpr size_t kOffDisk0 = 18;
constexpr size_t kOffDisk1 = 19;
constexpr size_t kOffBodyLength = 20;
constexpr size_t kOffBasic = 24;
constexpr size_t kOffClock = 28;
constexpr size_t kOffEramSize = 30;
constexpr size_t kOffSubCpuSpeed = 32;
constexpr size_t kOffCpuClockMode = 34;
constexpr size_t kOffFlags = 36;
constexpr size_t kOffFlag2 = 40;

// Only this Flag2 bit comes back from a snapshot, and every other Flag2 bit keeps the running
// configuration's value.
constexpr uint32_t kFlag2SnapshotMask = kFlag2Board1ByPort;

// Sign-extends, so the bytes FE FF read as 0xFFFE and give -2.
int32_t ReadSigned16(const uint8_t* p) { return int16_t(ReadLE16(p)); }

}  // namespace

// Values outside the enumerators fall through to the text after the switch.
const char* SnapshotErrorText(SnapshotError error) {
  switch (error) {
    case SnapshotError::kNone: return "no error";
    case SnapshotError::kOpen: return "the file did not open";
    case SnapshotError::kShortHeader: return "the file is too short for a snapshot";
    case SnapshotError::kMagic: return "the file is not a snapshot of this program";
    case SnapshotError::kVersion: return "the snapshot's version is not supported";
    case SnapshotError::kSubVersion: return "the snapshot comes from a newer version";
    case SnapshotError::kBodyTooLarge: return "the snapshot's length is damaged";
    case SnapshotError::kShortBody: return "the snapshot is cut short";
    case SnapshotError::kBadBlock: return "the snapshot's device records are damaged";
    case SnapshotError::kNoMemory: return "not enough memory for the snapshot";
    case SnapshotError::kWrite: return "the snapshot could not be written";
    case SnapshotError::kDevices: return "the snapshot does not fit this machine";
  }
  return "unknown error";
}

SnapshotHeader MakeSnapshotHeader(const ConfigRecord& config, uint8_t disk0, uint8_t disk1,
                                  uint32_t body_length) {
  SnapshotHeader h;
  h.disk[0] = disk0;
  h.disk[1] = disk1;
  h.body_length = body_length;
  h.basic = config.BASIC;
  h.clock = config.Clock;
  h.eram_size = config.ERAMSize;
  h.sub_cpu_speed = config.SubCpuSpeed;
  h.cpu_clock_mode = config.CpuClockMode;
  // A written header never claims a compressed body.
  h.flags = config.Flags & ~kFlagCompressedSnapshot;  // bodies are never compressed
  h.flag2 = config.Flag2;
  return h;
}

void ApplySnapshotHeader(const SnapshotHeader& header, ConfigRecord* config) {
  // Only the masked Flags bits come from the file. Bit 1 is not in 0x020C8B95, so it keeps its
  // current value. The disk indexes and the body length never reach the configuration.
  config->Flags = (config->Flags & ~kSnapshotFlagsMask) | (header.flags & kSnapshotFlagsMask);
  config->BASIC = header.basic;
  config->Flag2 = (config->Flag2 & ~kFlag2SnapshotMask) | (header.flag2 & kFlag2SnapshotMask);
  config->ERAMSize = header.eram_size;
  config->Clock = header.clock;
  config->CpuClockMode = header.cpu_clock_mode;
  config->SubCpuSpeed = header.sub_cpu_speed;
}

// `out` needs 44 bytes, and all 44 are written. The 16-bit fields are truncated, so a clock of -2
// is stored as FE FF.
void EncodeSnapshotHeader(const SnapshotHeader& h, uint8_t out[kSnapshotHeaderSize]) {
  std::memcpy(out, kSnapshotMagic, sizeof kSnapshotMagic);
  out[kOffVersion] = h.version;
  out[kOffSubVersion] = h.sub_version;
  out[kOffDisk0] = h.disk[0];
  out[kOffDisk1] = h.disk[1];
  WriteLE32(out + kOffBodyLength, h.body_length);
  WriteLE32(out + kOffBasic, uint32_t(h.basic));
  WriteLE16(out + kOffClock, uint16_t(h.clock));
  WriteLE16(out + kOffEramSize, uint16_t(h.eram_size));
  WriteLE16(out + kOffSubCpuSpeed, uint16_t(h.sub_cpu_speed));
  WriteLE16(out + kOffCpuClockMode, uint16_t(h.cpu_clock_mode));
  WriteLE32(out + kOffFlags, h.flags);
  WriteLE32(out + kOffFlag2, h.flag2);
}

SnapshotError DecodeSnapshotHeader(const uint8_t* bytes, size_t size, SnapshotHeader* header) {
  if (!bytes || size < kSnapshotHeaderSize) return SnapshotError::kShortHeader;
  if (std::memcmp(bytes, kSnapshotMagic, sizeof kSnapshotMagic) != 0) return SnapshotError::kMagic;
  // The version must equal 1 exactly. Sub-versions up to the current one are accepted, and newer
  // ones are rejected.
  if (bytes[kOffVersion] != kSnapshotVersion) return SnapshotError::kVersion;
  if (bytes[kOffSubVersion] > kSnapshotSubVersion) return SnapshotError::kSubVersion;
  SnapshotHeader h;
  h.version = bytes[kOffVersion];
  h.sub_version = bytes[kOffSubVersion];
  h.disk[0] = bytes[kOffDisk0];
  h.disk[1] = bytes[kOffDisk1];
  h.body_length = ReadLE32(bytes + kOffBodyLength);
  h.basic = int32_t(ReadLE32(bytes + kOffBasic));
  h.clock = ReadSigned16(bytes + kOffClock);
  // ERAMSize is read unsigned, so FF FF gives 65535, where the signed fields give -1.
  h.eram_size = ReadLE16(bytes + kOffEramSize);
  h.sub_cpu_speed = ReadSigned16(bytes + kOffSubCpuSpeed);
  h.cpu_clock_mode = ReadSigned16(bytes + kOffCpuClockMode);
  h.flags = ReadLE32(bytes + kOffFlags);
  h.flag2 = ReadLE32(bytes + kOffFlag2);
  // The length cap is checked after decoding, and `header` is written only when every check has
  // passed.
  if (h.body_length > kMaxSnapshotBody) return SnapshotError::kBodyTooLarge;
  *header = h;
  return SnapshotError::kNone;
}

bool CheckStateBlockLayout(const uint8_t* block, size_t size) {
  if (!block) return false;
  size_t pos = 0;
  for (;;) {
    // This check comes before any subtraction involving pos, so size - pos - 8 cannot wrap, and an
    // empty block fails here.
    if (size - pos < 8) return false;
    uint32_t id = ReadLE32(block + pos);
    // Lengths are rounded up to a multiple of 4 in 64 bits, so a length of 0xFFFFFFFF cannot wrap
    // to a small value. A record of length 5 advances pos by 8 + 8 = 16.
    uint64_t padded = (uint64_t(ReadLE32(block + pos + 4)) + 3) & ~uint64_t(3);
    // Any record with id 0 ends the walk, whatever its length field says.
    if (id == 0) return true;
    if (padded > size - pos - 8) return false;
    pos += 8 + size_t(padded);
  }
}

SnapshotError ReadSnapshotFile(const char* path, SnapshotFile* out) {
  FileStream file;
  if (!path || !file.Open(path, kOpenReadOnly)) return SnapshotError::kOpen;
  uint8_t head[kSnapshotHeaderSize];
  int got = file.Read(head, int(sizeof head));
  SnapshotHeader header;
  // A failed read counts as zero bytes, which gives kShortHeader.
  SnapshotError error = DecodeSnapshotHeader(head, got < 0 ? 0 : size_t(got), &header);
  if (error != SnapshotError::kNone) return error;

  // A length past the end of the file is known before anything is allocated.
  if (file.Seek(0, kSeekEnd)) {
    int end = file.Tell();
    if (end >= int(kSnapshotHeaderSize) && uint32_t(end) - kSnapshotHeaderSize < header.body_length)
      return SnapshotError::kShortBody;
  }
  // Returns to the first body byte after the size probe.
  if (!file.Seek(int(kSnapshotHeaderSize), kSeekBegin)) return SnapshotError::kShortBody;

  std::vector<uint8_t> body;
  try {
    body.resize(header.body_length);
  } catch (const std::bad_alloc&) {
    return SnapshotError::kNoMemory;
  }
  // An empty body skips the read and then fails the layout check, because the walk needs at least
  // 8 bytes.
  if (!body.empty() && file.Read(body.data(), int(body.size())) != int(body.size()))
    return SnapshotError::kShortBody;
  if (!CheckStateBlockLayout(body.data(), body.size())) return SnapshotError::kBadBlock;
  // `out` is touched only after every check has passed.
  out->header = header;
  out->body = std::move(body);
  return SnapshotError::kNone;
}

SnapshotError WriteSnapshotFile(const char* path, const SnapshotHeader& header, const uint8_t* body,
                                size_t size) {
  // An oversized body, or a missing body pointer with a nonzero size, is rejected before anything
  // is allocated.
  if (size > kMaxSnapshotBody || (size && !body)) return SnapshotError::kWrite;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(kSnapshotHeaderSize + size);
  } catch (const std::bad_alloc&) {
    return SnapshotError::kNoMemory;
  }
  SnapshotHeader h = header;
  // The written length always comes from `size`, never from the caller's header.
  h.body_length = uint32_t(size);
  EncodeSnapshotHeader(h, bytes.data());
  if (size) std::memcpy(bytes.data() + kSnapshotHeaderSize, body, size);
  // A null or empty path fails only after the bytes have been built, and nothing is written.
  if (!path || !*path) return SnapshotError::kWrite;
  return ReplaceFileWhole(path, bytes.data(), bytes.size()) ? SnapshotError::kNone : SnapshotError::kWrite;
}

}  // namespace machine
