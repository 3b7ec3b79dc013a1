// The waveOut driver: four buffers in circulation, each refilled and queued
// again by a callback thread when the device hands it back.
#include <cstring>
#include <new>

#include "frontend/sound/sound_drivers.h"

namespace frontend {

namespace {
// Cleanup waits this long for the callback thread to leave after WM_QUIT before terminating it;
// Init waits kReadyWaitMs for the thread's queue, then goes on whether or not it was signalled.
constexpr DWORD kThreadWaitMs = 3000;
constexpr DWORD kReadyWaitMs = 3000;
}  // namespace

// Refuses while open. Example: 44100 Hz, stereo, 100 ms gives 8,820,000 / 16000 = 551, times 8 =
// 4408 bytes per buffer, which is 1102 frames of 4 bytes.
bool WaveOutDriver::Init(machine::SampleStream* stream, void*, uint32_t rate, int channels, int ms) {
  if (initialized_) return false;
  FreeBuffers();
  stream_ = stream;
  // Bytes per frame as a shift: stereo 16-bit is 4 = 1 << 2, mono is 2 = 1 << 1.
  shift_ = channels == 2 ? 2 : 1;
  buffer_bytes_ = WaveOutBufferBytes(rate, channels, ms);
  // Zero when rate × channels × ms is below 16000, for instance 8000 Hz mono at 1 ms.
  if (!buffer_bytes_) return false;
  // One zeroed block for all buffers, each header pointing at its own slice.
  data_.reset(new (std::nothrow) uint8_t[size_t(buffer_bytes_) * kBuffers]());
  if (!data_) return false;
  for (int i = 0; i < kBuffers; ++i) {
    headers_[i] = WAVEHDR{};
    headers_[i].lpData = reinterpret_cast<LPSTR>(data_.get() + size_t(i) * buffer_bytes_);
    headers_[i].dwBufferLength = buffer_bytes_;
  }

  // A thread left by an earlier Init whose device failed to open is reused.
  if (!thread_) {
    // The device posts its messages to the thread: the thread's queue must
    // exist before the device opens, or the first ones are lost.
    if (!ready_ && !(ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr))) {
      FreeBuffers();
      return false;
    }
    // Cleared so a signal left from an earlier start cannot end the wait early.
    ResetEvent(ready_);
    thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, &thread_id_);
    if (!thread_) {
      FreeBuffers();
      return false;
    }
    SetThreadPriority(thread_, THREAD_PRIORITY_ABOVE_NORMAL);
    WaitForSingleObject(ready_, kReadyWaitMs);
  }

  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(channels);
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = WORD(channels * 2);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  // With CALLBACK_THREAD, MM_WOM_DONE arrives as a message on thread_id_'s queue.
  if (waveOutOpen(&wave_, WAVE_MAPPER, &format, DWORD_PTR(thread_id_), DWORD_PTR(this), CALLBACK_THREAD) !=
      MMSYSERR_NOERROR) {
    wave_ = nullptr;
    FreeBuffers();
    return false;
  }
  // initialized_ must be set before queueing, since QueueBuffer does nothing without it; silence_
  // makes the first buffers zeros without reading the stream.
  initialized_ = true;
  silence_ = true;
  for (WAVEHDR& h : headers_) QueueBuffer(&h);
  silence_ = false;
  return true;
}

// Returns true without queueing once Cleanup has cleared initialized_, so buffers handed back
// during shutdown drop out. On failure the header is unprepared and its flags cleared, so Cleanup
// skips it.
bool WaveOutDriver::QueueBuffer(WAVEHDR* h) {
  if (!initialized_) return true;
  h->dwFlags = 0;
  h->dwLoops = 0;
  h->dwUser = 0;
  h->lpNext = nullptr;
  uint8_t* data = reinterpret_cast<uint8_t*>(h->lpData);
  if (silence_) {
    std::memset(data, 0, buffer_bytes_);
  } else {
    int frames = int(buffer_bytes_ >> shift_);
    int got = stream_->Get(reinterpret_cast<int16_t*>(data), frames);
    if (got < frames) {
      // A short read is padded with silence: 1000 of 1102 frames leaves bytes 4000 to 4407 zeroed;
      // a negative count silences the whole buffer.
      size_t from = size_t(got < 0 ? 0 : got) << shift_;
      std::memset(data + from, 0, buffer_bytes_ - from);
    }
  }
  if (waveOutPrepareHeader(wave_, h, sizeof *h) == MMSYSERR_NOERROR &&
      waveOutWrite(wave_, h, sizeof *h) == MMSYSERR_NOERROR)
    return true;
  waveOutUnprepareHeader(wave_, h, sizeof *h);
  h->dwFlags = 0;
  return false;
}

DWORD WINAPI WaveOutDriver::ThreadMain(LPVOID param) {
  auto* self = static_cast<WaveOutDriver*>(param);
  MSG msg;
  // PM_NOREMOVE peeking forces the thread's message queue to exist before ready_ is set.
  PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
  SetEvent(self->ready_);
  // GetMessage returns 0 on WM_QUIT and -1 on error; either ends the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message != MM_WOM_DONE) continue;
    auto* h = reinterpret_cast<WAVEHDR*>(msg.lParam);
    // Unprepared first, because QueueBuffer prepares the header again.
    waveOutUnprepareHeader(self->wave_, h, sizeof *h);
    // A buffer that cannot be queued twice in a row drops out of circulation.
    if (!self->QueueBuffer(h)) self->QueueBuffer(h);
  }
  return 0;
}

// The thread stops first so nothing is requeued while the device is reset and closed.
bool WaveOutDriver::Cleanup() {
  if (thread_) {
    PostThreadMessageA(thread_id_, WM_QUIT, 0, 0);
    if (WaitForSingleObject(thread_, kThreadWaitMs) != WAIT_OBJECT_0) TerminateThread(thread_, 0);
    CloseHandle(thread_);
    thread_ = nullptr;
    thread_id_ = 0;
  }
  if (initialized_) {
    // Cleared before the reset so any buffer still handed back is not queued again.
    initialized_ = false;
    while (waveOutReset(wave_) == MMSYSERR_HANDLEBUSY) Sleep(10);
    for (WAVEHDR& h : headers_)
      if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(wave_, &h, sizeof h);
    while (waveOutClose(wave_) == MMSYSERR_HANDLEBUSY) Sleep(10);
    wave_ = nullptr;
  }
  // The data goes only after the device is closed, since until then it may still point into it.
  FreeBuffers();
  // ready_ is closed only here, so repeated Init calls share it.
  if (ready_) {
    CloseHandle(ready_);
    ready_ = nullptr;
  }
  return true;
}

void WaveOutDriver::FreeBuffers() {
  for (WAVEHDR& h : headers_) h = WAVEHDR{};
  data_.reset();
  buffer_bytes_ = 0;
}

}  // namespace frontend
