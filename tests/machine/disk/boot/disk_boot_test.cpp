// The whole machine boots a generated disk: the project's ROM reads the boot
// sector through the disk unit, whose ROM drives the floppy controller; the
// boot program loads more sectors, sums a data track, and writes a sector
// that lands in the difference file and is found again after a restart.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "machine/disk/drive_bay.h"
#include "machine/disk/floppy_controller.h"
#include "machine_fixture.h"
#include "tools/pdsmake/pds_image.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

const uint8_t kProgram[] = {
#include "boot_disk.inc"
};

// The program's mailbox (main RAM).
constexpr uint32_t kMailbox = 0xB000;
enum : uint32_t { kRan = 0, kLoad = 2, kSum = 4, kSave = 6, kDone = 8 };
// Row 5, column 10 of the text rows (0xF300, fast text RAM in BASIC mode 0x31).
constexpr uint32_t kLine = 0x300 + 5 * 120 + 10;

// The boot program on track 0, a data track with a known sum on track 1.
std::vector<uint8_t> BootDisk(uint16_t* sum) {
  pdsmake::Disk d(kDisk2D);
  d.FormatStandard();
  EXPECT_TRUE(d.Place(0, 0, 1, std::vector<uint8_t>(std::begin(kProgram), std::end(kProgram))));
  *sum = 0;
  for (int r = 1; r <= 4; ++r)
    for (int i = 0; i < 256; ++i) {
      const uint8_t b = uint8_t(i * 7 + r * 31);
      d.Find(0, 1, r)->data[i] = b;
      *sum = uint16_t(*sum + b);
    }
  std::string error;
  std::vector<uint8_t> bytes = pdsmake::Serialize({d}, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// A title's machine: the ROM set, character ROM, logo and the disk as
// resources, the drive bay with drive 1 mounted from "DISK" and the ".sav"
// attached as the title start does.
struct Title {
  Title(const std::vector<uint8_t>& disk, const std::string& sav, bool write_protect = false,
        uint32_t flag2 = 0) {
    resources.Add("BOOT", pc88test::ProjectBoot());
    resources.Add("TROM", pc88test::ProjectTrom());
    resources.Add("LOGO", pc88test::ProjectLogo());
    resources.Add("DISK", disk);
    ScopedResourceSource scope(resources);
    config = pc88test::TitleConfig();
    config.Flag2 |= flag2;
    ok = m.Init(&frame, &bay, nullptr);
    if (!ok) return;
    m.ApplyConfig(config);
    ok = bay.Mount(0, "*DISK", false, 0, false) && bay.GetMountedIndex(0) == 0;
    attached = bay.AttachDifference(0, sav.c_str(), 0, write_protect);
    if (attached == kAttachCannotOpen && DriveBay::CreateBlankDifferenceFile(sav.c_str(), 1))
      attached = bay.AttachDifference(0, sav.c_str(), 0, write_protect);
    m.Reset();
  }
  // One frame as the emulation thread runs it: the machine stands still
  // while the start-up logo shows.
  void Frame() {
    const int32_t period = m.GetFramePeriod();
    m.SignalFrameStart();
    if (!m.IsLogoRunning()) m.Proceed(period, config.Clock, config.Clock);
    m.UpdateScreen(false);
  }
  // `limit` frames after the logo.
  bool RunToDone(int limit) {
    while (m.IsLogoRunning()) Frame();
    for (int i = 0; i < limit; ++i) {
      Frame();
      if (Ram()[kMailbox + kDone] == 0xA5) return true;
    }
    return false;
  }
  const uint8_t* Ram() { return m.Memory()->MainRam(); }
  uint16_t Sum() { return uint16_t(Ram()[kMailbox + kSum] | Ram()[kMailbox + kSum + 1] << 8); }
  std::string Line(size_t n) { return std::string(reinterpret_cast<const char*>(m.Memory()->TextRam()) + kLine, n); }

  pc88test::PackedResources resources;
  pc88test::FrameTarget frame;
  DriveBay bay;  // outlives the machine: its disks are written last
  Machine m;
  ConfigRecord config;
  bool ok = false;
  int attached = kAttachCannotOpen;
};

class DiskBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("disk_boot_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    sav_ = (dir_ / "title.sav").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::vector<uint8_t> Sav() {
    std::ifstream in(sav_, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
  std::string sav_;
};

TEST_F(DiskBoot, AGeneratedDiskBootsAndItsSavedSectorSurvivesARestart) {
  uint16_t sum = 0;
  const std::vector<uint8_t> disk = BootDisk(&sum);
  {
    Title t(disk, sav_);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.attached, kAttachOk);
    ASSERT_TRUE(t.RunToDone(300)) << "load '" << char(t.Ram()[kMailbox + kLoad]) << "'";
    EXPECT_EQ(t.Ram()[kMailbox + kRan], 'D');
    EXPECT_EQ(t.Ram()[kMailbox + kLoad], 'P');
    EXPECT_EQ(t.Sum(), sum);
    EXPECT_EQ(t.Ram()[kMailbox + kSave], 'W') << "status " << int(t.Ram()[kMailbox + kSave + 1]);
    EXPECT_EQ(t.Line(20), "Booted from the disk");
    // The machine waits for its disk unit only while it works.
    EXPECT_TRUE(t.m.Fdc()->IsIdle());
  }
  // The difference file: "pds\n", 2D, and track record 4 (cylinder 2,
  // head 0) patching sector 16 with what the program wrote.
  std::vector<uint8_t> sector(256);
  for (int i = 0; i < 256; ++i) sector[i] = uint8_t(i * 3);
  std::memcpy(sector.data(), "SAVE", 4);
  sector[4] = 1;
  std::vector<uint8_t> expect = {'p', 'd', 's', '\n', 0};
  size_t counter_at = 0;
  for (int t = 0; t < 84; ++t) {
    if (t != 4) {
      expect.push_back(0x80);
      continue;
    }
    expect.insert(expect.end(), {0x81, 2, 0, 16, 1, 0x40, 2});
    counter_at = expect.size() + 4;
    expect.insert(expect.end(), sector.begin(), sector.end());
  }
  EXPECT_EQ(Sav(), expect);

  // Started again, the program finds its sector and counts itself in it.
  {
    Title t(disk, sav_);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.attached, kAttachOk);
    ASSERT_TRUE(t.RunToDone(300));
    EXPECT_EQ(t.Ram()[kMailbox + kSave], 'R');
    EXPECT_EQ(t.Ram()[kMailbox + kSave + 1], 1);
  }
  expect[counter_at] = 2;
  EXPECT_EQ(Sav(), expect);
}

// Without disk wait the controller ends a command at its last sector before
// the unit's ROM can give the terminal count: that end is still a sector
// read or written.
TEST_F(DiskBoot, WithoutDiskWaitTheDiskBootsLoadsAndSaves) {
  uint16_t sum = 0;
  const std::vector<uint8_t> disk = BootDisk(&sum);
  for (char save : {'W', 'R'}) {
    Title t(disk, sav_, false, kFlag2NoFddWait);
    ASSERT_TRUE(t.ok);
    ASSERT_TRUE(t.RunToDone(300)) << "load '" << char(t.Ram()[kMailbox + kLoad]) << "'";
    EXPECT_EQ(t.Ram()[kMailbox + kLoad], 'P');
    EXPECT_EQ(t.Sum(), sum);
    EXPECT_EQ(t.Ram()[kMailbox + kSave], save) << "status " << int(t.Ram()[kMailbox + kSave + 1]);
    EXPECT_EQ(t.Ram()[kMailbox + kSave + 1], 1);
  }
}

TEST_F(DiskBoot, AWriteProtectedDiskRefusesTheSave) {
  uint16_t sum = 0;
  Title t(BootDisk(&sum), sav_, true);
  ASSERT_TRUE(t.ok);
  ASSERT_TRUE(t.RunToDone(300));
  EXPECT_EQ(t.Sum(), sum);
  EXPECT_EQ(t.Ram()[kMailbox + kSave], 'F');
  EXPECT_EQ(t.Ram()[kMailbox + kSave + 1], 2);  // the unit's "write protected"
}

}  // namespace
}  // namespace machine
