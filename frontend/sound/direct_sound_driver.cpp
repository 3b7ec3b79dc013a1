// The two DirectSound drivers: a looping secondary buffer refilled up to the
// play cursor, from a multimedia timer or from a thread woken at four
// notification positions.
#include <cstring>

#include "frontend/sound/sound_drivers.h"

namespace frontend {

namespace {

// GETCURRENTPOSITION2 gives the accurate play cursor; GLOBALFOCUS keeps the buffer audible when
// the window loses focus.
constexpr DWORD kTimerFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
// The notify driver's buffer also needs position notifications.
constexpr DWORD kNotifyFlags = kTimerFlags | DSBCAPS_CTRLPOSITIONNOTIFY;
constexpr UINT kTimerResolution = 20;  // ms
// With 10 ms sleeps, Cleanup waits at most about 3 seconds for a fill still marked busy.
constexpr int kBusyWaits = 300;        // 10 ms each
constexpr DWORD kThreadWaitMs = 3000;
constexpr int kNotifyPositions = 4;

// 16-bit PCM, 2 bytes per channel per frame: stereo at 44100 Hz gives nBlockAlign 4 and 176400
// bytes per second.
WAVEFORMATEX PcmFormat(uint32_t rate, int channels) {
  WAVEFORMATEX f = {};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = WORD(channels * 2);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

template <typename T>
void ReleaseCom(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

// shift_ turns bytes into frames (shift 2 for 4-byte stereo frames, 1 for mono). On failure it
// returns false and leaves any interfaces already created in the members for Release.
bool DirectSoundDriver::Open(void* window, uint32_t rate, int channels, int ms, DWORD flags) {
  shift_ = channels == 2 ? 2 : 1;
  size_ = DirectSoundBufferBytes(rate, channels, ms);
  if (FAILED(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                              reinterpret_cast<void**>(&sound_))))
    return false;
  if (FAILED(sound_->Initialize(nullptr))) return false;
  HWND hwnd = static_cast<HWND>(window);
  // Priority level is tried first because setting the primary buffer's format needs it; normal
  // level is the fallback.
  if (FAILED(sound_->SetCooperativeLevel(hwnd, DSSCL_PRIORITY)) &&
      FAILED(sound_->SetCooperativeLevel(hwnd, DSSCL_NORMAL)))
    return false;

  WAVEFORMATEX format = PcmFormat(rate, channels);
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  if (FAILED(sound_->CreateSoundBuffer(&desc, &primary_, nullptr))) return false;
  primary_->SetFormat(&format);  // a card that keeps its own format still plays ours

  // The secondary buffer gets the caller's flags and the same PCM format; it is the buffer that is
  // filled and looped.
  desc.dwFlags = flags;
  desc.dwBufferBytes = size_;
  desc.lpwfxFormat = &format;
  return SUCCEEDED(sound_->CreateSoundBuffer(&desc, &secondary_, nullptr));
}

void DirectSoundDriver::Fill() {
  // Runs from the timer callback or the notify thread. Any failed call simply returns, and the
  // next wake tries again.
  if (!initialized_) return;
  DWORD status = 0;
  if (SUCCEEDED(secondary_->GetStatus(&status)) && (status & DSBSTATUS_BUFFERLOST)) {
    if (FAILED(secondary_->Restore())) return;
    // A restored buffer has lost its contents, so filling starts again at offset 0 and playback
    // restarts once the fill is written.
    last_ = 0;
    restart_ = true;
  }
  DWORD play = 0, write = 0;
  if (FAILED(secondary_->GetCurrentPosition(&play, &write))) return;
  // The play cursor has not moved since the last fill, so there is no room to write.
  if (play == last_ && !restart_) return;
  // BytesToFill gives the byte count to write starting at last_; zero or negative means there is
  // nothing to write.
  int32_t n = BytesToFill(play, last_, size_, shift_, restart_);
  if (n <= 0) return;

  void* part[2] = {};
  DWORD bytes[2] = {};
  // Lock may split the range at the buffer's end into two parts, the second wrapping to the start.
  if (FAILED(secondary_->Lock(last_, DWORD(n), &part[0], &bytes[0], &part[1], &bytes[1], 0))) return;
  for (int i = 0; i < 2; ++i) {
    if (!part[i] || !bytes[i]) continue;
    // Bytes to frames: e.g. 4096 stereo bytes with shift 2 make 1024 frames.
    int frames = int(bytes[i] >> shift_);
    int got = stream_->Get(static_cast<int16_t*>(part[i]), frames);
    // Whatever the stream could not give plays as silence, not as old sound.
    if (got < frames) {
      // A negative return counts as nothing given, so the whole part is zeroed.
      size_t from = size_t(got < 0 ? 0 : got) << shift_;
      std::memset(static_cast<uint8_t*>(part[i]) + from, 0, bytes[i] - from);
    }
  }
  secondary_->Unlock(part[0], bytes[0], part[1], bytes[1]);
  // The write position wraps at the buffer size: last_ 60000 plus n 8000 in a 65536-byte buffer
  // gives 2464.
  last_ = (last_ + uint32_t(n)) % size_;
  if (restart_) {
    // Play is called only after fresh data is written, so a restored buffer starts on new sound.
    secondary_->Play(0, 0, DSBPLAY_LOOPING);
    restart_ = false;
  }
}

void DirectSoundDriver::Release() {
  // Playback is stopped before the release, and the interfaces are released in reverse order of
  // creation.
  if (secondary_) secondary_->Stop();
  ReleaseCom(secondary_);
  ReleaseCom(primary_);
  ReleaseCom(sound_);
}

// ---- TimerSoundDriver ------------------------------------------------------

bool TimerSoundDriver::Init(machine::SampleStream* stream, void* window, uint32_t rate, int channels,
                            int ms) {
  // A second Init on a driver that is still open is refused.
  if (initialized_ || timer_ || sound_) return false;
  stream_ = stream;
  if (!Open(window, rate, channels, ms, kTimerFlags)) return false;
  if (FAILED(secondary_->Play(0, 0, DSBPLAY_LOOPING))) return false;
  // Writing starts one frame into the buffer: 4 bytes for stereo.
  last_ = 1u << shift_;
  restart_ = false;
  period_ = PeriodFor(ms);
  // Raises the system timer resolution to the period. Both the failure path below and Cleanup pair
  // it with timeEndPeriod.
  timeBeginPeriod(period_);
  initialized_ = true;
  // Synchronous kill: Cleanup's timeKillEvent waits for a callback already
  // running, so the buffers are never released under a fill.
  timer_ = timeSetEvent(period_, kTimerResolution, OnTimer, DWORD_PTR(this),
                        TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
  if (!timer_) {
    // initialized_ was set before the timer so the first callback fills; it is cleared again when
    // no timer could be made.
    initialized_ = false;
    timeEndPeriod(period_);
    return false;
  }
  return true;
}

void CALLBACK TimerSoundDriver::OnTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* self = reinterpret_cast<TimerSoundDriver*>(user);
  // Two overlapping callbacks never fill at once. Cleanup does not rely on
  // the flag: the synchronous kill waits for this callback to return.
  if (self->busy_.exchange(true)) return;
  self->Fill();
  self->busy_ = false;
}

bool TimerSoundDriver::Cleanup() {
  // Cleared first, so a callback that still starts returns from Fill at once.
  initialized_ = false;
  if (timer_) {
    timeKillEvent(timer_);
    timeEndPeriod(period_);
    timer_ = 0;
  }
  // A fill still marked busy gets up to kBusyWaits × 10 ms to finish before the buffers are
  // released.
  for (int i = 0; i < kBusyWaits && busy_; ++i) Sleep(10);
  Release();
  return true;
}

// ---- NotifySoundDriver -----------------------------------------------------

bool NotifySoundDriver::Init(machine::SampleStream* stream, void* window, uint32_t rate, int channels,
                             int ms) {
  if (initialized_ || thread_ || sound_) return false;
  stream_ = stream;
  if (!Open(window, rate, channels, ms, kNotifyFlags)) return false;
  if (FAILED(secondary_->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify_))))
    return false;
  // An auto-reset event, created once and kept across Inits until Cleanup closes it. All four
  // positions signal it.
  if (!event_ && !(event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr))) return false;
  DSBPOSITIONNOTIFY positions[kNotifyPositions];
  for (int i = 0; i < kNotifyPositions; ++i) {
    // Four equal quarters: a 32768-byte buffer gets offsets 0, 8192, 16384 and 24576.
    positions[i].dwOffset = size_ / kNotifyPositions * DWORD(i);
    positions[i].hEventNotify = event_;
  }
  if (FAILED(notify_->SetNotificationPositions(kNotifyPositions, positions))) return false;
  // Set before the thread starts, because its loop runs only while initialized_ is true.
  initialized_ = true;
  last_ = 1u << shift_;
  restart_ = false;
  if (!thread_) {
    DWORD id = 0;
    thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, &id);
    if (!thread_) {
      initialized_ = false;
      return false;
    }
    SetThreadPriority(thread_, THREAD_PRIORITY_ABOVE_NORMAL);
  }
  secondary_->Play(0, 0, DSBPLAY_LOOPING);
  return true;
}

DWORD WINAPI NotifySoundDriver::ThreadMain(LPVOID param) {
  auto* self = static_cast<NotifySoundDriver*>(param);
  while (self->initialized_) {
    self->Fill();
    // Woken at each quarter, and also by Cleanup's SetEvent so the loop can see initialized_
    // false.
    WaitForSingleObject(self->event_, INFINITE);
  }
  return 0;
}

bool NotifySoundDriver::Cleanup() {
  // Cleared before the event is set, so the woken thread leaves its loop instead of filling again.
  initialized_ = false;
  if (thread_) {
    SetEvent(event_);
    // A thread that has not ended within kThreadWaitMs is terminated, so Cleanup returns either
    // way.
    if (WaitForSingleObject(thread_, kThreadWaitMs) != WAIT_OBJECT_0) TerminateThread(thread_, 0);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  // Stopped before the notify interface and the buffers are released.
  if (secondary_) secondary_->Stop();
  ReleaseCom(notify_);
  Release();
  if (event_) {
    CloseHandle(event_);
    event_ = nullptr;
  }
  return true;
}

// ---- the factory -----------------------------------------------------------

std::unique_ptr<machine::SoundDriver> Win32SoundDriverFactory::Create(machine::SoundDriverKind kind) {
  switch (kind) {
    case machine::SoundDriverKind::kTimer: return std::make_unique<TimerSoundDriver>();
    case machine::SoundDriverKind::kNotify: return std::make_unique<NotifySoundDriver>();
    case machine::SoundDriverKind::kWaveOut: return std::make_unique<WaveOutDriver>();
  }
  // Reached only for a kind outside the three handled cases.
  return nullptr;
}

}  // namespace frontend
