// The YM2608's full register map, the rhythm part and the mix.
#include "machine/sound/ym2608.h"

#include <cstdio>
#include <new>

#include "machine/sound/fm_tables.h"
#include "machine/sound/sound_math.h"
#include "machine/stream/byte_stream.h"
#include "machine/stream/file_stream.h"

namespace machine {

namespace {

// Volume settings above 20 are clamped, as in the SSG part.
constexpr int kVolumeCap = 20;
constexpr uint32_t kRhythmDump = 0x80;  // register 0x10
// Caps a data chunk's byte count, so even at one byte a sample, count x 1024 fits a uint32
// (0x1FFFFF x 1024 = 0x7FFFFC00) and Instrument::size cannot overflow.
constexpr uint32_t kMaxRhythmData = 0x1FFFFF;
constexpr uint32_t kMaxRhythmRate = 1000000;

const char* const kRhythmNames[Ym2608::kInstruments] = {"BD", "SD", "TOP", "HH", "TOM", "RIM"};

// level[i] = floor(65536 x 2^(-i / 8)) - 1 for i = -32 to 127.
struct LevelTable {
  int32_t v[160];
  LevelTable() {
    for (int i = -32; i < 128; ++i)
      v[i + 32] = int32_t(soundmath::Floor(65536 * soundmath::Exp2(-i / 8.0))) - 1;
  }
  int32_t operator[](int i) const { return v[i + 32]; }
};
const LevelTable& Levels() {
  static const LevelTable table;
  return table;
}

// Little-endian reads of the RIFF fields.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
bool Is(const uint8_t* p, const char* id) { return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3]; }

bool ReadAt(FileStream& f, uint32_t offset, void* buffer, int count) {
  return f.Seek(int(offset), kSeekBegin) && f.Read(buffer, count) == count;
}

// Reads one mono PCM file of 8-bit (unsigned) or 16-bit (signed) samples as
// 16-bit samples. Every size and offset in it is checked against the file's
// length before use.
std::unique_ptr<int16_t[]> LoadWave(FileStream& f, uint32_t* count, uint32_t* rate) {
  // The file length bounds every later offset; 44 bytes is the smallest file that holds the RIFF,
  // fmt and data chunk headers.
  if (!f.Seek(0, kSeekEnd)) return nullptr;
  int end = f.Tell();
  if (end < 44) return nullptr;
  uint32_t file_size = uint32_t(end);

  uint8_t head[36];
  if (!ReadAt(f, 0, head, sizeof head)) return nullptr;
  if (!Is(head, "RIFF") || !Is(head + 8, "WAVE") || !Is(head + 12, "fmt ")) return nullptr;
  uint32_t fmt_size = Le32(head + 16);
  uint16_t tag = Le16(head + 20);
  uint16_t channels = Le16(head + 22);
  uint32_t sample_rate = Le32(head + 24);
  uint16_t bits = Le16(head + 34);
  // file_size is at least 44 here, so file_size - 20 cannot wrap; the fmt body must fit inside the
  // file.
  if (fmt_size < 16 || fmt_size > file_size - 20) return nullptr;
  if (tag != 1 || channels != 1 || (bits != 8 && bits != 16)) return nullptr;
  const uint32_t bytes_per_sample = bits / 8;
  if (sample_rate == 0 || sample_rate > kMaxRhythmRate) return nullptr;

  // Walk the chunks after "fmt " until "data"; each is padded to even size.
  uint32_t pos = 20 + fmt_size + (fmt_size & 1);
  // A fmt_size of 16 puts the next chunk at 36, one of 17 at 38 after its pad byte; the loop
  // condition keeps a whole 8-byte chunk header readable at pos.
  while (pos <= file_size - 8) {
    uint8_t chunk[8];
    if (!ReadAt(f, pos, chunk, 8)) return nullptr;
    uint32_t size = Le32(chunk + 4);
    // pos <= file_size - 8 keeps room from wrapping.
    uint32_t room = file_size - pos - 8;
    if (Is(chunk, "data")) {
      if (size > kMaxRhythmData || size > room) return nullptr;
      // An odd trailing byte of 16-bit data is dropped; n of zero still allocates one sample so
      // the pointer is non-null.
      uint32_t n = size / bytes_per_sample;
      std::unique_ptr<int16_t[]> samples(new (std::nothrow) int16_t[n ? n : 1]);
      if (!samples) return nullptr;
      const uint32_t length = n * bytes_per_sample;
      std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length + 1]);
      if (!bytes || !ReadAt(f, pos + 8, bytes.get(), int(length))) return nullptr;
      if (bytes_per_sample == 1) {
        // 8-bit PCM is unsigned around 128.
        for (uint32_t i = 0; i < n; ++i) samples[i] = int16_t((int(bytes[i]) - 128) * 256);
      } else {
        // Each 16-bit sample keeps its little-endian bit pattern, read as signed.
        for (uint32_t i = 0; i < n; ++i) samples[i] = int16_t(Le16(bytes.get() + 2 * i));
      }
      *count = n;
      *rate = sample_rate;
      return samples;
    }
    if (size > room) return nullptr;
    // Summed in 64 bits so a huge chunk size cannot wrap pos back into the file; an odd size adds
    // its pad byte.
    uint64_t next = uint64_t(pos) + 8 + size + (size & 1);
    if (next > file_size) return nullptr;
    pos = uint32_t(next);
  }
  return nullptr;
}

}  // namespace

Ym2608::Ym2608() {}
Ym2608::~Ym2608() = default;

// Init fails only when the ADPCM memory cannot be allocated; missing rhythm files just leave the
// rhythm part silent. The memory is allocated and zeroed once and kept across later calls.
bool Ym2608::Init(uint32_t clock, uint32_t rate) {
  rate_ = 8000;
  // The steps computed here against rate_ are recomputed from each file_rate by SetRate below.
  LoadRhythmSamples();
  if (!memory_) {
    memory_.reset(new (std::nothrow) uint8_t[kAdpcmMemory]);
    if (!memory_) return false;
    for (uint32_t i = 0; i < kAdpcmMemory; ++i) memory_[i] = 0;
    adpcm_memory_ = memory_.get();
  }
  SetRate(clock, rate);
  InitCore();
  Reset();
  SetVolumeADPCM(0);
  SetVolumeRhythmTotal(0);
  for (int i = 0; i < kInstruments; ++i) SetVolumeRhythm(i, 0);
  return true;
}

void Ym2608::SetRate(uint32_t clock, uint32_t rate) {
  if (!rate) return;
  SetRateCore(clock, rate);
  // step is the file rate over the output rate in 1/1024 samples: a 44100 Hz file at 55467 Hz
  // gives 44100 x 1024 / 55467 = 814.
  for (Instrument& in : rhythm_) in.step = uint32_t(uint64_t(in.file_rate) * 1024 / rate);
}

void Ym2608::Reset() {
  reg29_ = 0x1F;
  rhythm_key_ = 0;
  limit_ = 0x3FFFF;
  ResetOpna();
}

void Ym2608::FreeRhythm() {
  for (Instrument& in : rhythm_) {
    in.samples.reset();
    in.size = in.position = in.step = in.file_rate = 0;
  }
  rhythm_loaded_ = false;
}

bool Ym2608::LoadRhythmSamples() {
  // Freed first, and again on any failure, so a failed load never leaves some instruments loaded.
  FreeRhythm();
  for (int i = 0; i < kInstruments; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "2608_%s.wav", kRhythmNames[i]);
    FileStream f;
    // Each instrument is tried under its plain name, then under the same name prefixed with '*'.
    if (!f.Open(name, kOpenReadOnly)) {
      char resource[40];
      std::snprintf(resource, sizeof resource, "*%s", name);
      if (!f.Open(resource, kOpenReadOnly)) {
        FreeRhythm();
        return false;
      }
    }
    uint32_t count = 0, rate = 0;
    std::unique_ptr<int16_t[]> samples = LoadWave(f, &count, &rate);
    if (!samples) {
      // One file missing or refused silences the whole rhythm part.
      FreeRhythm();
      return false;
    }
    Instrument& in = rhythm_[i];
    in.samples = std::move(samples);
    in.file_rate = rate;
    in.step = uint32_t(uint64_t(rate) * 1024 / rate_);
    // size and position count in 1/1024 samples, the unit of step.
    in.size = count * 1024;
    in.position = in.size;  // silent until keyed
  }
  rhythm_loaded_ = true;
  return true;
}

void Ym2608::SetVolumeRhythmTotal(int volume) {
  if (volume > kVolumeCap) volume = kVolumeCap;
  // The 0.5 dB setting steps become 0.75 dB attenuation units, truncated toward zero: 20 gives -13
  // and -3 gives 2.
  rhythm_total_volume_ = volume * -2 / 3;
}

void Ym2608::SetVolumeRhythm(int instrument, int volume) {
  if (instrument < 0 || instrument >= kInstruments) return;
  if (volume > kVolumeCap) volume = kVolumeCap;
  rhythm_[instrument].volume = volume * -2 / 3;
}

void Ym2608::SetReg(uint32_t address, uint32_t value) {
  // Only 9 address bits and 8 data bits count.
  address &= 0x1FF;
  value &= 0xFF;
  if (address < 0x10) {  // SSG
    ssg_.SetReg(address, value);
    return;
  }
  if (address >= 0x100 && address <= 0x110) {
    uint32_t reg = address - 0x100;
    // Writes to these four ADPCM registers are dropped.
    if (reg == 0x06 || reg == 0x07 || reg == 0x0E || reg == 0x0F) return;
    WriteAdpcm(reg, value);
    return;
  }
  switch (address) {
    case 0x10:  // rhythm key on, or dump
      // With the dump bit, the set bits clear their keys; without it, each set bit keys its
      // instrument and restarts it from its first sample.
      if (value & kRhythmDump) {
        rhythm_key_ &= ~(value & 0x3F);
      } else {
        rhythm_key_ |= value & 0x3F;
        for (int i = 0; i < kInstruments; ++i)
          if (value & (1u << i)) rhythm_[i].position = 0;
      }
      return;
    case 0x11:  // rhythm total level
      // Attenuation is the inverted value: writing 0x3F gives 0.
      rhythm_total_level_ = int(~value & 0x3F);
      return;
    case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: {  // instrument pan, level
      // address & 7 maps 0x18-0x1D to instruments 0-5; bits 6-7 are the pan and the low five bits,
      // inverted, the attenuation.
      Instrument& in = rhythm_[address & 7];
      in.pan = value >> 6;
      in.level = int(~value & 0x1F);
      return;
    }
    default:
      WriteFm(address, value);
      return;
  }
}

uint32_t Ym2608::GetReg(uint32_t address) {
  address &= 0x1FF;
  if (address < 0x10) return ssg_.GetReg(address);
  if (address == 0x108) return ReadAdpcmData();
  if (address == 0xFF) return 1;  // the chip's ID
  return 0;
}

uint32_t Ym2608::ReadStatusEx() {
  // status_mask_ filters the stored status with the ready bit always offered; the playing bit
  // bypasses the mask.
  uint32_t v = (status_mask_ & (status_ | kStatusReady)) | (playing_ ? kStatusPlaying : 0);
  // A memory access that reached the stop address shows from the next read.
  status_ |= pending_status_;
  pending_status_ = 0;
  return v & 0xFF;
}

void Ym2608::Mix(int32_t* frames, int count) {
  if (count <= 0) return;
  // Each part adds into frames, in this order.
  MixFm(frames, count);
  ssg_.Mix(frames, count);
  MixAdpcm(frames, count);
  MixRhythm(frames, count);
}

void Ym2608::MixRhythm(int32_t* frames, int count) {
  // Silent when the total volume reaches 128, no file set is loaded or no instrument is keyed.
  if (rhythm_total_volume_ >= 128 || !rhythm_loaded_ || !rhythm_key_) return;
  const LevelTable& levels = Levels();
  for (int i = 0; i < kInstruments; ++i) {
    if (!(rhythm_key_ & (1u << i))) continue;
    Instrument& in = rhythm_[i];
    // Key bits stay set after a sample ends; position reaching size is what stops it.
    if (in.position >= in.size) continue;
    int a = rhythm_total_level_ + rhythm_total_volume_ + in.volume + in.level;
    // The clamp keeps the index inside the table; at a = 0, amp = 65535 >> 4 = 4095, and a
    // full-scale 32767 sample gives (4095 x 32767) >> 12 = 32759.
    a = a < -31 ? -31 : a > 127 ? 127 : a;
    const int32_t amp = levels[a] >> 4;  // amp x sample fits 32 bits
    // All-ones or zero masks select the channels without a branch.
    const int32_t left = (in.pan & 2) ? -1 : 0;
    const int32_t right = (in.pan & 1) ? -1 : 0;
    uint32_t pos = in.position;
    const uint32_t step = in.step;
    int n = count;
    if (step) {
      // The ceiling of the remaining distance over step stops at the sample's end: size 102400,
      // position 0 and step 512 give 200 frames.
      uint32_t remaining = (in.size - pos + step - 1) / step;
      if (remaining < uint32_t(n)) n = int(remaining);
    }
    const int16_t* samples = in.samples.get();
    for (int k = 0; k < n; ++k) {
      int32_t v = (amp * samples[pos / 1024]) >> 12;
      pos += step;
      frames[2 * k] += v & left;
      frames[2 * k + 1] += v & right;
    }
    in.position = pos;
  }
}

// Chains FNV-1a over the FM tables, the level table and the whole 2048-word noise table.
uint32_t Ym2608::TablesChecksum() {
  uint32_t h = fm::TablesChecksum();
  h = soundmath::Fnv1a(h, Levels().v, sizeof Levels().v);
  h = soundmath::Fnv1a(h, SsgGenerator::NoiseTable(), 2048 * sizeof(uint32_t));
  return h;
}

}  // namespace machine
