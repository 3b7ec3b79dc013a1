#include "console/core/cartridge.h"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

constexpr size_t kCopierHeader = 512;
constexpr size_t kLoHeader = 0x7FC0;
constexpr size_t kHiHeader = 0xFFC0;

// Header fields, relative to the header.
constexpr size_t kTitle = 0x00;
constexpr size_t kTitleLength = 21;
constexpr size_t kMapMode = 0x15;
constexpr size_t kSramCode = 0x18;
constexpr size_t kComplement = 0x1C;  // u16, the NOT of the checksum
constexpr size_t kChecksum = 0x1E;    // u16
constexpr size_t kNativeNmiVector = 0x2A;
constexpr size_t kNativeIrqVector = 0x2E;
constexpr size_t kEmulationNmiVector = 0x3A;
constexpr size_t kResetVector = 0x3C;
constexpr size_t kEmulationIrqVector = 0x3E;
constexpr size_t kHeaderSize = 0x40;

// Reads a header byte; bytes past the image read as 0.
uint8_t HeaderByte(const uint8_t* image, size_t length, size_t offset) {
  return offset < length ? image[offset] : 0;
}
uint16_t HeaderWord(const uint8_t* image, size_t length, size_t offset) {
  return uint16_t(HeaderByte(image, length, offset) | HeaderByte(image, length, offset + 1) << 8);
}

bool ChecksumPairAt(const uint8_t* image, size_t length, size_t x) {
  if (x + kChecksum + 2 > length) return false;
  return HeaderWord(image, length, x + kComplement) == uint16_t(~HeaderWord(image, length, x + kChecksum));
}

size_t InterleavedHeader(size_t length) { return (length / 65536) * 32768 + kLoHeader; }

// Map-mode byte: bit 5 always set, bit 4 FastROM, low nibble the layout.
constexpr uint8_t kMapModeBase = 0x20;
constexpr uint8_t kMapModeBaseMask = 0xE0;
constexpr uint8_t kMapModeLayout = 0x0F;

bool TitleCharacter(uint8_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF); }

// How much the header at `at` looks like a real one for its layout: the map
// mode agrees with the position, the reset vector lands in ROM, the title
// reads as text. Used only when no checksum pair is found anywhere.
int HeaderLooks(const uint8_t* image, size_t length, size_t at, bool hiRom) {
  if (at + kHeaderSize > length) return 0;
  const uint8_t* h = image + at;
  int score = 0;
  const uint8_t mode = h[kMapMode];
  const int layout = mode & kMapModeLayout;
  if ((mode & kMapModeBaseMask) == kMapModeBase &&
      (hiRom ? (layout == 1 || layout == 5) : (layout == 0 || layout == 2 || layout == 3)))
    ++score;
  // Bank 0 shows ROM at $8000-$FFFF in both layouts.
  if (HeaderWord(image, length, at + kResetVector) >= 0x8000) ++score;
  size_t end = kTitleLength;
  while (end > 0 && h[kTitle + end - 1] == 0) --end;  // NUL padding
  bool text = end > 0;
  bool blank = true;
  for (size_t i = 0; i < end; ++i) {
    text = text && TitleCharacter(h[kTitle + i]);
    blank = blank && h[kTitle + i] == ' ';
  }
  if (text && !blank) ++score;
  return score;
}

}  // namespace

void Cartridge::Free() {
  rom_.Free();
  sram_.Free();
}

int Cartridge::SramUnits() const {
  // Codes above 9 name more than the 512 KB buffer holds: they get the whole buffer.
  if (sramCode_ < 1 || sramCode_ > 16) return 0;
  return 1 << (std::min(sramCode_, 9) + 3);
}

bool Cartridge::HasHiHeader(const uint8_t* image, size_t length, bool shifted) {
  return ChecksumPairAt(image, length, shifted ? kLoHeader : kHiHeader);
}

bool Cartridge::HasLoHeader(const uint8_t* image, size_t length, bool interleaved) {
  return ChecksumPairAt(image, length, interleaved ? InterleavedHeader(length) : kLoHeader);
}

void Cartridge::Deinterleave(uint8_t* destination, const uint8_t* image, size_t length) {
  size_t n = length / 65536;
  for (size_t k = 0; k < n; ++k) {
    std::memcpy(destination + k * 65536, image + (n + k) * 32768, 32768);
    std::memcpy(destination + k * 65536 + 32768, image + k * 32768, 32768);
  }
}

void Cartridge::Load(const uint8_t* image, size_t length, const uint8_t* battery,
                     size_t batteryLength) {
  Free();
  hiRom_ = interleaved_ = loaded_ = false;
  if (!image) length = 0;

  size_t header = kLoHeader;
  bool hi = false, lo = false, inter = false;
  int count = 0;
  const uint8_t* const start = image;
  const size_t fullLength = length;
  for (int pass = 1; pass <= 2; ++pass) {
    hi = HasHiHeader(image, length, false);
    lo = HasLoHeader(image, length, false);
    inter = HasLoHeader(image, length, true);
    count = int(hi) + 2 * int(lo) + int(inter);
    if (hi) {
      header = kHiHeader;
    } else if (lo) {
      header = kLoHeader;
    } else if (inter) {
      interleaved_ = true;
      header = InterleavedHeader(length);
    } else if (pass == 1) {
      size_t skip = std::min(kCopierHeader, length);
      image += skip;
      length -= skip;
      continue;
    } else {
      // No checksum pair anywhere (homebrew often leaves a placeholder). A
      // copier header is there only when the length says so; otherwise the
      // image starts at its first byte. The layout is the one whose header
      // looks real, LoROM when neither does better.
      if (fullLength % 1024 != kCopierHeader) {
        image = start;
        length = fullLength;
      }
      hi = HeaderLooks(image, length, kHiHeader, true) > HeaderLooks(image, length, kLoHeader, false);
      header = hi ? kHiHeader : kLoHeader;
    }
    break;
  }

  romLength_ = int(length / 8192 * 8192);
  for (size_t i = 0; i < kTitleLength; ++i) title_[i] = char(HeaderByte(image, length, header + kTitle + i));
  title_[kTitleLength] = 0;
  mapMode_ = HeaderByte(image, length, header + kMapMode);
  sramCode_ = HeaderByte(image, length, header + kSramCode);
  vectors_[kNativeNmi] = HeaderWord(image, length, header + kNativeNmiVector);
  vectors_[kNativeIrq] = HeaderWord(image, length, header + kNativeIrqVector);
  vectors_[kEmulationNmi] = HeaderWord(image, length, header + kEmulationNmiVector);
  vectors_[kReset] = HeaderWord(image, length, header + kResetVector);
  vectors_[kEmulationIrq] = HeaderWord(image, length, header + kEmulationIrqVector);

  if (count <= 1) {
    hiRom_ = hi;
  } else {
    switch (mapMode_ & kMapModeLayout) {
      case 0:
      case 3: hiRom_ = false; interleaved_ = !lo; break;
      case 1: hiRom_ = true; interleaved_ = !hi; break;
      default: hiRom_ = false; break;
    }
  }

  // The copy is padded to whole 64 KB banks so that every mapped page lies in it.
  size_t padded = (length + 65535) / 65536 * 65536;
  rom_.Allocate(std::max<size_t>(padded, 65536), 0);
  if (interleaved_) {
    Deinterleave(rom_.data(), image, length);
    size_t done = length / 65536 * 65536;
    if (length > done) std::memcpy(rom_.data() + done, image + done, length - done);
  } else if (length) {
    std::memcpy(rom_.data(), image, length);
  }

  sram_.Allocate(kSramBytes, 0xAA);
  if (battery && batteryLength)
    std::memcpy(sram_.data(), battery, std::min(batteryLength, kSramBytes));

  loaded_ = true;
}

}  // namespace console
