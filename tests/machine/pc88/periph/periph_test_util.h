// Small stand-ins the peripheral tests share: a host clock fixed by the test,
// a scheduler whose slices always run in full, a device that logs what
// reaches a port with the time it arrived, a T88 image builder and a
// temporary folder for the images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "machine/framework/chip_device.h"
#include "machine/framework/event_scheduler.h"
#include "machine/pc88/host_clock.h"
#include "machine/pc88/t88_image.h"
#include "support/idle_scheduler.h"

namespace periphtest {

// Local time is UTC; the test moves "now" by hand.
class FixedClock final : public machine::HostClock {
 public:
  explicit FixedClock(int64_t now) : now_(now) {}
  int64_t Now() override { return now_; }
  void Advance(int64_t seconds) { now_ += seconds; }

  bool ToLocal(int64_t t, machine::LocalTime* out) override {
    int64_t days = FloorDiv(t, 86400);
    int64_t rest = t - days * 86400;
    auto [y, m, d] = CivilFromDays(days);
    *out = {int(y), int(m), int(d), int(rest / 3600), int(rest / 60 % 60), int(rest % 60),
            int(FloorMod(days + 4, 7))};  // 1970-01-01 was a Thursday
    return true;
  }
  bool FromLocal(const machine::LocalTime& in, int64_t* t) override {
    int64_t months = int64_t(in.year) * 12 + in.month - 1;
    int64_t days = DaysFromCivil(FloorDiv(months, 12), FloorMod(months, 12) + 1, 1) + in.day - 1;
    *t = days * 86400 + int64_t(in.hour) * 3600 + int64_t(in.minute) * 60 + in.second;
    return true;
  }

  // Seconds since 1970 of a UTC date and time.
  static constexpr int64_t At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  }

 private:
  static constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0); }
  static constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }
  // Days since 1970-01-01 in the proleptic Gregorian calendar.
  static constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    int64_t era = FloorDiv(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  }
  struct Ymd {
    int64_t y, m, d;
  };
  static Ymd CivilFromDays(int64_t z) {
    z += 719468;
    int64_t era = FloorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m <= 2), m, d};
  }

  int64_t now_;
};

using TestScheduler = testsupport::IdleScheduler;

// Logs (time, value) of every OUT to the ports it is connected on.
class PortLog final : public machine::ChipDevice {
 public:
  explicit PortLog(machine::EventScheduler* time = nullptr) : ChipDevice(0), time_(time) {}
  const machine::DeviceDesc* GetDesc() const override { return &kDesc; }

  std::vector<std::pair<int32_t, uint32_t>> writes;

 private:
  static void Out(machine::ChipDevice* d, uint32_t, uint32_t v) {
    auto* self = static_cast<PortLog*>(d);
    self->writes.push_back({self->time_ ? self->time_->GetTime() : 0, v});
  }
  static constexpr machine::PortOutHandler kOut[] = {&Out};
  static constexpr machine::DeviceDesc kDesc = {nullptr, kOut};

  machine::EventScheduler* time_;
};

// A T88 image built tag by tag; a length or count may be given wrong on
// purpose.
class T88Builder {
 public:
  explicit T88Builder(bool version = true) {
    const char header[] = "PC-8801 Tape Image(T88)";
    bytes.assign(header, header + sizeof(header));
    if (version) Tag(machine::kT88Version, {0x00, 0x01});
  }
  T88Builder& Tag(uint16_t id, std::vector<uint8_t> data, int length = -1) {
    Put16(id);
    Put16(uint16_t(length < 0 ? data.size() : size_t(length)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  T88Builder& Interval(uint16_t id, uint32_t start, uint32_t duration) {
    return Tag(id, Fields(start, duration));
  }
  T88Builder& Data(uint32_t start, uint16_t type, std::vector<uint8_t> payload, int count = -1) {
    uint32_t unit = (type & machine::kT88FastBytes) ? 44 : 88;
    std::vector<uint8_t> d = Fields(start, unit * uint32_t(payload.size()));
    uint16_t n = uint16_t(count < 0 ? payload.size() : size_t(count));
    d.insert(d.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(type), uint8_t(type >> 8)});
    d.insert(d.end(), payload.begin(), payload.end());
    return Tag(machine::kT88Data, d);
  }
  T88Builder& End() { return Tag(machine::kT88End, {}); }

  std::vector<uint8_t> bytes;

 private:
  void Put16(uint16_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); }
  static std::vector<uint8_t> Fields(uint32_t start, uint32_t duration) {
    std::vector<uint8_t> d(8);
    machine::WriteLE32(d.data(), start);
    machine::WriteLE32(d.data() + 4, duration);
    return d;
  }
};


// A folder of its own under the temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() : dir_(std::filesystem::temp_directory_path() / ("periph_" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(dir_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::string Write(const char* name, const std::vector<uint8_t>& bytes) const {
    std::string path = Path(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace periphtest
