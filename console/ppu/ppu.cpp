// Construction, reset, the output width and the state chunk.
#include "console/ppu/ppu.h"

#include <algorithm>
#include <cstring>

#include "console/core/bus.h"

namespace console {

Ppu::Ppu(Bus& bus)
    : bus_(bus), regs_(bus.registers.data()), latches_(bus.latches.data()), vram_(bus.vram.data()),
      window_(std::make_unique<PpuWindow>(bus)) {
  bus.SetPpu(this);
  SetHires(0);
  Reset();
}

Ppu::~Ppu() {
  if (bus_.Ppu() == this) bus_.SetPpu(nullptr);
}

void Ppu::Reset() {
  for (LayerLine& l : layers_) l = LayerLine{};
  for (SpriteEntry& s : sprites_) s = SpriteEntry{};
  mode7_ = Mode7Params{};
  applied_.fill(-1);  // the first write of any value, 0 included, is decoded
  cache2_.Clear(false);
  cache4_.Clear(false);
  cache8_.Clear(false);

  bgMode_ = 1;
  windowsDirty_ = spritesDirty_ = true;
  listsDirty_ = false;
  hiresLine_ = interlace_ = hiresSeen_ = 0;
  firstSprite_ = 0;

  for (int i = 0; i < 5; ++i) {
    LayerLine& l = layers_[i];
    l.layer = i;
    l.vram = vram_;
    l.palette = palette_.data();
    if (i < 4) {
      for (auto& m : l.maps) m = vram_;
      // Offset-per-tile maps are only set by BG3SC; until then they read VRAM 0.
      for (auto& m : l.offsetMaps) m = vram_;
    }
  }
  LayerLine& obj = layers_[4];
  obj.tilePixels = cache4_.Pixels();
  obj.tileStates = cache4_.States();
  visibleSprites_.fill(255);
  lineHasSprites_.fill(0);
  obj.visibleSprites = visibleSprites_.data();
  obj.spriteTable = sprites_;
  layers_[0].mode7 = &mode7_;

  for (int i = 0; i < 256; ++i)
    directColours_[i] = Pixel15(((i & 7) << 2) | (((i >> 3) & 7) << 2) << 5 | (((i >> 6) & 3) << 3) << 10);
}

void Ppu::SetHires(int setting) {
  outputWidth_ = (setting & 1) ? 512 : 256;
  window_->SetHiresOutput(setting & 1);
  if (setting != hiresSetting_) window_->Update();
  hiresSetting_ = setting;
}

void Ppu::RefreshWindows() {
  if (!windowsDirty_) return;
  windowsDirty_ = false;
  window_->Update();
}

int Ppu::SaveState(StateChunk* chunks) {
  std::memcpy(AddChunk(chunks[0], chunk::kPictureUnit, uint32_t(mirror_.size())), mirror_.data(), mirror_.size());
  return 1;
}

void Ppu::LoadState(const StateChunk* chunks, int count) {
  // A chunk shorter than the mirror is refused whole, as the bus refuses its own.
  for (int i = 0; i < count; ++i) {
    const StateChunk& c = chunks[i];
    if (c.name && c.data && std::strcmp(c.name, chunk::kPictureUnit) == 0 && c.size >= mirror_.size())
      std::memcpy(mirror_.data(), c.data, mirror_.size());
  }
  Reset();
  cache2_.Clear(true);
  cache4_.Clear(true);
  cache8_.Clear(true);
  windowsDirty_ = spritesDirty_ = true;
  std::memcpy(oam_.data(), bus_.oam.data(), oam_.size());
  applied_.fill(-1);  // the first write of any value, 0 included, is decoded
  const std::array<uint8_t, 64> replay = mirror_;
  for (int r = 0; r < 64; ++r) WriteRegister(uint16_t(0x2100 + r), replay[r]);
}

}  // namespace console
