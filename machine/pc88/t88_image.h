// T88 cassette images: a 24-byte header ("PC-8801 Tape Image(T88)" and a
// NUL), then tags {u16 id, u16 length, data}, up to an end tag. Every length
// and byte count is checked against the file before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine {

enum T88TagId : uint16_t {
  kT88End = 0x0000,
  kT88Version = 0x0001,
  kT88Blank = 0x0100,
  kT88Data = 0x0101,
  kT88Space = 0x0102,
  kT88Mark = 0x0103,  // carrier
};

// Data tag type bit 8: a byte lasts 44 time units, else 88.
inline constexpr uint16_t kT88FastBytes = 0x0100;
// Tape time units per second.
inline constexpr uint32_t kT88UnitsPerSecond = 4800;

enum class T88Error {
  kNone,
  kNoFile,
  kTooLarge,
  kBadHeader,
  kNoVersion,     // the first tag is not the version tag of 0x0100
  kTruncated,     // the file ends inside a tag or before the end tag
  kShortTag,      // a tag too short for its fields
  kCountPastTag,  // a data tag's byte count runs past its length
};

const char* T88ErrorText(T88Error error);

struct T88Tag {
  uint16_t id;        // end, blank, data, space or mark; others are dropped
  uint32_t start;     // time units
  uint32_t duration;  // time units
  uint32_t data;      // data tags: offset of the first byte in the image
  uint16_t count;     // data tags: bytes
  uint16_t type;      // data tags
};

class T88Image {
 public:
  static constexpr size_t kMaxSize = 32u << 20;

  // Replaces the image; on an error the image is left empty.
  T88Error Parse(std::vector<uint8_t> bytes);
  void Clear();

  bool Empty() const { return tags_.empty(); }
  // Starts with the version tag; the last is the end tag.
  const std::vector<T88Tag>& Tags() const { return tags_; }
  const uint8_t* Bytes(const T88Tag& tag) const { return bytes_.data() + tag.data; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<T88Tag> tags_;
};

}  // namespace machine
