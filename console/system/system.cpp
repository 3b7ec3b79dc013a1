/*
 * Owns the bus and the units built on it, picks the cartridge's mapper, and runs the console one
 * frame at a time. RunFrame borrows the host's video and audio buffers and reads the pads, then
 * lets the scheduler run the frame. The scheduler holds raw pointers to the units and the mapper,
 * so it is rebuilt whenever the mapper changes. Save states put the scheduler's carry-over in two
 * chunks around the units' own chunks. Loading restores the units first, and the carry-over only
 * when both of its chunks are whole.
 */
#include "console/system/system.h"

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

// The units are all built on the bus before the scheduler. No game is loaded yet, so the scheduler
// starts with a null mapper.
System::System(Host& host) : bus_(std::make_unique<Bus>()), host_(host) {
  cpu_ = std::make_unique<Cpu65816>(*bus_);
  apu_ = std::make_unique<Apu>(*bus_);
  ppu_ = std::make_unique<Ppu>(*bus_);
  BuildScheduler();
}

// The units unlink themselves from the bus when they go, so the bus goes
// last: after the scheduler, every member declared behind it goes first.
System::~System() { scheduler_.reset(); }

void System::BuildScheduler() {
  // The old scheduler is dropped before the new one is made, and the new one takes whatever mapper
  // pointer is current.
  scheduler_.reset();
  scheduler_ = std::make_unique<Scheduler>(cpu_.get(), apu_.get(), ppu_.get(), *bus_, mapper_.get());
}

void System::LoadGame(const uint8_t* image, size_t imageLength, const uint8_t* battery,
                      size_t batteryLength) {
  bus_->cartridge.Load(image, imageLength, battery, batteryLength);
  // The bus lets go of the old mapper before that mapper is destroyed, so it never holds a freed
  // one.
  bus_->SetMapper(nullptr);
  mapper_.reset();
  if (bus_->cartridge.IsHiRom())
    mapper_ = std::make_unique<HiRomMapper>(*bus_);
  else
    mapper_ = std::make_unique<LoRomMapper>(*bus_);
  // The scheduler was built with the old mapper pointer, so it is rebuilt for the new one before
  // the bus is given the mapper.
  if (scheduler_) BuildScheduler();
  bus_->SetMapper(mapper_.get());
  Reset();
}

void System::Reset() {
  bus_->Reset();
  cpu_->Reset();
  apu_->Reset();
  ppu_->Reset();
  scheduler_->Reset();
  // The mapper exists only after LoadGame, so a reset before any game skips it.
  if (mapper_) mapper_->Reset();
}

// `values` must hold 48 ints, twelve per pad in pad order. For example, pad 1's A button (answer
// position 4) is values[16].
void System::StorePads(const int* values) {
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
  // The picture unit draws straight into the host's locked buffer while the frame runs.
  ppu_->SetFrameBuffer(&video);

  AudioRequest audio;
  host_.LockAudio(audio);
  // The audio buffer is filled and handed back only when the host gave one.
  if (audio.samples) {
    apu_->RenderAudio(audio);
    host_.UnlockAudio(audio);
  }

  PadRequest pads;
  pads.query = kPadQuery;
  host_.ReadPads(pads);
  // Without an answer from the host, the pad words from the last frame stay on the bus.
  if (pads.values) StorePads(pads.values);

  scheduler_->RunFrame();
  ppu_->SetFrameBuffer(nullptr);  // the buffer is the host's again

  if (video.pixels) host_.UnlockVideo(video);
}

void System::GetSram(uint8_t*& data, size_t& size) const {
  size = bus_->cartridge.SramBytes();
  // At least one zeroed byte is allocated, so the caller always gets a pointer it can delete[],
  // even when the size is 0.
  data = new uint8_t[size ? size : 1]();
  if (size && bus_->cartridge.Sram()) std::memcpy(data, bus_->cartridge.Sram(), size);
}

// The first and the last chunk carry the scheduler's hand-over between frames.
int System::SaveState(StateChunk* chunks) {
  int n = 0;
  // The clock chunk is reserved here but filled only at the end, together with the state chunk,
  // once every unit has saved.
  uint8_t* clock = AddChunk(chunks[n++], chunk::kCarryClock, Scheduler::kCarryClockSize);
  n += bus_->SaveState(chunks + n);
  n += cpu_->SaveState(chunks + n);
  n += apu_->SaveState(chunks + n);
  n += ppu_->SaveState(chunks + n);
  uint8_t* carry = AddChunk(chunks[n++], chunk::kCarryState, Scheduler::kCarryStateSize);
  scheduler_->SaveCarryOver(clock, carry);
  return n;
}

void System::LoadState(const StateChunk* chunks, int count) {
  bus_->LoadState(chunks, count);
  cpu_->LoadState(chunks, count);
  apu_->LoadState(chunks, count);
  ppu_->LoadState(chunks, count);
  const StateChunk* clock = FindChunk(chunks, count, chunk::kCarryClock);
  const StateChunk* carry = FindChunk(chunks, count, chunk::kCarryState);
  // When either chunk is missing or too short, the scheduler keeps its current carry-over.
  if (clock && carry && clock->data && carry->data && clock->size >= Scheduler::kCarryClockSize &&
      carry->size >= Scheduler::kCarryStateSize)
    scheduler_->LoadCarryOver(clock->data, carry->data);
}

}  // namespace console
