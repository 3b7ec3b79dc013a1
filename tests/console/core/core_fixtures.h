// Stand-ins for the picture and sound units and a small cartridge builder,
// shared by the console core's tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "console/core/bus.h"
#include "console/core/mapper.h"
#include "console/core/units.h"

namespace coretest {

// Records what the bus and the scheduler hand to the picture unit.
class SpyPicture : public console::PictureUnit {
 public:
  struct Write {
    uint16_t address;
    uint8_t value;
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes;
  std::vector<int> renderedLines;
  std::vector<uint32_t> vramIndices;
  std::vector<uint32_t> oamIndices;

  void WriteRegister(uint16_t address, uint8_t value) override { writes.push_back({address, value}); }
  void VramWritten(uint32_t index, uint8_t) override { vramIndices.push_back(index); }
  void OamWritten(uint32_t index, uint8_t) override { oamIndices.push_back(index); }
  void RenderLine(int line) override { renderedLines.push_back(line); }
  void SetFrameBuffer(console::VideoRequest*) override {}
  void Reset() override {}
  int SaveState(console::StateChunk*) override { return 0; }
  void LoadState(const console::StateChunk*, int) override {}
};

// A sound processor whose every instruction costs the same.
class FixedCostSound : public console::SoundUnit {
 public:
  explicit FixedCostSound(console::SoundClock cost) : cost_(cost) {}
  uint64_t consumed = 0;
  console::SoundClock RunInstruction() override {
    consumed += cost_;
    return cost_;
  }
  void RenderAudio(console::AudioRequest&) override {}
  void Reset() override {}
  int SaveState(console::StateChunk*) override { return 0; }
  void LoadState(const console::StateChunk*, int) override {}

 private:
  console::SoundClock cost_;
};

// A LoROM (header at 0x7FC0) or HiROM (0xFFC0) image of `size` bytes with a
// valid checksum pair; byte i of the body is `fill(i)`.
inline std::vector<uint8_t> MakeImage(bool hiRom, size_t size, uint8_t sramCode = 0) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = uint8_t(i * 7 + (i >> 8));
  const size_t h = hiRom ? 0xFFC0 : 0x7FC0;
  for (size_t i = 0; i < 0x40; ++i) image[h + i] = 0;
  image[h + 0x15] = hiRom ? 0x21 : 0x20;
  image[h + 0x18] = sramCode;
  image[h + 0x1C] = 0x00; image[h + 0x1D] = 0x00;  // complement of 0xFFFF
  image[h + 0x1E] = 0xFF; image[h + 0x1F] = 0xFF;
  image[h + 0x3C] = 0x00; image[h + 0x3D] = 0x80;  // reset vector
  return image;
}

// A bus with a loaded cartridge and its mapper.
struct CartBus {
  std::unique_ptr<console::Bus> bus = std::make_unique<console::Bus>();
  std::unique_ptr<console::Mapper> mapper;
  explicit CartBus(bool hiRom = false, size_t size = 0x20000, uint8_t sramCode = 0) {
    auto image = MakeImage(hiRom, size, sramCode);
    bus->cartridge.Load(image.data(), image.size(), nullptr, 0);
    if (bus->cartridge.IsHiRom())
      mapper = std::make_unique<console::HiRomMapper>(*bus);
    else
      mapper = std::make_unique<console::LoRomMapper>(*bus);
    bus->Reset();
  }
};

}  // namespace coretest
