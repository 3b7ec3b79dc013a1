// The three sound output drivers of the Windows layer, each feeding 16-bit
// PCM from a SampleStream to the sound card on its own thread:
//   TimerSoundDriver   a looping DirectSound buffer refilled from a periodic
//                      multimedia timer (a fifth of the buffer length);
//   NotifySoundDriver  the same buffer refilled by a thread woken at four
//                      notification positions;
//   WaveOutDriver      four queued waveOut buffers refilled by a callback thread.
// The DirectSound buffer is kept filled up to the play cursor, so the sound
// lags the emulation by about one buffer length.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "machine/host/sound_driver.h"

namespace frontend {

// Bytes of the looping DirectSound buffer: the whole length, in multiples of 8.
inline uint32_t DirectSoundBufferBytes(uint32_t rate, int channels, int ms) {
  return uint32_t((int64_t(rate) * channels * ms & 0x7FFFFFFF) / 4000 * 8);
}
// Bytes of one of the four waveOut buffers: a quarter of the length, in
// multiples of 8.
inline uint32_t WaveOutBufferBytes(uint32_t rate, int channels, int ms) {
  return uint32_t((int64_t(rate) * channels * ms & 0x7FFFFFFF) / 16000 * 8);
}
// Bytes to fill from the last write position up to the play cursor, in
// whole frames of (1 << shift) bytes. A cursor behind the last position has
// wrapped; a cursor on it after a restore leaves the whole buffer to fill.
inline int32_t BytesToFill(uint32_t play, uint32_t last, uint32_t size, int shift, bool restart) {
  int64_t n = int64_t(play) - int64_t(last);
  if (n < 0 || (n == 0 && restart)) n += size;
  return int32_t(n >> shift << shift);
}

// What both DirectSound drivers share: the set-up, the fill, the release.
class DirectSoundDriver : public machine::SoundDriver {
 public:
  ~DirectSoundDriver() override = default;

 protected:
  // Creates DirectSound, the primary buffer with the format and the looping
  // secondary buffer with `flags`.
  bool Open(void* window, uint32_t rate, int channels, int ms, DWORD flags);
  void Fill();
  void Release();

  machine::SampleStream* stream_ = nullptr;
  std::atomic<bool> initialized_{false};
  int shift_ = 2;
  IDirectSound* sound_ = nullptr;
  IDirectSoundBuffer* primary_ = nullptr;
  IDirectSoundBuffer* secondary_ = nullptr;
  uint32_t size_ = 0;
  uint32_t last_ = 0;
  bool restart_ = false;
};

class TimerSoundDriver final : public DirectSoundDriver {
 public:
  ~TimerSoundDriver() override { Cleanup(); }
  bool Init(machine::SampleStream* stream, void* window, uint32_t rate, int channels, int ms) override;
  bool Cleanup() override;
  // The timer's period for a buffer length: a fifth of it.
  static UINT PeriodFor(int ms) { return UINT(ms / 5); }

 private:
  static void CALLBACK OnTimer(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

  UINT timer_ = 0;
  UINT period_ = 0;
  std::atomic<bool> busy_{false};
};

class NotifySoundDriver final : public DirectSoundDriver {
 public:
  ~NotifySoundDriver() override { Cleanup(); }
  bool Init(machine::SampleStream* stream, void* window, uint32_t rate, int channels, int ms) override;
  bool Cleanup() override;

 private:
  static DWORD WINAPI ThreadMain(LPVOID self);

  IDirectSoundNotify* notify_ = nullptr;
  HANDLE event_ = nullptr;
  HANDLE thread_ = nullptr;
};

class WaveOutDriver final : public machine::SoundDriver {
 public:
  static constexpr int kBuffers = 4;

  ~WaveOutDriver() override { Cleanup(); }
  bool Init(machine::SampleStream* stream, void* window, uint32_t rate, int channels, int ms) override;
  bool Cleanup() override;

 private:
  static DWORD WINAPI ThreadMain(LPVOID self);
  bool QueueBuffer(WAVEHDR* header);
  void FreeBuffers();

  machine::SampleStream* stream_ = nullptr;
  std::atomic<bool> initialized_{false};
  int shift_ = 2;
  HWAVEOUT wave_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD thread_id_ = 0;
  HANDLE ready_ = nullptr;  // the callback thread has its message queue
  uint32_t buffer_bytes_ = 0;
  WAVEHDR headers_[kBuffers] = {};
  std::unique_ptr<uint8_t[]> data_;
  std::atomic<bool> silence_{false};  // while the first buffers are queued
};

// The drivers by kind, for the sound output.
class Win32SoundDriverFactory final : public machine::SoundDriverFactory {
 public:
  std::unique_ptr<machine::SoundDriver> Create(machine::SoundDriverKind kind) override;
};

}  // namespace frontend
