/*
 * Checks a whole T88 image in one pass and turns it into a list of tags, keeping the file bytes so
 * that data tags can point into them. Parse walks the tag chain from just past the header, checks
 * every length against the bytes left before reading it, and stops at the end tag, ignoring
 * anything after it. Bytes and tags are only taken over once the whole chain has passed, so a
 * failure at any tag leaves the image empty.
 */
#include "machine/pc88/t88_image.h"

#include <cstring>
#include <utility>

#include "machine/framework/chip_device.h"

namespace machine {

namespace {

constexpr char kHeader[] = "PC-8801 Tape Image(T88)";  // with its NUL: 24 bytes
constexpr size_t kHeaderSize = sizeof(kHeader);
constexpr size_t kTagHead = 4;
constexpr uint16_t kVersion100 = 0x0100;
constexpr size_t kIntervalFields = 8;     // u32 start, u32 duration
constexpr size_t kDataFields = 12;        // ... u16 count, u16 type

}  // namespace

const char* T88ErrorText(T88Error error) {
  switch (error) {
    case T88Error::kNone: return "no error";
    case T88Error::kNoFile: return "the tape image cannot be read";
    case T88Error::kTooLarge: return "the tape image is too large";
    case T88Error::kBadHeader: return "not a T88 tape image";
    case T88Error::kNoVersion: return "the tape image does not start with version 1.00";
    case T88Error::kTruncated: return "the tape image is cut short";
    case T88Error::kShortTag: return "a tag of the tape image is too short";
    case T88Error::kCountPastTag: return "a data tag holds fewer bytes than it counts";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "unknown error";
}

void T88Image::Clear() {
  bytes_.clear();
  tags_.clear();
}

T88Error T88Image::Parse(std::vector<uint8_t> bytes) {
  Clear();
  if (bytes.size() > kMaxSize) return T88Error::kTooLarge;
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kHeader, kHeaderSize) != 0)
    return T88Error::kBadHeader;

  std::vector<T88Tag> tags;
  const uint8_t* base = bytes.data();
  size_t at = kHeaderSize;
  for (;;) {
    // at never passes the size, so this subtraction cannot wrap; a file that runs out before any
    // end tag fails here.
    if (bytes.size() - at < kTagHead) return T88Error::kTruncated;
    uint16_t id = ReadLE16(base + at);
    size_t length = ReadLE16(base + at + 2);
    at += kTagHead;
    if (bytes.size() - at < length) return T88Error::kTruncated;
    const uint8_t* p = base + at;
    // Only the first tag is checked this way; later version tags are accepted without their value
    // being read.
    if (tags.empty() && (id != kT88Version || length < 2 || ReadLE16(p) != kVersion100))
      return T88Error::kNoVersion;

    T88Tag tag = {id, 0, 0, 0, 0, 0};
    switch (id) {
      case kT88End:
      case kT88Version:
        break;
      case kT88Blank:
      case kT88Space:
      case kT88Mark:
        if (length < kIntervalFields) return T88Error::kShortTag;
        tag.start = ReadLE32(p);
        tag.duration = ReadLE32(p + 4);
        break;
      case kT88Data:
        if (length < kDataFields) return T88Error::kShortTag;
        tag.start = ReadLE32(p);
        tag.duration = ReadLE32(p + 4);
        tag.count = ReadLE16(p + 8);
        tag.type = ReadLE16(p + 10);
        // For example, a data tag of length 20 leaves 8 bytes after its 12 field bytes, so any
        // count above 8 fails.
        if (tag.count > length - kDataFields) return T88Error::kCountPastTag;
        tag.data = uint32_t(at + kDataFields);
        break;
      default:
        // An unknown tag is skipped without being stored, and only after the first tag has passed
        // the version check.
        at += length;
        continue;  // a tag this reader does not know
    }
    tags.push_back(tag);
    at += length;
    if (id == kT88End) break;
  }
  bytes_ = std::move(bytes);
  tags_ = std::move(tags);
  return T88Error::kNone;
}

}  // namespace machine
