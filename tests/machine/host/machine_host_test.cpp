// The machine host on the whole machine: start-up, configuration under the
// emulation lock, interfaces by identifier, and snapshots: the header it
// writes, refused files that leave the running machine exactly as it was,
// and a program that runs on identically after a load (memory, screen and
// sound), also from a snapshot taken while the floppy controller is in the
// middle of a command.
#include "machine/host/machine_host.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <thread>

#include "host_fixture.h"
#include "host_test_util.h"
#include "machine/disk/floppy_controller.h"
#include "machine/framework/chip_device.h"
#include "tools/pdsmake/pds_image.h"

namespace machine {
namespace {

using hosttest::HostTitle;
using hosttest::ReadAll;
using hosttest::ScratchDir;
using hosttest::WriteAll;

const uint8_t kGuest[] = {
#include "state_guest.inc"
};

// The guest's mailbox (main RAM).
constexpr uint32_t kMailbox = 0xB000;

// The guest on track 0; tracks 1-10 with data whose sum the guest shows.
std::vector<uint8_t> GuestDisk() {
  pdsmake::Disk d(kDisk2D);
  d.FormatStandard();
  EXPECT_TRUE(d.Place(0, 0, 1, std::vector<uint8_t>(std::begin(kGuest), std::end(kGuest))));
  for (int t = 1; t <= 10; ++t)
    for (int r = 1; r <= 16; ++r)
      for (int i = 0; i < 256; ++i) d.Find(t / 2, t % 2, r)->data[i] = uint8_t(i * 5 + r * 17 + t * 3);
  std::string error;
  std::vector<uint8_t> bytes = pdsmake::Serialize({d}, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// The records of two state blocks that differ, by name and first offset.
std::string DiffRecords(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::string out;
  if (a.size() != b.size()) return " (blocks of different sizes)";
  for (size_t p = 0; p + 8 <= a.size();) {
    uint32_t id = ReadLE32(&a[p]), size = ReadLE32(&a[p + 4]);
    if (!id) break;
    for (uint32_t i = 0; i < size; ++i)
      if (a[p + 8 + i] != b[p + 8 + i]) {
        // Piece by piece: GCC 12 warns about a chain of string additions here.
        out.push_back(' ');
        out.append(reinterpret_cast<const char*>(&a[p]), 4);
        out.push_back('@');
        out.append(std::to_string(i));
        out.append(" (" + std::to_string(a[p + 8 + i]) + ", then " + std::to_string(b[p + 8 + i]) + ")");
        break;
      }
    p += 8 + ((size + 3) & ~3u);
  }
  return out;
}

// The record of device `id` in a state block, when it has at least `size`
// bytes.
uint8_t* FindRecord(std::vector<uint8_t>& block, uint32_t id, uint32_t size) {
  for (size_t p = 0; p + 8 <= block.size();) {
    const uint32_t at = ReadLE32(&block[p]), n = ReadLE32(&block[p + 4]);
    if (!at || n > block.size() - p - 8) return nullptr;
    if (at == id) return n >= size ? &block[p + 8] : nullptr;
    p += 8 + ((n + 3) & ~3u);
  }
  return nullptr;
}

// Two state blocks of one machine, but for what loading a record marks in
// the CRT controller's: the requests to draw the whole text layer again
// (mode bits 6 and 7) and status bit 6.
bool SameMachine(std::vector<uint8_t> a, std::vector<uint8_t> b) {
  constexpr uint32_t kCrtcMode = 15, kCrtcStatus = 16;
  constexpr uint8_t kRedraw = 0xC0, kLoaded = 0x40;
  for (std::vector<uint8_t>* block : {&a, &b}) {
    uint8_t* crtc = FindRecord(*block, MakeDeviceID("CRTC"), kCrtcStatus + 1);
    if (!crtc) return false;
    crtc[kCrtcMode] &= uint8_t(~kRedraw);
    crtc[kCrtcStatus] &= uint8_t(~kLoaded);
  }
  return a == b;
}

// Whether the floppy controller waits for a timer of its own: a command's
// delay or a seek. A load starts such a wait afresh (its rest is not in the
// record).
bool DiskWaits(std::vector<uint8_t> state) {
  constexpr uint32_t kSeekBusy = 5, kPendingPhase = 28;
  const uint8_t* fdc = FindRecord(state, MakeDeviceID("FDC "), kPendingPhase + 4);
  return fdc && (fdc[kSeekBusy] || ReadLE32(fdc + kPendingPhase));
}

// The CPU clocks per tick the emulation thread runs the machine at, seen
// through one paced frame.
int32_t ThreadClock(HostTitle& t) {
  t.emulation.TakeExecutedClocks();
  t.emulation.RunFrame();
  return int32_t(t.emulation.TakeExecutedClocks() / uint32_t(t.host.GetFramePeriod()));
}

TEST(MachineHost, StartsTheIdleThreadAndAnswersItsInterfaces) {
  HostTitle t;
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.thread.starts, 1);
  EXPECT_NE(t.card.stream, nullptr) << "the configuration started a driver";
  EXPECT_EQ(t.card.rate, 44100u);

  MachineHost& h = t.host;
  struct Case {
    const InterfaceId& id;
    void* want;
  } cases[] = {
      {iid::kMainBusConnect, static_cast<PortConnect*>(&h.MainBus())},
      {iid::kMainBusIo, static_cast<PortAccess*>(&h.MainBus())},
      {iid::kSubBusConnect, static_cast<PortConnect*>(&h.SubBus())},
      {iid::kSubBusIo, static_cast<PortAccess*>(&h.SubBus())},
      {iid::kMainMemoryManager, &h.MainMemoryManager()},
      {iid::kMainMemoryAccess, static_cast<MemoryAccess*>(&h.MainMemoryManager())},
      {iid::kSubMemoryManager, &h.SubMemoryManager()},
      {iid::kSubMemoryAccess, static_cast<MemoryAccess*>(&h.SubMemoryManager())},
      {iid::kSoundControl, static_cast<SoundControl*>(&h.Sound())},
      {iid::kScheduler, static_cast<EventScheduler*>(&h)},
      {iid::kTime, static_cast<EmulatedTime*>(&h)},
      {iid::kClock, static_cast<MachineClock*>(&h)},
      {iid::kDmaTransfer, static_cast<DmaTransfer*>(h.Dma())},
      {iid::kSheetPages, &t.sheet},
      {iid::kLock, static_cast<EmulationLock*>(&h)},
  };
  for (const Case& c : cases) EXPECT_EQ(h.QueryInterface(c.id), c.want) << std::hex << c.id.data1;
  InterfaceId unknown = iid::kLock;
  unknown.data4[7] ^= 1;
  EXPECT_EQ(h.QueryInterface(unknown), nullptr);

  // What the interfaces lead to works: a byte through the memory interface.
  auto* memory = static_cast<MemoryAccess*>(h.QueryInterface(iid::kMainMemoryAccess));
  memory->Write8(0x9000, 0x5A);
  EXPECT_EQ(t.Ram()[0x9000], 0x5A);
}

TEST(MachineHost, ApplyConfigSetsTheSoundModeInTheGivenRecord) {
  HostTitle t;
  ASSERT_TRUE(t.ok);
  t.PastLogo();
  struct Case {
    int32_t enable, quality, mode;
    uint32_t flag2;  // bits 6 and 10 afterwards
    uint32_t rate;
  } cases[] = {
      {1, 1, 1, 0, 11025},
      {1, 2, 2, kFlag2OpnPortMode, 22050},
      {1, 3, 3, kFlag2OpnPortMode | kFlag2HighQuality, 44100},
      {0, 3, 0, kFlag2HighQuality, 0},  // sound off: the bits stay as they were
      {1, 7, 0, kFlag2HighQuality, 0},  // no such quality: the mode stays too
  };
  for (const Case& c : cases) {
    ConfigRecord r = hosttest::HostConfig();
    r.SoundEnable = c.enable;
    r.SoundQuality = c.quality;
    r.SoundMode = 0;
    r.Flag2 = kFlag2HighQuality;
    ConfigRecord given = r;
    t.host.ApplyConfig(given);
    EXPECT_EQ(given.SoundMode, c.mode) << c.enable << "/" << c.quality;
    EXPECT_EQ(given.Flag2 & (kFlag2OpnPortMode | kFlag2HighQuality), c.flag2) << c.enable << "/" << c.quality;
    EXPECT_EQ(t.host.Config(), r) << "the machine's copy is taken first";
    EXPECT_EQ(t.host.Sound().EffectiveRate(), c.rate) << c.enable << "/" << c.quality;
  }

  // The thread's clock: Clock, 0 for the adaptive unpaced mode, negative
  // for the unpaced mode with the configured clock.
  ConfigRecord r = hosttest::HostConfig();
  r.Clock = 40;
  t.host.ApplyConfig(r);
  EXPECT_EQ(ThreadClock(t), 40);
}

TEST(MachineHost, ConfigurationWaitsForTheEmulationLock) {
  HostTitle t;
  ASSERT_TRUE(t.ok);
  std::atomic<bool> applied{false};
  // The lock a running slice holds is the thread's, which the host takes
  // through the interface the shell lent it.
  t.emulation.lock().Enter();
  std::thread ui([&] {
    ConfigRecord r = hosttest::HostConfig();
    r.SoundQuality = 1;
    t.host.ApplyConfig(r);
    applied = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(applied) << "the sound sources changed while a slice ran";
  EXPECT_EQ(t.host.Sound().EffectiveRate(), 44100u);
  t.emulation.lock().Leave();
  ui.join();
  EXPECT_TRUE(applied);
  EXPECT_EQ(t.host.Sound().EffectiveRate(), 11025u);
}

TEST(MachineHostSnapshot, HeaderComesFromTheConfigurationAndTheDrives) {
  ScratchDir dir("host_header");
  HostTitle t(GuestDisk());
  ASSERT_TRUE(t.ok);
  t.PastLogo();
  t.Frames(5);
  const std::string path = dir / "title.SV0";
  ASSERT_TRUE(t.host.SaveSnapshot(path.c_str()));
  std::vector<uint8_t> f = ReadAll(path);
  ASSERT_GE(f.size(), kSnapshotHeaderSize);
  SnapshotHeader h;
  ASSERT_EQ(DecodeSnapshotHeader(f.data(), f.size(), &h), SnapshotError::kNone);
  EXPECT_EQ(h.disk[0], 0);
  EXPECT_EQ(h.disk[1], kSnapshotNoDisk) << "an empty drive";
  EXPECT_EQ(h.clock, 80);
  EXPECT_EQ(h.basic, 0x31);
  EXPECT_EQ(h.eram_size, 4);
  EXPECT_EQ(h.cpu_clock_mode, 2);
  EXPECT_EQ(h.sub_cpu_speed, 2);
  EXPECT_EQ(h.flags, t.config.Flags);
  EXPECT_EQ(h.body_length, f.size() - kSnapshotHeaderSize);
  EXPECT_EQ(h.body_length, t.host.Registry().GetStatusSize());

  // A save that cannot be written says so and leaves nothing.
  const std::string nowhere = dir / "missing/title.SV0";
  EXPECT_FALSE(t.host.SaveSnapshot(nowhere.c_str()));
  EXPECT_EQ(t.host.LastSnapshotError(), SnapshotError::kWrite);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST(MachineHostSnapshot, LoadedClockHoldsUntilTheNextConfiguration) {
  ScratchDir dir("host_clock");
  const std::string path = dir / "title.SV0";
  {
    HostTitle t;
    ASSERT_TRUE(t.ok);
    t.PastLogo();
    ASSERT_TRUE(t.host.SaveSnapshot(path.c_str()));
  }
  ConfigRecord ini = hosttest::HostConfig();
  ini.Clock = 40;
  HostTitle t({}, ini);
  ASSERT_TRUE(t.ok);
  t.PastLogo();
  EXPECT_EQ(ThreadClock(t), 40);
  ASSERT_TRUE(t.host.LoadSnapshot(path.c_str()));
  EXPECT_EQ(ThreadClock(t), 80);
  EXPECT_EQ(t.host.Config().Clock, 80);
  ConfigRecord again = ini;
  t.host.ApplyConfig(again);
  EXPECT_EQ(ThreadClock(t), 40);
}

TEST(MachineHostSnapshot, RefusedLoadLeavesTheRunningMachineAsItWas) {
  ScratchDir dir("host_refusals");
  HostTitle t(GuestDisk());
  ASSERT_TRUE(t.ok);
  t.PastLogo();
  t.Frames(30);
  const std::string good = dir / "good.SV0";
  ASSERT_TRUE(t.host.SaveSnapshot(good.c_str()));
  const std::vector<uint8_t> file = ReadAll(good);
  t.Frames(10);  // the running game moves on from the snapshot

  // Offsets into the body: MEM1's record, found by walking the block.
  size_t mem1 = kSnapshotHeaderSize;
  while (ReadLE32(&file[mem1]) != MakeDeviceID("MEM1")) mem1 += 8 + ((ReadLE32(&file[mem1 + 4]) + 3) & ~3u);

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    SnapshotError want;
  } cases[] = {
      {"short file", [](auto& f) { f.erase(f.begin() + 40, f.end()); }, SnapshotError::kShortHeader},
      {"other magic", [](auto& f) { f[15] = 0; }, SnapshotError::kMagic},
      {"version 2", [](auto& f) { f[16] = 2; }, SnapshotError::kVersion},
      {"sub-version 2", [](auto& f) { f[17] = 2; }, SnapshotError::kSubVersion},
      {"truncated body", [](auto& f) { f.erase(f.end() - 100, f.end()); }, SnapshotError::kShortBody},
      {"huge length", [](auto& f) { WriteLE32(&f[20], 0x7FFFFFFF); }, SnapshotError::kBodyTooLarge},
      {"record past the body", [mem1](auto& f) { WriteLE32(&f[mem1 + 4], 0x00FFFFFF); }, SnapshotError::kBadBlock},
      // Another machine: MEM1 with other extended RAM than the header says.
      {"other extended RAM", [](auto& f) { WriteLE16(&f[30], 2); }, SnapshotError::kDevices},
      {"MEM1 of another version", [mem1](auto& f) { f[mem1 + 8] ^= 0x40; }, SnapshotError::kDevices},
  };
  const std::vector<uint8_t> before_state = t.State();
  const std::vector<uint8_t> before_text(t.host.Memory()->TextRam(),
                                         t.host.Memory()->TextRam() + MainMemory::kTextRamSize);
  const ConfigRecord before_config = t.host.Config();
  const std::string path = dir / "bad.SV0";
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = file;
    c.damage(bytes);
    WriteAll(path, bytes);
    EXPECT_FALSE(t.host.LoadSnapshot(path.c_str())) << c.what;
    EXPECT_EQ(t.host.LastSnapshotError(), c.want) << c.what;
    EXPECT_TRUE(SameMachine(before_state, t.State())) << c.what << ": the machine changed"
                                                      << DiffRecords(before_state, t.State());
    EXPECT_EQ(t.host.Config(), before_config) << c.what;
  }
  EXPECT_EQ(std::vector<uint8_t>(t.host.Memory()->TextRam(), t.host.Memory()->TextRam() + MainMemory::kTextRamSize),
            before_text);
  EXPECT_EQ(ThreadClock(t), 80);
  // And the game goes on: the good file still loads.
  EXPECT_TRUE(t.host.LoadSnapshot(good.c_str()));
}

// Listens to the guest: its writes to sound board 1 (ports 0x44 and 0x45)
// with their CPU clock, and at each step's end (OUT 0xCF) what main RAM and
// the text RAM hold, and when.
class GuestLog : public ChipDevice {
 public:
  static constexpr Connector kConnectors[] = {
      {0x44, kConnectOut, 0}, {0x45, kConnectOut, 0}, {0xCF, kConnectOut, 1}, {0, 0, 0}};
  struct Step {
    uint32_t clock;
    uint64_t memory;  // hash of main RAM and the text RAM
  };
  explicit GuestLog(Machine* m) : ChipDevice(0), m_(m) {}
  const DeviceDesc* GetDesc() const override { return &kDesc; }
  void Start() {
    writes.clear();
    write_clocks.clear();
    steps.clear();
    start_ = m_->GetCpuClock();
  }
  std::vector<std::pair<uint32_t, uint32_t>> writes;  // port, value
  std::vector<uint32_t> write_clocks;
  std::vector<Step> steps;

 private:
  static uint64_t Hash(const uint8_t* p, size_t n, uint64_t h) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  }
  static void OnSound(ChipDevice* d, uint32_t port, uint32_t data) {
    auto* self = static_cast<GuestLog*>(d);
    self->writes.push_back({port, data});
    self->write_clocks.push_back(self->m_->GetCpuClock() - self->start_);
  }
  static void OnStep(ChipDevice* d, uint32_t, uint32_t) {
    auto* self = static_cast<GuestLog*>(d);
    MainMemory* mem = self->m_->Memory();
    uint64_t h = Hash(mem->MainRam(), MainMemory::kRamSize, 1469598103934665603ull);
    h = Hash(mem->TextRam(), MainMemory::kTextRamSize, h);
    self->steps.push_back({self->m_->GetCpuClock() - self->start_, h});
  }
  static constexpr PortOutHandler kOut[] = {&OnSound, &OnStep};
  static constexpr DeviceDesc kDesc = {nullptr, kOut};
  Machine* m_;
  uint32_t start_ = 0;
};

// The screen after a frame: a hash of each of the ROM's 25 text rows of 16
// lines (the palette indices, text and graphics bits together).
constexpr int kTextRows = 25, kRowLines = 16;
using Screen = std::array<uint64_t, kTextRows>;

Screen ScreenOf(const std::vector<uint8_t>& pixels) {
  Screen s;
  const size_t row_bytes = size_t(Machine::kFrameWidth) * kRowLines;
  for (int r = 0; r < kTextRows; ++r) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < row_bytes; ++i) h = (h ^ pixels[r * row_bytes + i]) * 1099511628211ull;
    s[size_t(r)] = h;
  }
  return s;
}

int RowsApart(const Screen& a, const Screen& b) {
  int n = 0;
  for (int r = 0; r < kTextRows; ++r) n += a[size_t(r)] != b[size_t(r)];
  return n;
}

// What a player could see and hear of N frames.
struct Recording {
  std::vector<GuestLog::Step> steps;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  std::vector<int16_t> sound;
  std::vector<Screen> screens;  // one a frame
};

Recording Record(HostTitle& t, GuestLog& log, int n) {
  Recording r;
  log.Start();
  t.sound_ticks = 0;
  t.pulled = 0;
  for (int i = 0; i < n; ++i) {
    t.Frame(&r.sound);
    r.screens.push_back(ScreenOf(t.frame.pixels));
  }
  r.steps = log.steps;
  r.writes = log.writes;
  return r;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t n) {
  double sum = 0;
  for (size_t i = from; i < from + n; ++i) sum += double(s[2 * i]) * s[2 * i];
  return std::sqrt(sum / double(n));
}

// Notes: runs of 5 ms windows with sound in them, and their pitch.
struct Note {
  size_t start, length;  // samples
  double hz;
};
std::vector<Note> Notes(const std::vector<int16_t>& s, uint32_t rate) {
  const size_t window = rate / 200, frames = s.size() / 2;
  std::vector<Note> notes;
  size_t start = 0;
  bool on = false;
  for (size_t w = 0; (w + 1) * window <= frames; ++w) {
    bool loud = Rms(s, w * window, window) > 300;
    if (loud && !on) start = w * window;
    if (!loud && on && w * window - start > 4 * window) {
      // The middle of the note: away from its attack and release.
      const size_t a = start + (w * window - start) / 4, b = w * window - (w * window - start) / 4;
      double first = -1, last = -1;
      int crossings = 0;
      for (size_t i = a + 1; i < b; ++i)
        if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
          if (first < 0) first = double(i);
          else ++crossings;
          last = double(i);
        }
      notes.push_back({start, w * window - start, crossings ? crossings * double(rate) / (last - first) : 0});
    }
    on = loud;
  }
  return notes;
}

// How far two runs of one program may drift apart, in CPU clocks. A
// snapshot holds neither the phase of the 600 Hz timer (where slices end)
// nor how far the CRT controller is into a row (which sets the memory
// waits), nor the CPU clocks a slice ran past its end.
constexpr double kDrift = 4000;

// The machine's time runs in ticks of 10 microseconds.
constexpr double kTicksPerSecond = 100000;

// Run at `clock` CPU clocks a tick, in frames of `frame` CPU clocks; `lead`:
// how far the second run may start ahead or behind, once, in CPU clocks.
void ExpectSameRun(const Recording& a, const Recording& b, uint32_t rate, double clock, double frame, double lead) {
  // The program's steps: the same memory at the end of each, at nearly the
  // same time, after a common lead.
  ASSERT_GE(a.steps.size(), 10u);
  ASSERT_NEAR(double(a.steps.size()), double(b.steps.size()), 1);
  const size_t steps = std::min(a.steps.size(), b.steps.size());
  const double ahead = double(a.steps[0].clock) - double(b.steps[0].clock);
  EXPECT_LE(std::abs(ahead), lead + kDrift) << "the first step";
  for (size_t i = 0; i < steps; ++i) {
    EXPECT_EQ(a.steps[i].memory, b.steps[i].memory) << "memory after step " << i;
    EXPECT_NEAR(double(a.steps[i].clock) - double(b.steps[i].clock), ahead, kDrift) << "step " << i;
  }
  // The same pictures, frame by frame. Each step the guest rewrites a text
  // row and the sum on row 0, and fills a graphics line; where that writing
  // and the moment the row is fetched (text) or the frame ends (graphics)
  // fall within the runs' distance, one frame may show those rows earlier,
  // later or half written. Nothing else may differ, and no difference lasts
  // longer than the runs are apart.
  ASSERT_EQ(a.screens.size(), b.screens.size());
  const size_t span = size_t(std::ceil((std::abs(ahead) + 2 * kDrift) / frame));
  int changes = 0;
  size_t run = 0;
  for (size_t i = 0; i < a.screens.size(); ++i) {
    if (i && a.screens[i] != a.screens[i - 1]) ++changes;
    run = a.screens[i] == b.screens[i] ? 0 : run + 1;
    if (!run) continue;
    EXPECT_LE(RowsApart(a.screens[i], b.screens[i]), 3) << "frame " << i;
    EXPECT_LE(run, span) << "frame " << i << " and the " << run - 1 << " before it";
  }
  EXPECT_GE(changes, int(a.screens.size() / 8)) << "the picture hardly changed";
  // The same writes to the sound chip, in the same order.
  const size_t writes = std::min(a.writes.size(), b.writes.size());
  ASSERT_GE(writes, 12u);
  EXPECT_TRUE(std::equal(a.writes.begin(), a.writes.begin() + long(writes), b.writes.begin()));
  // And what came out of the speaker: the same notes.
  EXPECT_GT(Rms(a.sound, 0, a.sound.size() / 2), 300) << "the run was silent";
  const std::vector<Note> na = Notes(a.sound, rate), nb = Notes(b.sound, rate);
  // Every note after the load is one of the first run's, at the same moment.
  // The first run may begin with one more: a note keyed before the save
  // sounds on there, while a load leaves it silent (the sound board's record
  // holds its registers, not which notes are keyed).
  ASSERT_GE(nb.size(), 2u);
  ASSERT_TRUE(na.size() == nb.size() || na.size() == nb.size() + 1) << na.size() << " notes, then " << nb.size();
  const size_t held = na.size() - nb.size();
  if (held) {
    EXPECT_LT(na[0].start, nb[0].start);
  }
  const size_t window = rate / 200;
  const double ahead_samples = ahead * rate / (kTicksPerSecond * clock);
  for (size_t i = 0; i < nb.size(); ++i) {
    const Note& x = na[i + held];
    EXPECT_NEAR(double(x.start) - double(nb[i].start), ahead_samples, double(window)) << "note " << i;
    EXPECT_NEAR(double(x.length), double(nb[i].length), double(window)) << "note " << i;
    EXPECT_NEAR(x.hz, nb[i].hz, x.hz * 0.003) << "note " << i;
  }
}

struct SnapshotRun : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(t.ok);
    ASSERT_TRUE(t.host.MainBus().Connect(&log, GuestLog::kConnectors));
  }
  // Runs until the guest has played a while; then on to a frame that ends
  // between disk commands, or with `mid_command`, inside one, waiting for
  // the controller's timer.
  void RunIn(bool mid_command) {
    t.PastLogo();
    t.Frames(60);
    ASSERT_EQ(t.Ram()[kMailbox], 'S') << "the guest did not start";
    auto there = [&] {
      const bool idle = t.host.Fdc()->IsIdle(), waits = DiskWaits(t.State());
      return mid_command ? !idle && waits : idle && !waits;
    };
    for (int i = 0; i < 100 && !there(); ++i) t.Frame();
    ASSERT_TRUE(there()) << "no frame ended " << (mid_command ? "inside a disk command" : "between disk commands");
  }
  // The second run may lead or lag by the rest of a disk wait at the save,
  // less the fixed time a load waits instead: at most a seek across the
  // guest's tracks (cylinders 0-5) with its settling time.
  static constexpr double kLongestDiskWait = 5 * 400 + 500;

  void SaveRunLoadRun(int n, double lead_ticks) {
    const std::string path = dir / "title.SV0";
    ASSERT_TRUE(t.host.SaveSnapshot(path.c_str()));
    const std::vector<uint8_t> saved = t.State();
    // The sound buffer belongs to the host, not to the machine: both runs
    // start with an empty one, as after a load.
    t.host.Sound().Restart();
    Recording a = Record(t, log, n);
    ASSERT_TRUE(t.host.LoadSnapshot(path.c_str())) << SnapshotErrorText(t.host.LastSnapshotError());
    EXPECT_TRUE(SameMachine(saved, t.State()))
        << "the load brought back another state:" << DiffRecords(saved, t.State());
    Recording b = Record(t, log, n);
    ExpectSameRun(a, b, t.card.rate, t.config.Clock, double(t.host.GetFramePeriod()) * t.config.Clock,
                  lead_ticks * t.config.Clock);
    EXPECT_EQ(t.Ram()[kMailbox + 6], 0) << "a disk read failed";
  }

  ScratchDir dir{"host_snapshot_run"};
  HostTitle t{GuestDisk()};
  GuestLog log{&t.host};
};

TEST_F(SnapshotRun, AProgramRunsOnIdenticallyAfterALoad) {
  RunIn(false);
  SaveRunLoadRun(120, 0);
}

TEST_F(SnapshotRun, ALoadResumesTheFloppyControllerInTheMiddleOfACommand) {
  RunIn(true);
  SaveRunLoadRun(60, kLongestDiskWait);
}

}  // namespace
}  // namespace machine
