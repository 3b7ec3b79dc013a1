// Device "KNJ1": the kanji character ROM on ports 0xE8/0xE9. The program
// writes a 16-bit pattern address and reads the two bytes of that pattern
// word. KanjiPatternRom serves a 128 KB pattern file; DrawnKanjiRom has no
// image and draws each character from a host font on its first read.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/framework/chip_device.h"
#include "machine/pc88/glyph_source.h"

namespace machine {

class KanjiRom : public ChipDevice {
 public:
  static constexpr DeviceID kId = MakeDeviceID("KNJ1");
  static constexpr uint32_t kStoreBytes = 0x20000;  // 65536 words, high byte first
  static constexpr uint32_t kStatusSize = 4;

  // Port 0xE8/0xE9 OUT: address low/high; IN: pattern word low/high.
  static const Connector kConnectors[];

  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  uint16_t GetAddress() const { return address_; }

 protected:
  KanjiRom() : ChipDevice(kId) {}
  bool AllocStore();
  uint16_t Word(uint32_t a) const { return uint16_t(store_[2 * a] << 8 | store_[2 * a + 1]); }
  void SetWord(uint32_t a, uint16_t w) {
    store_[2 * a] = uint8_t(w >> 8);
    store_[2 * a + 1] = uint8_t(w);
  }

  static void OutAddress(ChipDevice* d, uint32_t port, uint32_t data);
  static const PortOutHandler kOutHandlers[];
  static uint32_t InPattern(ChipDevice* d, uint32_t port);

  uint16_t address_ = 0;
  std::unique_ptr<uint8_t[]> store_;
};

// A pattern file: bytes 2a and 2a + 1 are read on IN 0xE9 and IN 0xE8.
class KanjiPatternRom final : public KanjiRom {
 public:
  const DeviceDesc* GetDesc() const override;
  // False when the store cannot be allocated or the file cannot be opened
  // ("*NAME" reads a resource). A short file leaves the rest at 0xFF.
  bool LoadFile(const char* name);
};

// Draws each character on its first read through a glyph source.
class DrawnKanjiRom final : public KanjiRom {
 public:
  static constexpr uint16_t kNotDrawn = 0xA5A5;  // first word of an undrawn character

  const DeviceDesc* GetDesc() const override;
  // Allocates and marks the store and loads the character ROM ("TROM") into
  // 0x0800-0x0BFF when it can. The glyph source may be null: characters then
  // read blank. False only when the store cannot be allocated.
  bool Init(GlyphSource* glyphs);

  // Draws the character that holds pattern address `a`, once.
  void DrawPattern(uint32_t a);
  static uint16_t JisToShiftJis(uint16_t jis);
  // The JIS code of a full-width address (0x1200-0xFFFF).
  static uint16_t AddressToJis(uint32_t a);

 private:
  static uint32_t InDrawn(ChipDevice* d, uint32_t port);

  GlyphSource* glyphs_ = nullptr;
};

}  // namespace machine
