// A host clock for the timing tests: a performance counter at a chosen
// frequency and a millisecond clock, both moved only by the test (and by
// Sleep). Safe to read from a second thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "frontend/portable/time_base.h"

namespace frontend::testing {

class FakeClock : public HostClock {
 public:
  explicit FakeClock(uint64_t hz = 1000000, uint32_t start = 0xFFFFF000u) : hz_(hz), counter_(start) {}

  bool QueryFrequency(uint64_t* hz) override {
    *hz = hz_;
    return hz_ != 0;
  }
  uint32_t ReadCounter() override { return uint32_t(counter_.load()); }
  uint32_t ReadMilliseconds() override { return ms_.load(); }
  void BeginPeriod() override { ++periods_begun; }
  void EndPeriod() override { ++periods_ended; }
  void Sleep(uint32_t ms) override {
    if (record_sleeps) sleeps.push_back(ms);
    AdvanceMs(ms);
    if (yield_on_sleep) std::this_thread::yield();
  }

  // Counter counts.
  void Advance(uint64_t counts) { counter_ += counts; }
  // Time-base units (10 us) at a 1 MHz counter.
  void AdvanceUnits(uint64_t units) { Advance(units * hz_ / TimeBase::kUnitsPerSecond); }
  void AdvanceMs(uint32_t ms) {
    ms_ += ms;
    counter_ += uint64_t(ms) * hz_ / 1000;
  }

  int periods_begun = 0;
  int periods_ended = 0;
  bool record_sleeps = true;
  bool yield_on_sleep = false;
  std::vector<uint32_t> sleeps;

 private:
  uint64_t hz_;
  std::atomic<uint64_t> counter_;
  std::atomic<uint32_t> ms_{0xFFFFFF80u};
};

}  // namespace frontend::testing
