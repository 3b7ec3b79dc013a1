/*
 * Owns the bus and the cartridge mapper and drives them on behalf of a host. LoadGame hands the
 * image to the cartridge, picks a HiRom or LoRom mapper from the cartridge's own verdict, wires it
 * into the bus and resets. RunFrame locks the host's video and audio buffers, reads the pads and
 * turns each pad's answers into one PadWord. GetSram and SaveState hand data back out.
 */
#include "console/core/system.h"

#include <cstring>

namespace console {
namespace {

constexpr uint32_t kPadQuery = 0xF0021;  // pads 0-3, eight buttons, directions
constexpr int kPadAnswers = 12;          // ints per pad in the host's answer

// Position in the host's answer -> PadWord bit.
constexpr PadWord kPadBits[kPadAnswers] = {
    kPadRight, kPadLeft, kPadDown, kPadUp, kPadA, kPadB,
    kPadX,     kPadY,    kPadL,    kPadR,  kPadStart, kPadSelect,
};

}  // namespace

System::System(Host& host) : bus_(std::make_unique<Bus>()), host_(host) {}

System::~System() {
  bus_.reset();
  mapper_.reset();
}

void System::LoadGame(const uint8_t* image, size_t imageLength, const uint8_t* battery,
                      size_t batteryLength) {
  bus_->cartridge.Load(image, imageLength, battery, batteryLength);
  // The bus is detached from the old mapper before that mapper is freed, so it never points at a
  // destroyed object while the new one is built.
  bus_->SetMapper(nullptr);
  mapper_.reset();
  if (bus_->cartridge.IsHiRom())
    mapper_ = std::make_unique<HiRomMapper>(*bus_);
  else
    mapper_ = std::make_unique<LoRomMapper>(*bus_);
  bus_->SetMapper(mapper_.get());
  // Reset runs after the mapper is attached, so the bus and the new mapper both start from their
  // power-on state.
  Reset();
}

void System::Reset() {
  bus_->Reset();
  if (mapper_) mapper_->Reset();
}

void System::StorePads(const int* values) {
  // The host's answer is read as 4 pads of kPadAnswers ints each (48 in all). For example,
  // values[1*12+3] set means pad 1 gets kPadUp.
  for (int pad = 0; pad < 4; ++pad) {
    PadWord word = 0;
    for (int i = 0; i < kPadAnswers; ++i)
      if (values[pad * kPadAnswers + i]) word |= kPadBits[i];
    bus_->pads[pad] = word;
  }
}

void System::RunFrame() {
  VideoRequest video;
  video.width = 520;
  video.height = 488;
  video.bitsPerPixel = 16;
  host_.LockVideo(video);

  AudioRequest audio;
  host_.LockAudio(audio);
  if (audio.samples) host_.UnlockAudio(audio);

  PadRequest pads;
  pads.query = kPadQuery;
  host_.ReadPads(pads);
  // Null values leaves every pad word as it was.
  if (pads.values) StorePads(pads.values);

  if (video.pixels) host_.UnlockVideo(video);
}

void System::GetSram(uint8_t*& data, size_t& size) const {
  size = bus_->cartridge.SramBytes();
  // The caller owns this new[] buffer. With no SRAM, one zeroed byte is still allocated, so data
  // is never null while size reports 0.
  data = new uint8_t[size ? size : 1]();
  if (size && bus_->cartridge.Sram()) std::memcpy(data, bus_->cartridge.Sram(), size);
}

int System::SaveState(StateChunk* chunks) {
  int n = 0;
  AddChunk(chunks[n++], "tag1", 4);
  n += bus_->SaveState(chunks + n);
  AddChunk(chunks[n++], "tag2", 12);
  return n;
}

void System::LoadState(const StateChunk* chunks, int count) {
  bus_->LoadState(chunks, count);
}

}  // namespace console
