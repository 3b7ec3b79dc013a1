// General-purpose DMA and H-blank DMA: eight channels moving bytes between the
// processor's address space (A side) and the $21xx ports (B side). The channel
// registers live in the bus register file, the HDMA run-time records in the
// bus's HDMA block; this unit only holds the link to the bus.
#pragma once

#include <cstdint>

namespace console {

class Bus;

class Dma {
 public:
  static constexpr int kChannels = 8;
  static constexpr int kClocksPerByte = 8;
  // B-bus offsets of a unit's byte positions, added to $2100 + BBAD.
  static constexpr uint16_t kDmaBOffsets[4] = {0x2100, 0x2101, 0x2102, 0x2103};
  // Bytes per HDMA unit by transfer mode.
  static constexpr int kDmaUnitSizes[8] = {1, 2, 2, 4, 4, 4, 2, 2};

  explicit Dma(Bus& bus) : bus_(bus) {}

  // $4300-$437F.
  uint8_t ReadRegister(uint16_t address) const;
  void WriteRegister(uint16_t address, uint8_t value);

  // One general-purpose transfer (an MDMAEN bit), then its stall.
  void Transfer(int channel);
  // $420C: channels switched off stop at once, switched on resume their record.
  void WriteHdmaEnable(uint8_t previous, uint8_t value);
  void StartHdmaFrame();
  // The HDMA point of one line above V-blank.
  void RunHdmaLine();

  // B-bus address of byte i of a general-purpose transfer / of an HDMA unit.
  static uint16_t DmaBAddress(int mode, uint8_t bbad, uint32_t i);
  static uint16_t HdmaBAddress(int mode, uint8_t bbad, int i);

 private:
  uint8_t* Channel(int channel);
  const uint8_t* Channel(int channel) const;
  uint8_t* Record(int channel);
  const uint8_t* Record(int channel) const;
  // A byte of the A side by its read mapping; 0 off host memory.
  uint8_t ReadA(uint32_t address) const;
  void Stall(int bytes);

  Bus& bus_;
};

}  // namespace console
