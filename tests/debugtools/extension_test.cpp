// External devices and extension modules built as test libraries by the
// build: loaded through the host's loader, attached to a bus, memory, the
// scheduler, DMA and the mixer, run, and detached; libraries that are
// missing, lack an entry or fill their record badly are refused with a clear
// message and leave nothing attached.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "debugtools/portable/external_device.h"
#include "debugtools/portable/module_loader.h"
#include "machine/framework/device_registry.h"

namespace debugtools {
namespace {

// On Windows the build's forward-slash path is given backslashes and put on the Z: drive, so
// "/tmp/dev.so" becomes "Z:\tmp\dev.so"; elsewhere it is returned as it is.
std::string LibraryPath(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
#else
  return path;
#endif
}
// Worked out once, when the program starts, from the library paths the build defines.
const std::string kDevice = LibraryPath(TEST_DEVICE_LIBRARY);
const std::string kModule = LibraryPath(TEST_MODULE_LIBRARY);

// Holds the test library loaded beside the device, to reach its counters.
struct Library {
  // Members are initialised in declaration order, so error already exists when Load writes a
  // failure message into it; handle is what Load returned.
  explicit Library(const std::string& path) : handle(HostLibraries().Load(path, &error)) {}
  ~Library() { HostLibraries().Free(handle); }
  template <typename F>
  F Get(const char* name) {
    // Casts the named symbol to whatever function type F the caller asks for; nothing checks that
    // F matches the library's export.
    return reinterpret_cast<F>(HostLibraries().Find(handle, name));
  }
  std::string error;
  void* handle;
};

// Every tick asked of Execute counts as run, so the tests move time only through the base's
// Proceed.
struct Scheduler : machine::EventScheduler {
  int32_t Execute(int32_t ticks) override { return ticks; }
  void Shorten(int32_t) override {}
  int32_t GetTicks() override { return 0; }
};

struct Dma : machine::DmaTransfer {
  // Records each channel asked for and fills the buffer with 1, 2, 3, …, so a read of 4 bytes
  // carries 1 + 2 + 3 + 4 = 10 to the device.
  int RequestRead(int channel, uint8_t* buffer, int count) override {
    channels.push_back(channel);
    for (int i = 0; i < count; ++i) buffer[i] = uint8_t(i + 1);
    return count;
  }
  int RequestWrite(int, const uint8_t*, int count) override { return count; }
  std::vector<int> channels;
};

// Keeps connected sources in order; Disconnect removes only a source it holds and reports false
// for any other.
struct Mixer : machine::SoundControl {
  bool Connect(machine::SoundSource* s) override {
    sources.push_back(s);
    return true;
  }
  bool Disconnect(machine::SoundSource* s) override {
    auto it = std::find(sources.begin(), sources.end(), s);
    if (it == sources.end()) return false;
    sources.erase(it);
    return true;
  }
  // Counts each sound update the device asks for.
  bool Update(machine::SoundSource*) override { return ++updates, true; }
  int GetUpdatePosition() override { return 0; }
  std::vector<machine::SoundSource*> sources;
  int updates = 0;
};

struct Machine : ::testing::Test {
  void SetUp() override {
    // The page arrays are 64 entries each; bottom is the layer that maps the whole 64 KiB onto ram
    // for both reads and writes.
    ASSERT_TRUE(bus.Init(machine::PortBus::kMainPorts, &registry));
    ASSERT_TRUE(memory.Init(0x10000, read_pages, write_pages));
    int bottom = memory.Connect(this, false);
    memory.AllocRead(bottom, 0, 0x10000, ram.data());
    memory.AllocWrite(bottom, 0, 0x10000, ram.data());
    // 0xEE marks fixture RAM, so any read that reaches no device mapping shows 0xEE.
    std::fill(ram.begin(), ram.end(), 0xEE);
    set_behaviour = lib.Get<void (*)(int)>("SetBehaviour");
    disconnects = lib.Get<int (*)()>("DisconnectCount");
    // Both counters must resolve, or no test can check the library; lib.error says why a load
    // failed.
    ASSERT_TRUE(set_behaviour && disconnects) << lib.error;
    // Behaviour 0 is the well-behaved device every test starts from.
    set_behaviour(0);
  }
  // Hands the device every stub; the refused-library cases pass other paths.
  bool Connect(ExternalDevice& d, const std::string& path = kDevice) {
    return d.Connect(path, &sched, &bus, &dma, &mixer, &memory);
  }
  // Nothing of a refused device is left on the bus, in memory or the mixer.
  void ExpectNothingAttached() {
    // With no handler, port 0xC0 reads 0xFF, and a write to it must go nowhere.
    EXPECT_EQ(bus.In(0xC0), 0xFFu);
    bus.Out(0xC0, 1);  // and nothing answers
    // 0x8000 and 0x9000 are where the device maps its RAM and its handlers; both must read the
    // fixture's 0xEE again.
    EXPECT_EQ(memory.Read8(0x8000), 0xEEu);
    EXPECT_EQ(memory.Read8(0x9000), 0xEEu);
    EXPECT_TRUE(mixer.sources.empty());
    // -1 means no event is left in the scheduler.
    EXPECT_EQ(sched.LastIndex(), -1);
  }

  machine::DeviceRegistry registry;
  machine::PortBus bus;
  machine::PageEntry read_pages[64], write_pages[64];
  machine::MemoryManager memory;
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
  Scheduler sched;
  Dma dma;
  Mixer mixer;
  // The same device library, loaded beside the device, so the tests can reach its exported
  // SetBehaviour, DisconnectCount and Rate.
  Library lib{kDevice};
  void (*set_behaviour)(int) = nullptr;
  int (*disconnects)() = nullptr;
};

TEST_F(Machine, ExternalDeviceAttachesRunsAndDetaches) {
  ExternalDevice device;
  ASSERT_TRUE(Connect(device)) << device.Error();
  EXPECT_EQ(device.GetID(), machine::MakeDeviceID("XDEV"));
  EXPECT_EQ(device.Info().version, uint32_t(EXTERNAL_DEVICE_VERSION));
  EXPECT_EQ(ExternalDevice::Callbacks().size, sizeof(ExternalCallbacks));

  // Ports.
  bus.Out(0xC0, 0x42);
  EXPECT_EQ(bus.In(0xC0), 0x42u);
  // Memory: its own RAM at 0x8000, handlers at 0x9000, the rest untouched.
  memory.Write8(0x8001, 0x33);
  // The write lands in the device's own RAM, not in the fixture's ram beneath it.
  EXPECT_EQ(memory.Read8(0x8001), 0x33u);
  EXPECT_EQ(ram[0x8001], 0xEE);
  // 0x9003 is served by a read handler, which returns 0x59.
  EXPECT_EQ(memory.Read8(0x9003), 0x59u);
  memory.Write8(0x9000, 0x77);
  // A handler write at 0x9000 becomes the value port 0xC0 reads.
  EXPECT_EQ(bus.In(0xC0), 0x77u);
  // 0x8400 is past the device's RAM, so the fixture's RAM shows through.
  EXPECT_EQ(memory.Read8(0x8400), 0xEEu);
  // Events fire through the scheduler.
  bus.Out(0xC1, 10);
  // Writing 10 to 0xC1 starts an event 10 ticks out: after 9 ticks it has not fired; after 14 it
  // has, setting 0xC1 to 1 and 0xC0 to 0x55.
  sched.Proceed(9);
  EXPECT_EQ(bus.In(0xC1), 0u);
  sched.Proceed(5);
  EXPECT_EQ(bus.In(0xC1), 1u);
  EXPECT_EQ(bus.In(0xC0), 0x55u);
  // DMA and the sound update.
  bus.Out(0xC2, 4);
  // Writing 4 to 0xC2 makes the device read 4 bytes by DMA on channel 2, sum them (10), and ask
  // the mixer for one update.
  EXPECT_EQ(bus.In(0xC0), 1u + 2 + 3 + 4);
  EXPECT_EQ(dma.channels, std::vector<int>{2});
  EXPECT_EQ(mixer.updates, 1);
  // Sound.
  ASSERT_EQ(mixer.sources.size(), 1u);
  int32_t frames[4] = {1, 2, 3, 4};
  mixer.sources[0]->SetRate(55467);
  // Two frames held in four ints; mixing leaves the last one, 4 beforehand, at 104, and the rate
  // set here is the one the library's Rate reports.
  mixer.sources[0]->Mix(frames, 2);
  EXPECT_EQ(frames[3], 104);
  EXPECT_EQ(lib.Get<uint32_t (*)()>("Rate")(), 55467u);
  // State record.
  ASSERT_EQ(device.GetStatusSize(), 2u);
  uint8_t saved[2];
  // The 2-byte record holds the value at port 0xC0: it is saved while 0xC0 holds 10, cleared, then
  // loaded back.
  ASSERT_TRUE(device.SaveStatus(saved));
  bus.Out(0xC0, 0);
  ASSERT_TRUE(device.LoadStatus(saved));
  EXPECT_EQ(bus.In(0xC0), 10u);

  // An event still pending when the device goes must not fire.
  bus.Out(0xC1, 50);
  // Disconnect with a 50-tick event still pending: 100 ticks later it must not have fired, and the
  // library's disconnect has run once.
  ASSERT_TRUE(device.Disconnect());
  EXPECT_FALSE(device.Connected());
  EXPECT_EQ(disconnects(), 1);
  sched.Proceed(100);
  ExpectNothingAttached();
}

TEST_F(Machine, ExternalDeviceEventsCanBeDeletedOnlyByTheirOwner) {
  ExternalDevice device;
  ASSERT_TRUE(Connect(device)) << device.Error();
  const ExternalCallbacks& cb = ExternalDevice::Callbacks();
  // The device's own event, 30 ticks out, is added through the callback table.
  void* mine = cb.add_event(&device, 30, 1);
  ASSERT_NE(mine, nullptr);
  int other = 0;
  machine::ScheduledEvent* theirs = sched.AddEvent(30, &other, [](void* o, int32_t) { ++*static_cast<int*>(o); }, 0, false);
  // delete_event refuses, with 0, an event the device does not own, and removes its own with 1;
  // after 40 ticks only the other event has fired, and 0xC1 stays 0.
  EXPECT_EQ(cb.delete_event(&device, theirs), 0);
  EXPECT_EQ(cb.delete_event(&device, mine), 1);
  sched.Proceed(40);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(bus.In(0xC1), 0u);
  EXPECT_GT(cb.get_time(&device), 39);
}

TEST_F(Machine, ADeviceWithTheIdOfAMachineDeviceLeavesThatDeviceRegistered) {
  machine::ChipDevice opn(machine::MakeDeviceID("OPN1"));
  ASSERT_TRUE(bus.Connect(&opn, nullptr));
  // The device keeps its ID, but disconnecting it must not take the chip's registration with it.
  set_behaviour(7);  // reports "OPN1"
  ExternalDevice device;
  ASSERT_TRUE(Connect(device)) << device.Error();
  EXPECT_EQ(device.GetID(), opn.GetID());
  ASSERT_TRUE(device.Disconnect());
  EXPECT_EQ(registry.Find(opn.GetID()), &opn);
  EXPECT_EQ(bus.In(0xC0), 0xFFu);  // its own handlers are gone all the same
}

TEST_F(Machine, BadLibrariesAreRefusedWithAClearMessage) {
  struct Case {
    const char* what;
    std::string path;
    int behaviour;
    const char* message;
    // 1 where the library's own connect succeeded and the host then refused what it filled in, so
    // the host handed it back through disconnect.
    int disconnects;  // the library was connected, then let go
  } cases[] = {
      {"missing", LibraryPath("/nonexistent/device.so"), 0, "cannot load", 0},
      {"no entry", kModule, 0, "has no entry \"Connect\"", 0},
      {"refuses", kDevice, 1, "refused the device", 0},
      {"maps and starts an event, then refuses", kDevice, 6, "refused the device", 0},
      {"oversized record", kDevice, 2, "record of 4096 bytes", 1},
      {"port off the bus", kDevice, 3, "IN port 16384 is not on the bus", 1},
      {"sound without mix", kDevice, 4, "no mix function", 1},
      {"unterminated list", kDevice, 5, "no end mark", 1},
  };
  // A fresh device for each case; the library's counter adds up across cases, so only its change
  // is compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_behaviour(c.behaviour);
    int before = disconnects();
    ExternalDevice device;
    EXPECT_FALSE(Connect(device, c.path));
    EXPECT_NE(device.Error().find(c.message), std::string::npos) << device.Error();
    EXPECT_FALSE(device.Connected());
    EXPECT_EQ(disconnects() - before, c.disconnects);
    ExpectNothingAttached();
  }
}

TEST(ModuleLoader, LoadsHoldsAndReleasesAModule) {
  Library lib(kModule);
  auto releases = lib.Get<int (*)()>("ModuleReleases");
  auto argument = lib.Get<void* (*)()>("ModuleArgument");
  ASSERT_TRUE(releases && argument) << lib.error;
  int arg = 0;
  std::string error;
  auto loader = ModuleLoader::Create(kModule, &arg, &error);
  ASSERT_TRUE(loader) << error;
  EXPECT_NE(loader->Object(), nullptr);
  EXPECT_EQ(argument(), &arg);
  // The second Load releases the first module (1 release); resetting the loader releases the
  // second (2).
  ASSERT_TRUE(loader->Load(kModule, &arg));  // a second load lets the first go
  EXPECT_EQ(releases(), 1);
  loader.reset();
  EXPECT_EQ(releases(), 2);

  // With a null argument the test module gives back no module, and Create fails with that message.
  EXPECT_FALSE(ModuleLoader::Create(kModule, nullptr, &error));
  EXPECT_NE(error.find("returned no module"), std::string::npos) << error;
  EXPECT_FALSE(ModuleLoader::Create(kDevice, &arg, &error));
  EXPECT_NE(error.find("has no entry \"KyxCreateModule\""), std::string::npos) << error;
  EXPECT_FALSE(ModuleLoader::Create(LibraryPath("/nonexistent/module.so"), &arg, &error));
  EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
}

}  // namespace
}  // namespace debugtools
