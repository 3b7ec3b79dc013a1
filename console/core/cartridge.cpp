#include "console/core/cartridge.h"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

constexpr size_t kCopierHeader = 512;

// Reads a header byte; bytes past the image read as 0.
uint8_t HeaderByte(const uint8_t* image, size_t length, size_t offset) {
  return offset < length ? image[offset] : 0;
}
uint16_t HeaderWord(const uint8_t* image, size_t length, size_t offset) {
  return uint16_t(HeaderByte(image, length, offset) | HeaderByte(image, length, offset + 1) << 8);
}

bool ChecksumPairAt(const uint8_t* image, size_t length, size_t x) {
  if (x + 0x20 > length) return false;
  uint16_t complement = uint16_t(image[x + 0x1C] | image[x + 0x1D] << 8);
  uint16_t checksum = uint16_t(image[x + 0x1E] | image[x + 0x1F] << 8);
  return complement == uint16_t(~checksum);
}

size_t InterleavedHeader(size_t length) { return (length / 65536) * 32768 + 0x7FC0; }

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
  return ChecksumPairAt(image, length, shifted ? 0x7FC0 : 0xFFC0);
}

bool Cartridge::HasLoHeader(const uint8_t* image, size_t length, bool interleaved) {
  return ChecksumPairAt(image, length, interleaved ? InterleavedHeader(length) : 0x7FC0);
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

  size_t header = 0x7FC0;
  bool hi = false, lo = false, inter = false;
  int count = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    hi = HasHiHeader(image, length, false);
    lo = HasLoHeader(image, length, false);
    inter = HasLoHeader(image, length, true);
    count = int(hi) + 2 * int(lo) + int(inter);
    if (hi) {
      header = 0xFFC0;
    } else if (lo) {
      header = 0x7FC0;
    } else if (inter) {
      interleaved_ = true;
      header = InterleavedHeader(length);
    } else if (pass == 1) {
      size_t skip = std::min(kCopierHeader, length);
      image += skip;
      length -= skip;
      continue;
    } else {
      header = 0x7FC0;
    }
    break;
  }

  romLength_ = int(length / 8192 * 8192);
  for (int i = 0; i < 21; ++i) title_[i] = char(HeaderByte(image, length, header + i));
  title_[21] = 0;
  mapMode_ = HeaderByte(image, length, header + 0x15);
  sramCode_ = HeaderByte(image, length, header + 0x18);
  vectors_[kNativeNmi] = HeaderWord(image, length, header + 0x2A);
  vectors_[kNativeIrq] = HeaderWord(image, length, header + 0x2E);
  vectors_[kEmulationNmi] = HeaderWord(image, length, header + 0x3A);
  vectors_[kReset] = HeaderWord(image, length, header + 0x3C);
  vectors_[kEmulationIrq] = HeaderWord(image, length, header + 0x3E);

  if (count <= 1) {
    hiRom_ = hi;
  } else {
    switch (mapMode_ & 0x0F) {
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
