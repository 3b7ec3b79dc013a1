// Helpers of the sound tests: measuring what comes out (frequency by rising
// zero crossings, level), a machine without processors that only keeps time,
// a listening device on the bus, and a scratch folder for rhythm files.
#pragma once

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "machine/framework/event_scheduler.h"
#include "machine/framework/machine_clock.h"
#include "machine/framework/port_bus.h"

namespace soundtest {

inline constexpr double kChipRate = 7987200.0 / 144;  // 55466.67 Hz
inline constexpr double kPi = 3.14159265358979323846;

// Left channel of interleaved stereo frames.
template <typename T>
std::vector<double> Left(const std::vector<T>& frames) {
  std::vector<double> out(frames.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = double(frames[2 * i]);
  return out;
}

// Frequency from rising zero crossings (linearly interpolated), after
// removing the mean; `rate` in frames a second.
inline double Frequency(const std::vector<double>& s, double rate) {
  double mean = 0;
  for (double v : s) mean += v;
  mean /= double(s.size());
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    double a = s[i - 1] - mean, b = s[i] - mean;
    if (a < 0 && b >= 0) {
      double t = double(i - 1) + a / (a - b);
      if (first < 0) first = t;
      else ++crossings;
      last = t;
    }
  }
  if (crossings < 1) return 0;
  return crossings * rate / (last - first);
}

// The same for a noisy slow signal: a rising crossing counts only after the
// signal fell below the mean by a quarter of its range.
inline double SlowFrequency(const std::vector<double>& s, double rate) {
  double mean = 0, lo = s[0], hi = s[0];
  for (double v : s) {
    mean += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  mean /= double(s.size());
  double band = (hi - lo) / 4;
  bool armed = false;
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] < mean - band) armed = true;
    if (armed && s[i - 1] < mean && s[i] >= mean) {
      armed = false;
      double t = double(i);
      if (first < 0) first = t;
      else ++crossings;
      last = t;
    }
  }
  return crossings < 1 ? 0 : crossings * rate / (last - first);
}

inline double Rms(const std::vector<double>& s) {
  double sum = 0;
  for (double v : s) sum += v * v;
  return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

// Emulated time without processors: every slice runs in full; the main
// processor's clock advances `clock` per tick.
class TimeOnlyMachine : public machine::EventScheduler, public machine::MachineClock {
 public:
  int32_t Execute(int32_t ticks) override {
    cpu_clock_ += uint32_t(ticks) * uint32_t(clock);
    return ticks;
  }
  void Shorten(int32_t) override {}
  int32_t GetTicks() override { return 0; }
  uint32_t GetCpuClock() override { return cpu_clock_; }
  int32_t GetClockRate() override { return clock; }
  int32_t GetEffectiveClock() override { return effective ? effective : clock; }

  int32_t clock = 40;
  int32_t effective = 0;  // 0: the same as clock

 private:
  uint32_t cpu_clock_ = 0;
};

// Records the times of OUT writes to one port and answers IN on two others.
class Listener : public machine::ChipDevice {
 public:
  Listener(machine::EventScheduler* time, uint16_t out_port, uint16_t pad_port)
      : ChipDevice(0), time_(time) {
    table_[0] = {out_port, machine::kConnectOut, 0};
    table_[1] = {pad_port, machine::kConnectIn, 0};
    table_[2] = {uint16_t(pad_port + 1), machine::kConnectIn, 1};
    table_[3] = {0, 0, 0};
  }
  const machine::DeviceDesc* GetDesc() const override { return &kDesc; }
  const machine::Connector* Table() const { return table_; }

  std::vector<int32_t> writes;  // emulated time of each write
  uint8_t pad[2] = {0xFF, 0xFF};

 private:
  static void Out(machine::ChipDevice* d, uint32_t, uint32_t) {
    auto* self = static_cast<Listener*>(d);
    self->writes.push_back(self->time_->GetTime());
  }
  static uint32_t PadA(machine::ChipDevice* d, uint32_t) { return static_cast<Listener*>(d)->pad[0]; }
  static uint32_t PadB(machine::ChipDevice* d, uint32_t) { return static_cast<Listener*>(d)->pad[1]; }
  static constexpr machine::PortInHandler kIn[] = {&PadA, &PadB};
  static constexpr machine::PortOutHandler kOut[] = {&Out};
  static constexpr machine::DeviceDesc kDesc = {kIn, kOut};

  machine::EventScheduler* time_;
  machine::Connector table_[4];
};

// A fresh folder made current for the test's lifetime (rhythm files are
// looked up in the current folder).
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("sound_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(path_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

 private:
  std::filesystem::path path_, old_;
};

inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
inline void PutId(std::vector<uint8_t>& v, const char* id) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(id[i]));
}

struct WaveLayout {
  uint32_t rate = 55467;
  uint16_t channels = 1;
  uint16_t bits = 16;
  uint16_t tag = 1;
  bool extra_chunk = false;   // a "LIST" chunk of odd size before the data
  bool no_data = false;
  int64_t data_size = -1;     // the size field of "data" (-1: the real size)
  int64_t fmt_size = 16;
};

// A RIFF WAVE file holding `samples`; with 8 bits a sample, their high bytes
// as unsigned 8-bit PCM.
inline std::vector<uint8_t> MakeWave(const std::vector<int16_t>& samples, const WaveLayout& layout = {}) {
  std::vector<uint8_t> v;
  PutId(v, "RIFF");
  Put32(v, 0);
  PutId(v, "WAVE");
  PutId(v, "fmt ");
  Put32(v, uint32_t(layout.fmt_size));
  Put16(v, layout.tag);
  Put16(v, layout.channels);
  Put32(v, layout.rate);
  Put32(v, layout.rate * layout.channels * layout.bits / 8);
  Put16(v, uint16_t(layout.channels * layout.bits / 8));
  Put16(v, layout.bits);
  if (layout.extra_chunk) {
    PutId(v, "LIST");
    Put32(v, 3);
    PutId(v, "abc");  // three bytes and a pad byte
  }
  if (!layout.no_data) {
    PutId(v, "data");
    const size_t bytes = layout.bits == 8 ? 1 : 2;
    Put32(v, layout.data_size >= 0 ? uint32_t(layout.data_size) : uint32_t(samples.size() * bytes));
    for (int16_t s : samples) {
      if (bytes == 1)
        v.push_back(uint8_t((s >> 8) + 128));
      else
        Put16(v, uint16_t(s));
    }
  }
  uint32_t riff = uint32_t(v.size() - 8);
  v[4] = uint8_t(riff);
  v[5] = uint8_t(riff >> 8);
  v[6] = uint8_t(riff >> 16);
  v[7] = uint8_t(riff >> 24);
  return v;
}

}  // namespace soundtest
