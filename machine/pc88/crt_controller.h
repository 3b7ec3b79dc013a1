// Device "CRTC": the uPD3301 CRT controller and the text layer. It takes
// commands on ports 0x51/0x50, times the frame in character rows, fetches
// each row through DMA channel 2, signals vertical retrace, and draws the
// changed text cells into the text bits of the 640 x 400 frame.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/framework/chip_device.h"
#include "machine/framework/draw_target.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/crt_status.h"

namespace machine {

class DmaTransfer;
struct ConfigRecord;

class CrtController final : public ChipDevice, public CrtStatus {
 public:
  static constexpr DeviceID kID = MakeDeviceID("CRTC");
  static constexpr uint32_t kStatusSize = 21;
  static constexpr uint8_t kStatusVersion = 2;

  // Status byte (IN 0x50/0x51).
  static constexpr uint8_t kStatusLightPen = 0x01;
  static constexpr uint8_t kStatusUnderrun = 0x08;
  static constexpr uint8_t kStatusDisplay = 0x10;  // display running

  // Mode word.
  static constexpr uint32_t kModeReverse = 0x001;        // whole screen reversed
  static constexpr uint32_t kModeColour = 0x002;         // colour attributes
  static constexpr uint32_t kModeSpecialCode = 0x004;    // end-of-screen / stop pairs
  static constexpr uint32_t kModeSkipOddRows = 0x008;
  static constexpr uint32_t kModeAttrFlag = 0x010;       // set by some attribute modes, not read
  static constexpr uint32_t kModeAttributes = 0x020;
  static constexpr uint32_t kModeClearText = 0x040;
  static constexpr uint32_t kModePatternsChanged = 0x080;
  static constexpr uint32_t kModeEnabled = 0x100;
  static constexpr uint32_t kModeDmaStopped = 0x200;     // rest of the frame blank
  static constexpr uint32_t kModeGeometry = 0x400;

  // Limits the registers can reach, which size the buffers.
  static constexpr int kMaxRows = 64;
  static constexpr int kMaxChars = 0x7F + 2;
  static constexpr int kMaxPairs = 32;
  static constexpr int kMaxRowBytes = kMaxChars + 2 * kMaxPairs;
  static constexpr int kCells = 80;  // cells a frame line holds

  static constexpr int kWidth = 640, kHeight = 400;

  // Main-bus wiring: display reset, ports 0x50/0x51 both ways, PCG 0x00-0x02.
  static const Connector kConnectors[];

  CrtController();
  ~CrtController() override;

  // False with ErrorState 1 when memory runs out, 0 when "TROM" cannot be read.
  bool Init(PortAccess* bus, EventScheduler* scheduler, DmaTransfer* dma, DrawTarget* draw);

  // ChipDevice
  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  // CrtStatus
  uint32_t GetStatus() override { return status_; }

  void ApplyConfig(const ConfigRecord& config);
  void SetPcgEnabled(bool on);
  // 40-column text (port 0x30 bit 0 clear).
  void SetWideCharacters(bool on);
  // Colour layout: text in bits 0-3; otherwise bits 0-4 with bit 4 reverse.
  void SetTextLayerMasks(bool colour);

  // Draws the changed cells; widens `rect` by what was drawn.
  void UpdateScreen(uint8_t* pixels, int pitch, DrawRect* rect, bool full);

  // The cells of one draw, with the text geometry taken when the draw
  // starts; no write leaves the 640 x 400 frame whatever the cell's place.
  struct TextCells {
    uint8_t* pixels;
    int pitch;
    const uint8_t* patterns;  // 512 patterns of 8 rows x `width` pixels
    int width;                // 8, or 16 in 40-column text
    int lines;                // frame lines a row
    int pattern_lines;        // the lines the pattern covers, two per pattern row
    uint8_t keep;             // the graphics bits, kept
    uint8_t reverse;          // the text bit reverse cells flip

    // Pattern `code` (semigraphic ones from 256) at frame pixel (x, y).
    void Draw(int x, int y, int code, uint8_t attr) const;
  };
  // Ticks of one frame: displayed and retrace rows.
  int32_t GetFramePeriod() const { return (rows_ + retrace_rows_) * row_time_; }

  // Port 0x51 (command) and 0x50 (parameter).
  void Command(bool is_command, uint8_t value);
  void ResetDisplay();

  // For inspection.
  int Chars() const { return chars_; }
  int Rows() const { return rows_; }
  int LinesPerRow() const { return lines_per_row_; }
  int RetraceRows() const { return retrace_rows_; }
  int AttributePairs() const { return pairs_; }
  int BlinkPeriod() const { return blink_period_; }
  int32_t RowTime() const { return row_time_; }
  uint32_t Mode() const { return mode_; }
  int Height() const { return height_; }

 private:
  enum Phase : uint8_t { kPhaseStopped = 0, kPhaseNextRow = 1, kPhaseRetrace = 255 };
  enum EventKind : int32_t { kEventNextRow, kEventSkipEnd, kEventStartFrame };

  // Port handlers.
  static void OnReset(ChipDevice* d, uint32_t port, uint32_t data);
  static void Out50(ChipDevice* d, uint32_t port, uint32_t data);
  static uint32_t InStatus(ChipDevice* d, uint32_t port);
  static void WritePcg(ChipDevice* d, uint32_t port, uint32_t data);

  // Row timing.
  static void OnEvent(void* instance, int32_t kind);
  void Schedule(int32_t ticks, EventKind kind);
  void CancelEvent();
  void StartFrame();
  void NextRow();
  void BeginRetrace();
  int FetchRow();

  // Patterns.
  void BuildFontPatterns();
  void BuildSemigraphicPatterns();
  void ExpandRow(int character, int row, uint8_t bits);

  // Text drawing.
  void ClearTextLayer(uint8_t* pixels, int pitch, DrawRect* rect);
  void DrawText(uint8_t* pixels, int pitch, DrawRect* rect);
  void DecodeRowAttributes(int row, const uint8_t* data, uint8_t* cells);
  void ApplyAttribute(uint8_t a);
  void FillAttributeCache(uint8_t value);

  PortAccess* bus_ = nullptr;
  EventScheduler* scheduler_ = nullptr;
  DmaTransfer* dma_ = nullptr;
  DrawTarget* draw_ = nullptr;
  ScheduledEvent* event_ = nullptr;

  // Font, PCG and the expanded patterns (one byte a pixel: 8 set, 0 clear).
  std::unique_ptr<uint8_t[]> font_;        // 2048
  std::unique_ptr<uint8_t[]> pcg_;         // 1024
  std::unique_ptr<uint8_t[]> patterns_;    // [normal, semigraphic][256][8 rows][8]
  std::unique_ptr<uint8_t[]> wide_;        // the same at 16 pixels a row
  std::unique_ptr<uint8_t[]> row_data_;    // two frames of row data
  std::unique_ptr<uint8_t[]> attr_cache_;  // kMaxRows x kCells
  uint8_t cell_attr_[kCells] = {};
  int fill_buffer_ = 0;                    // the row buffer being fetched into
  bool pcg_enabled_ = true;
  uint16_t pcg_address_ = 0;
  uint8_t pcg_data_ = 0;

  // Registers.
  int chars_ = 80;
  int rows_ = 25;
  int blink_period_ = 32;
  int lines_per_row_ = 16;
  int pattern_height_ = 16;
  int cursor_form_ = 0;
  int retrace_rows_ = 3;
  int pairs_ = 0;
  int bytes_per_row_ = 80;
  int width_ = kWidth;
  int height_ = kHeight;
  uint32_t mode_ = 0x440;
  int cursor_mode_ = -1;  // -1 off, else the cursor form
  int cursor_x_ = 0, cursor_y_ = 0;
  uint8_t status_ = 0;
  int32_t row_time_ = 64;
  uint8_t command_ = 0;
  int param_count_ = 0;
  uint8_t reset_bytes_[6] = {};
  int reset_count_ = 0;
  uint8_t start_byte_ = 0;
  bool display_started_ = false;
  int frame_count_ = 0;
  uint8_t attribute_ = 0xE0;
  int row_ = 0;
  uint8_t phase_ = kPhaseStopped;
  bool k15_ = false;  // 15 kHz monitor

  // Text layout.
  bool colour_layout_ = true;
  uint8_t keep_mask_ = 0xF0;
  uint8_t reverse_bit_ = 0x08;
  bool wide_chars_ = false;
  uint8_t cursor_attr_ = 0;
  uint8_t blink_phase_ = 0;
};

}  // namespace machine
