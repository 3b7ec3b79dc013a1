// Device "SCRN": draws the graphics layer from the three GVRAM planes into
// the graphics bits of the 640 x 400 frame, decides the palette that turns
// text and graphics bits into colours, and shows the start-up logo with its
// fade. Serves the display ports 0x30-0x32 and 0x52-0x5B.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/framework/chip_device.h"
#include "machine/framework/config_record.h"
#include "machine/framework/draw_target.h"
#include "machine/framework/port_bus.h"

namespace machine {

class CrtController;
class MainMemory;

// The start-up logo: an 8-bit BMP, checked once when it is read.
struct LogoBitmap {
  std::vector<uint8_t> file;
  uint8_t colours[256 * 4] = {};  // the colour table, blue, green, red, spare
  uint32_t data_offset = 0;
  int width = 0, height = 0;  // height > 0; rows stored bottom-up unless top_down
  bool top_down = false;
  uint32_t stride = 0;        // bytes a stored row takes, padding included

  // False (and the logo left empty) for a file that is not an uncompressed
  // 8-bit BMP whose rows all lie inside it.
  bool Parse(std::vector<uint8_t> bytes);
  bool Valid() const { return width > 0; }
  // Colour table entry i (0-255) as stored: blue, green, red.
  const uint8_t* Colour(int i) const { return colours + 4 * i; }
  const uint8_t* Row(int k) const {  // k counted from the picture's top
    int stored = top_down ? k : height - 1 - k;
    return file.data() + data_offset + size_t(stored) * stride;
  }
};

class ScreenDevice final : public ChipDevice {
 public:
  static constexpr DeviceID kID = MakeDeviceID("SCRN");
  static constexpr uint32_t kStatusSize = 44;
  static constexpr uint8_t kStatusVersion = 1;
  static constexpr int kWidth = 640, kHeight = 400;
  static constexpr int kPaletteFirst = 64, kPaletteCount = 144;
  static constexpr int kLogoFirst = 16, kLogoCount = 224;
  static constexpr uint8_t kLogoBackground = 79;

  // Main-bus wiring: screen reset, ports 0x30-0x32, 0x52-0x5B.
  static const Connector kConnectors[];

  // Reads "LOGO" when the program has one.
  ScreenDevice();
  bool Init(PortAccess* bus, MainMemory* memory, CrtController* crtc);
  void ApplyConfig(const ConfigRecord& config);

  // ChipDevice
  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  void Render(uint8_t* pixels, int pitch, DrawRect* rect, bool full);
  // True when a palette went to the draw target.
  bool UpdatePalette(DrawTarget* draw);
  bool IsLogoRunning() const { return logo_counter_ < 255; }
  int LogoCounter() const { return logo_counter_; }
  const LogoBitmap& Logo() const { return logo_; }

  // The 144 machine entries from index 64 as the present state gives them.
  void ComputePalette(PaletteEntry* entries) const;

 private:
  struct Levels {
    uint8_t red, blue, green;  // 0-7
  };

  static void OnReset(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out30(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out31(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out32(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out52(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out53(ChipDevice* d, uint32_t port, uint32_t data);
  static void OutPalette(ChipDevice* d, uint32_t port, uint32_t data);
  void ApplyPort31(uint8_t value, uint8_t changed);

  void ResetGraphicLayer(uint8_t* pixels, int pitch);
  void DrawColour200(uint8_t* pixels, int pitch, DrawRect* rect);
  void DrawMono200(uint8_t* pixels, int pitch, DrawRect* rect);
  void DrawMono400(uint8_t* pixels, int pitch, DrawRect* rect);
  void DrawLogo(uint8_t* pixels, int pitch, DrawRect* rect);
  void FadeLogoPalette(DrawTarget* draw);
  template <typename Draw>
  void DrawChangedBlocks(DrawRect* rect, bool lines400, Draw draw);

  PortAccess* bus_ = nullptr;
  CrtController* crtc_ = nullptr;
  const uint32_t* gvram_ = nullptr;
  uint8_t* changed_ = nullptr;

  Levels palette_[8] = {};
  Levels background_ = {};
  uint8_t port30_ = 0, port31_ = 0, port32_ = 0, port53_ = 0;
  bool colour_mode_ = false;
  bool graphics_shown_ = false;
  bool mono400_ = true;
  bool skip_fill_ = false;
  bool k15_ = false;
  bool mixing_ = false;
  uint8_t highlight_ = 0;
  const uint8_t* levels_ = nullptr;
  uint32_t palette_key_ = 0xFFFFFFFF;
  bool palette_changed_ = true;
  bool layer_changed_ = true;
  uint32_t layer_key_ = 0xFFFFFFFF;
  int logo_counter_ = 0;
  int fade_ = 255;
  bool logo_drawn_ = false;
  LogoBitmap logo_;
};

}  // namespace machine
