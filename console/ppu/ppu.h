// The picture processor: turns the picture registers, VRAM, OAM and CGRAM
// into one line of Pixel15 at a time, straight into the host's frame buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "console/core/units.h"
#include "console/ppu/layer_line.h"
#include "console/ppu/tile_cache.h"
#include "console/ppu/window.h"

namespace console {

class Bus;

class Ppu final : public PictureUnit {
 public:
  explicit Ppu(Bus& bus);
  ~Ppu() override;
  Ppu(const Ppu&) = delete;
  Ppu& operator=(const Ppu&) = delete;

  // Bus hooks (registers.cpp). Every write to the picture ports $2100-$213F
  // comes here first; the bus then stores it in its register file
  // (Bus::WriteRegister in console/core/io.cpp, offsets by port in
  // console/core/registers.h), where the renderers read what this unit does
  // not decode. Reads of $2134-$213F are answered by the bus alone.
  void WriteRegister(uint16_t address, uint8_t value) override;
  void VramWritten(uint32_t address, uint8_t value) override;
  void OamWritten(uint32_t address, uint8_t value) override;

  // Lifecycle and state (ppu.cpp).
  void Reset() override;
  int SaveState(StateChunk* chunks) override;
  void LoadState(const StateChunk* chunks, int count) override;
  void SetHires(int setting);
  int LineWidth() const { return (hiresSetting_ & 1) && hiresLine_ ? 512 : 256; }
  void RefreshWindows();

  // Composition (compose.cpp).
  void SetFrameBuffer(VideoRequest* request) override;
  void RenderLine(int line) override;
  void ApplyHires();
  void OnLastVisibleLine();

  // Read-only views of the decoded state.
  int BgMode() const { return bgMode_; }
  int Brightness() const { return brightness_; }
  int FirstSprite() const { return firstSprite_; }
  int OutputWidth() const { return outputWidth_; }
  bool Subtract() const { return subtract_; }
  bool Half() const { return half_; }
  const LayerLine& Layer(int n) const { return layers_[n]; }
  const SpriteEntry& Sprite(int n) const { return sprites_[n]; }
  const uint8_t* VisibleSprites() const { return visibleSprites_.data(); }
  bool LineHasSprites(int line) const { return line >= 0 && line < kSpriteLines && lineHasSprites_[line]; }
  const TileCache& Cache(int bitplanes) const { return bitplanes == 2 ? cache2_ : bitplanes == 4 ? cache4_ : cache8_; }
  const PpuWindow& Window() const { return *window_; }
  const Mode7Params& Mode7() const { return mode7_; }
  const uint8_t* Mirror() const { return mirror_.data(); }

  static constexpr int kSpriteLines = 512;  // OBJ lines reach 481 in interlace

 private:
  // registers.cpp
  void SetDepthCodes(uint8_t bgmode);

  // compose.cpp
  void DrawBg(int n, int line, int mode);
  void ApplyColourMath(int line, int mode);
  void ApplyBrightness();
  void RefreshPalette();

  // sprites.cpp
  void DecodeSprite(int n);
  void BuildSpriteLines();
  void DrawSprites(int objLine);

  // mode 7 set-up (compose.cpp)
  void UpdateMode7Line(int line);

  Bus& bus_;
  uint8_t* regs_;
  uint8_t* latches_;
  const uint8_t* vram_;

  uint8_t* frame_ = nullptr;  // the host's frame buffer, for the running frame only
  int framePitch_ = 0;
  int hiresSetting_ = 0;
  int outputWidth_ = 256;
  uint8_t hiresLine_ = 0;
  uint8_t interlace_ = 0;
  uint8_t hiresSeen_ = 0;
  Pixel15* row_ = nullptr;
  bool subFresh_ = false;  // the sub line was filled on this line
  alignas(4) std::array<Pixel15, 512> subLine_{};
  alignas(4) std::array<uint8_t, 512> mainDepth_{};
  alignas(4) std::array<uint8_t, 512> subDepth_{};
  std::array<uint8_t, 544> oam_{};
  std::array<Pixel15, 256> directColours_{};
  alignas(4) std::array<Pixel15, 256> palette_{};  // CGRAM, taken at every drawn line
  std::array<int16_t, 64> applied_{};  // -1: nothing decoded yet
  std::array<uint8_t, 64> mirror_{};
  int bgMode_ = 1;
  bool subtract_ = false;
  bool half_ = false;
  int brightness_ = 0;
  int firstSprite_ = 0;
  uint8_t rotation_ = 0;
  int nameBase_ = 0;  // tiles
  int nameGap_ = 0;   // tiles
  std::unique_ptr<PpuWindow> window_;
  LayerLine layers_[5];
  SpriteEntry sprites_[128];
  std::array<uint8_t, 129> visibleSprites_{};
  std::array<uint8_t, kSpriteLines> lineHasSprites_{};
  Mode7Params mode7_;
  TileCache cache2_{2};
  TileCache cache4_{4};
  TileCache cache8_{8};
  bool windowsDirty_ = true;
  bool spritesDirty_ = true;
  bool listsDirty_ = false;
};

}  // namespace console
