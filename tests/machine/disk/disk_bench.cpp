// Disk speed: a whole track read through the controller's ports byte by
// byte, as the sub CPU moves it, and a difference file written at unmount.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "machine/disk/drive_bay.h"
#include "machine/disk/floppy_controller.h"
#include "tests/support/idle_scheduler.h"
#include "tools/pdsmake/pds_image.h"

namespace {

using namespace machine;
namespace fs = std::filesystem;

using IdleMachine = testsupport::IdleScheduler;

// Writes a standard formatted image of the given type to a temp file with a random suffix; the
// caller removes it.
std::string WriteImage(const std::string& name, int type) {
  pdsmake::Disk d(type);
  d.FormatStandard();
  std::string error;
  const std::vector<uint8_t> bytes = pdsmake::Serialize({d}, &error);
  const fs::path path = fs::temp_directory_path() / (name + std::to_string(std::random_device{}()) + ".pds");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path.string();
}

void BM_ReadTrackThroughPorts(benchmark::State& state) {
  const std::string path = WriteImage("bench_track", kDisk2D);
  IdleMachine machine;
  PortBus bus;
  bus.Init(PortBus::kSubPorts, nullptr);
  DriveBay bay;
  bay.Mount(0, path.c_str(), true, 0, false);
  FloppyController fdc;
  bus.Connect(&fdc, FloppyController::Connectors());
  fdc.Init(&bay, &machine, &bus, 0x101, 0x103);
  int64_t bytes = 0;
  for (auto _ : state) {
    // A uPD765 read-data command with MFM for drive 0, cylinder 0, head 0, sectors 1 to 16 with N
    // = 1, fed byte by byte to the data port.
    for (uint8_t b : {0x46, 0x00, 0, 0, 1, 1, 16, 0x1B, 0xFF}) bus.Out(0xFB, b);
    for (;;) {
      // With status bits 0xF0 a data byte waits in the execution phase; with 0xD0 the result phase
      // has begun, and its bytes are drained while bit 6 shows data for the processor.
      const uint32_t msr = bus.In(0xFA);
      if ((msr & 0xF0) == 0xF0) {
        benchmark::DoNotOptimize(bus.In(0xFB));
        ++bytes;
      } else if ((msr & 0xF0) == 0xD0) {
        while (bus.In(0xFA) & 0x40) bus.In(0xFB);
        break;
      } else {
        // Neither case: 100 clocks pass so that the controller's next timed step can happen.
        machine.Proceed(100);
      }
    }
  }
  // Only bytes read in the execution phase are counted.
  state.SetBytesProcessed(bytes);
  bay.Unmount(0);
  fs::remove(path);
}
BENCHMARK(BM_ReadTrackThroughPorts);

void BM_UnmountWritesTheDifference(benchmark::State& state) {
  const std::string image = WriteImage("bench_image", kDisk2HD);
  const std::string sav = image + ".sav";
  std::vector<uint8_t> buffer(kFdcBufferSize, 0x5A);
  DriveBay bay;
  for (auto _ : state) {
    // A blank file each iteration, so every unmount writes the same one-sector difference from the
    // same start.
    DriveBay::CreateBlankDifferenceFile(sav.c_str(), 1);
    bay.Mount(0, image.c_str(), true, 0, false);
    bay.AttachDifference(0, sav.c_str(), 0, false);
    // One written sector marks the disk as changed, so the Unmount below has a difference to
    // write.
    bay.GetUnit(0)->WriteSector(0xC0, {0, 0, 1, 1}, buffer.data(), false);
    bay.Unmount(0);
  }
  fs::remove(image);
  fs::remove(sav);
}
BENCHMARK(BM_UnmountWritesTheDifference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
