// DxHost's sound: one looping buffer of four quarters, fed by the play cursor.
#include <cstring>

#include "console/shell/dx_host.h"

namespace shell {
namespace {

// Program-wide: they outlive a re-created host.
SoundQuarters g_quarters;
// Set by every PauseSound(true), so PauseSound(false) restarts playback only after a stop it
// caused.
bool g_stoppedByPause = false;

// 16-bit stereo is 4 bytes per frame, so bytes per second are the rate times 4.
WAVEFORMATEX Format() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = kSoundRate;
  f.nAvgBytesPerSec = kSoundRate * 4;
  f.nBlockAlign = 4;
  f.wBitsPerSample = 16;
  return f;
}

}  // namespace

// Without a sound device the program runs on: every sound call does nothing.
void DxHost::InitDirectSound() {
  if (FAILED(DirectSoundCreate(nullptr, &sound_, nullptr))) {
    sound_ = nullptr;
    return;
  }
  // Priority level is what DirectSound requires before the primary buffer's format can be set.
  sound_->SetCooperativeLevel(window_, DSSCL_PRIORITY);
  WAVEFORMATEX format = Format();

  DSBUFFERDESC primary{};
  primary.dwSize = sizeof primary;
  primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primaryBuffer = nullptr;
  // If the primary buffer cannot be had, the mixer keeps its own format and the looping buffer
  // still works.
  if (SUCCEEDED(sound_->CreateSoundBuffer(&primary, &primaryBuffer, nullptr))) {
    primaryBuffer->SetFormat(&format);
    primaryBuffer->Release();
  }

  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  // GLOBALFOCUS keeps the sound playing when another window has the focus. GETCURRENTPOSITION2
  // gives the more accurate play cursor that the quarter choice depends on.
  desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY;
  desc.dwBufferBytes = kSoundBufferBytes;
  desc.lpwfxFormat = &format;
  if (FAILED(sound_->CreateSoundBuffer(&desc, &soundBuffer_, nullptr))) {
    soundBuffer_ = nullptr;
    return;
  }
  // The buffer is zeroed before Play so the loop starts out silent.
  ClearSoundBuffer();
  soundBuffer_->Play(0, 0, DSBPLAY_LOOPING);
}

void DxHost::ClearSoundBuffer() {
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD l1 = 0, l2 = 0;
  if (SUCCEEDED(soundBuffer_->Lock(0, kSoundBufferBytes, &p1, &l1, &p2, &l2, 0))) {
    if (p1) std::memset(p1, 0, l1);
    if (p2) std::memset(p2, 0, l2);
    soundBuffer_->Unlock(p1, l1, p2, l2);
  }
}

void DxHost::ReleaseDirectSound() {
  if (soundBuffer_) soundBuffer_->Release();
  soundBuffer_ = nullptr;
  if (sound_) sound_->Release();
  sound_ = nullptr;
}

void DxHost::LockAudio(console::AudioRequest& request) {
  request.samples = nullptr;
  if (!soundBuffer_) return;
  DWORD play = 0, write = 0;
  // g_quarters decides from the play cursor which quarter is due. False means none is due this
  // turn, and the core gets no samples.
  if (FAILED(soundBuffer_->GetCurrentPosition(&play, &write))) return;
  uint32_t offset;
  if (!g_quarters.Next(play, offset)) return;
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD l1 = 0, l2 = 0;
  HRESULT hr = soundBuffer_->Lock(offset, kSoundQuarterBytes, &p1, &l1, &p2, &l2, 0);
  // A lost buffer is restored and this turn's audio is dropped. request.samples stays null.
  if (hr == DSERR_BUFFERLOST) {
    soundBuffer_->Restore();
    return;
  }
  if (FAILED(hr)) return;
  if (!p1 || l1 < kSoundQuarterBytes) {  // a quarter never wraps; anything else is not ours to fill
    soundBuffer_->Unlock(p1, l1, p2, l2);
    return;
  }
  // Kept for UnlockAudio, because the request carries no lock pointers back.
  lockedAudio_[0] = p1;
  lockedAudio_[1] = p2;
  lockedBytes_[0] = l1;
  lockedBytes_[1] = l2;
  request.samples = static_cast<int16_t*>(p1);
  request.rate = kSoundRate;
  request.bitsPerSample = 16;
  // The core fills one quarter of interleaved 16-bit stereo, matching Format().
  request.frames = kSoundQuarterFrames;
}

void DxHost::UnlockAudio(console::AudioRequest&) {
  if (!soundBuffer_ || !lockedAudio_[0]) return;
  soundBuffer_->Unlock(lockedAudio_[0], lockedBytes_[0], lockedAudio_[1], lockedBytes_[1]);
  lockedAudio_[0] = lockedAudio_[1] = nullptr;
  lockedBytes_[0] = lockedBytes_[1] = 0;
}

void DxHost::PauseSound(bool stop) {
  if (stop) {
    if (soundBuffer_) soundBuffer_->Stop();
    g_stoppedByPause = true;
  } else if (g_stoppedByPause) {
    if (soundBuffer_) soundBuffer_->Play(0, 0, DSBPLAY_LOOPING);
    g_stoppedByPause = false;
  }
}

}  // namespace shell
