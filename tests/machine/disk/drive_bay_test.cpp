// The drive bay: mounting, difference files (".sav") byte for byte, their
// error codes, whole-disk write-back, and files that are damaged or cannot
// be written.
#include <cstring>
#include <map>

#include "disk_test_util.h"
#include "japanese_folder.h"
#include "machine/disk/drive_bay.h"
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace {

using namespace machine;
using disktest::Bytes;
using disktest::MarkedDisk;
using disktest::ReadAll;

constexpr uint8_t kMfm = 0x40;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = uint8_t(i * 13 + seed);
  return p;
}

// A difference disk: every record a patch of no sectors unless given.
struct DiffRecord {
  uint8_t count;
  std::vector<uint8_t> sectors;  // headers and data
};
std::vector<uint8_t> DiffBytes(int type, const std::map<int, DiffRecord>& records) {
  std::vector<uint8_t> out = {'p', 'd', 's', '\n', uint8_t(type)};
  for (int t = 0; t < TrackRecordsOf(type); ++t) {
    auto it = records.find(t);
    if (it == records.end()) {
      out.push_back(0x80);
      continue;
    }
    out.push_back(it->second.count);
    out.insert(out.end(), it->second.sectors.begin(), it->second.sectors.end());
  }
  return out;
}
std::vector<uint8_t> SectorRecord(SectorID id, uint8_t flags, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(6 + data.size());
  const uint8_t header[6] = {id.c, id.h, id.r, id.n, flags, uint8_t(data.size() / 128)};
  std::copy(header, header + 6, out.begin());
  std::copy(data.begin(), data.end(), out.begin() + 6);
  return out;
}

class DriveBayTest : public disktest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    disk_ = Bytes({MarkedDisk(kDisk2D, 1), MarkedDisk(kDisk2D, 2)});
    resources_.Add("DISK", disk_);
    scope_ = std::make_unique<ScopedResourceSource>(resources_);
    sav_ = Path("title.sav");
  }
  void TearDown() override {
    scope_.reset();
    ScratchTest::TearDown();
  }
  // The title's start: the disk from the resource, changes into the ".sav".
  int MountTitleDisk(DriveBay& bay, int drive, int index) {
    EXPECT_TRUE(bay.Mount(drive, "*DISK", false, index, false));
    int r = bay.AttachDifference(drive, sav_.c_str(), index, false);
    if (r == kAttachCannotOpen) {
      EXPECT_TRUE(DriveBay::CreateBlankDifferenceFile(sav_.c_str(), DriveBay::GetDiskCount("*DISK")));
      r = bay.AttachDifference(drive, sav_.c_str(), index, false);
    }
    return r;
  }
  std::vector<uint8_t> Blank(int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> one = DiffBytes(kDisk2D, {});
      out.insert(out.end(), one.begin(), one.end());
    }
    return out;
  }

  std::vector<uint8_t> disk_;
  disktest::Resources resources_;
  std::unique_ptr<ScopedResourceSource> scope_;
  std::string sav_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kFdcBufferSize);
};

TEST_F(DriveBayTest, MountEdges) {
  DriveBay bay;
  EXPECT_TRUE(bay.Mount(0, "*DISK", true, -1, false));
  EXPECT_EQ(bay.GetMountedIndex(0), -1);
  EXPECT_TRUE(bay.Mount(0, Path("missing.pds").c_str(), false, 0, false));
  EXPECT_EQ(bay.GetMountedIndex(0), -1);
  EXPECT_FALSE(disktest::fs::exists(Path("missing.pds")));
  EXPECT_FALSE(bay.Mount(2, "*DISK", true, 0, false));
  EXPECT_EQ(bay.GetMountedIndex(2), -1);
  EXPECT_EQ(bay.GetMountedDisk(0), nullptr);

  // A 2D disk keeps cylinder c at 2c: track record 3 (C 1, H 1) is slot 5.
  ASSERT_TRUE(bay.Mount(1, "*DISK", true, 1, false));
  EXPECT_EQ(bay.GetMountedIndex(1), 1);
  ASSERT_NE(bay.GetMountedDisk(1), nullptr);
  EXPECT_EQ(bay.GetMountedDisk(1)->offset, uint32_t(disk_.size() / 2));
  const SectorNode* s = bay.GetStore(1)->GetTrack(5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ((SectorID{1, 1, 1, 1}), s->id);
  EXPECT_EQ(s->data[3], 2);
  EXPECT_EQ(bay.GetStore(1)->GetTrack(3), nullptr);
  EXPECT_TRUE(bay.GetStore(1)->IsWriteProtected());

  // A container that is not one mounts nothing and says so.
  const std::string junk = Write("junk.pds", std::vector<uint8_t>(100, 'x'));
  EXPECT_FALSE(bay.Mount(0, junk.c_str(), false, 0, false));
  EXPECT_EQ(bay.GetMountedIndex(0), -1);
  // Mounting over a disk takes it out first.
  EXPECT_TRUE(bay.Mount(1, "*DISK", true, 0, false));
  EXPECT_EQ(bay.GetMountedIndex(1), 0);
}

TEST_F(DriveBayTest, AWrittenSectorGoesToTheDifferenceFileAndComesBack) {
  const std::vector<uint8_t> data = Pattern(256, 5);
  {
    DriveBay bay;
    ASSERT_EQ(MountTitleDisk(bay, 0, 1), kAttachOk);
    EXPECT_EQ(disktest::fs::file_size(sav_), Blank(2).size());
    FloppyDriveUnit* unit = bay.GetUnit(0);
    std::copy(data.begin(), data.end(), buffer_.begin());
    ASSERT_EQ(unit->WriteSector(kMfm, {0, 0, 3, 1}, buffer_.data(), false), 0u);
    ASSERT_TRUE(bay.Unmount(0));
  }
  // Disk 1's difference is a patch of that one sector; disk 0's is blank.
  std::vector<uint8_t> expect = Blank(1);
  const std::vector<uint8_t> one = DiffBytes(kDisk2D, {{0, {0x81, SectorRecord({0, 0, 3, 1}, kMfm, data)}}});
  expect.insert(expect.end(), one.begin(), one.end());
  EXPECT_EQ(ReadAll(sav_), expect);

  // A later start finds the sector as written; the others as on the disk.
  DriveBay bay;
  ASSERT_EQ(MountTitleDisk(bay, 1, 1), kAttachOk);
  FloppyDriveUnit* unit = bay.GetUnit(1);
  ASSERT_EQ(unit->ReadSector(kMfm, {0, 0, 3, 1}, buffer_.data()), 0u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer_.begin()));
  ASSERT_EQ(unit->ReadSector(kMfm, {0, 0, 4, 1}, buffer_.data()), 0u);
  EXPECT_EQ(buffer_[3], 2);
  ASSERT_TRUE(bay.Unmount(1));
  EXPECT_EQ(ReadAll(sav_), expect);  // nothing new: the same difference
}

TEST_F(DriveBayTest, AFormattedTrackIsReplacedWhole) {
  DriveBay bay;
  ASSERT_EQ(MountTitleDisk(bay, 0, 0), kAttachOk);
  FloppyDriveUnit* unit = bay.GetUnit(0);
  unit->Seek(2);  // cylinder 1 of the 2D disk: record 2
  const uint8_t ids[] = {1, 0, 1, 2, 1, 0, 2, 2};
  FormatParams p{ids, 2, 2, 0x54, 0xE5};
  ASSERT_EQ(unit->FormatTrack(kMfm, &p), 0u);
  unit->Seek(0);
  std::vector<uint8_t> data = Pattern(256, 9);
  std::copy(data.begin(), data.end(), buffer_.begin());
  ASSERT_EQ(unit->WriteSector(kMfm | kRecordingHead, {0, 1, 16, 1}, buffer_.data(), true), 0u);
  ASSERT_TRUE(bay.Unmount(0));

  std::vector<uint8_t> formatted = SectorRecord({1, 0, 1, 2}, kMfm, std::vector<uint8_t>(512, 0xE5));
  const std::vector<uint8_t> second = SectorRecord({1, 0, 2, 2}, kMfm, std::vector<uint8_t>(512, 0xE5));
  formatted.insert(formatted.end(), second.begin(), second.end());
  std::vector<uint8_t> expect = DiffBytes(
      kDisk2D, {{1, {0x81, SectorRecord({0, 1, 16, 1}, kMfm | 1, data)}}, {2, {0x02, formatted}}});
  const std::vector<uint8_t> blank = Blank(1);
  expect.insert(expect.end(), blank.begin(), blank.end());
  EXPECT_EQ(ReadAll(sav_), expect);
}

TEST_F(DriveBayTest, AttachDifferenceCodes) {
  const std::string junk = Write("junk.sav", std::vector<uint8_t>(200, 'x'));
  const std::string good = Write("good.sav", Blank(1));
  DriveBay bay;
  struct Case {
    const char* what;
    int drive;
    std::string file;
    int index;
    int result;
  } cases[] = {
      {"drive 2", 2, good, 0, kAttachBadArgument},
      {"negative index", 0, good, -1, kAttachBadArgument},
      {"no disk in the drive", 1, good, 0, kAttachNoDisk},
      {"no such file", 0, Path("none.sav"), 0, kAttachCannotOpen},
      {"index past the disks", 0, good, 2, kAttachCannotOpen},
      {"attached", 0, good, 0, kAttachOk},
      {"again", 0, good, 0, kAttachAlreadyAttached},
  };
  ASSERT_TRUE(bay.Mount(0, "*DISK", false, 0, false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bay.AttachDifference(c.drive, c.file.c_str(), c.index, false), c.result);
  }
  ASSERT_TRUE(bay.Mount(0, "*DISK", false, 0, false));
  EXPECT_EQ(bay.AttachDifference(0, junk.c_str(), 0, false), kAttachInvalid);  // an appended, empty disk
  EXPECT_TRUE(bay.Unmount(0));
  EXPECT_EQ(ReadAll(junk), std::vector<uint8_t>(200, 'x'));
}

TEST_F(DriveBayTest, ARefusedDifferenceFileIsLeftAsItWas) {
  // Records after the one that fails hold saves too: writing the file back
  // from a disk patched only up to there would lose them.
  const std::vector<uint8_t> saved = Pattern(256, 3);
  const std::vector<uint8_t> good = SectorRecord({0, 0, 3, 1}, kMfm, saved);
  const std::vector<uint8_t> whole =
      DiffBytes(kDisk2D, {{0, {0x81, good}}, {1, {0x81, SectorRecord({0, 1, 2, 1}, kMfm, saved)}}});
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 5 + 1 + good.size() + 1 + 6 + 100);
  struct Case {
    const char* what;
    std::vector<uint8_t> sav;
  } cases[] = {
      {"a later record patches a sector the disk lacks",
       DiffBytes(kDisk2D, {{0, {0x81, good}}, {6, {0x81, SectorRecord({3, 0, 40, 1}, kMfm, saved)}}})},
      {"cut short inside a later record", cut},
      {"not a difference disk", std::vector<uint8_t>(100, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disktest::WriteAll(sav_, c.sav);
    DriveBay bay;
    ASSERT_TRUE(bay.Mount(0, "*DISK", false, 0, false));
    const bool mounted_protected = bay.GetStore(0)->IsWriteProtected();
    EXPECT_EQ(bay.AttachDifference(0, sav_.c_str(), 0, !mounted_protected), kAttachInvalid);
    // The drive runs the disk as stored, protected as it was mounted.
    FloppyDriveUnit* unit = bay.GetUnit(0);
    ASSERT_EQ(unit->ReadSector(kMfm, {0, 0, 3, 1}, buffer_.data()), 0u);
    EXPECT_EQ(buffer_[3], 1);
    EXPECT_EQ(bay.GetStore(0)->IsWriteProtected(), mounted_protected);
    if (!mounted_protected) {
      // A change then has nowhere to go, as on a title disk without a save file.
      ASSERT_EQ(unit->WriteSector(kMfm, {0, 0, 4, 1}, buffer_.data(), false), 0u);
      EXPECT_FALSE(bay.Unmount(0));
    }
    EXPECT_EQ(ReadAll(sav_), c.sav);
  }
}

TEST_F(DriveBayTest, TwoDrivesShareOneDifferenceFile) {
  DriveBay bay;
  ASSERT_EQ(MountTitleDisk(bay, 0, 0), kAttachOk);
  ASSERT_EQ(MountTitleDisk(bay, 1, 1), kAttachOk);
  // The file the other drive holds is not truncated under it.
  EXPECT_FALSE(DriveBay::CreateBlankDifferenceFile(sav_.c_str(), 2));
  const std::vector<uint8_t> a = Pattern(256, 1), b = Pattern(256, 2);
  std::copy(a.begin(), a.end(), buffer_.begin());
  ASSERT_EQ(bay.GetUnit(0)->WriteSector(kMfm, {0, 0, 1, 1}, buffer_.data(), false), 0u);
  std::copy(b.begin(), b.end(), buffer_.begin());
  ASSERT_EQ(bay.GetUnit(1)->WriteSector(kMfm, {0, 0, 2, 1}, buffer_.data(), false), 0u);
  ASSERT_TRUE(bay.Unmount(1));
  ASSERT_TRUE(bay.Unmount(0));
  std::vector<uint8_t> expect = DiffBytes(kDisk2D, {{0, {0x81, SectorRecord({0, 0, 1, 1}, kMfm, a)}}});
  const std::vector<uint8_t> second = DiffBytes(kDisk2D, {{0, {0x81, SectorRecord({0, 0, 2, 1}, kMfm, b)}}});
  expect.insert(expect.end(), second.begin(), second.end());
  EXPECT_EQ(ReadAll(sav_), expect);
}

TEST_F(DriveBayTest, WholeDiskWriteBackRoundTrips) {
  // A writable image of two disks without a difference file.
  pdsmake::Disk first = MarkedDisk(kDisk2D, 1);
  const std::string path = Write("own.pds", Bytes({first, MarkedDisk(kDisk2DD, 2)}));
  const std::vector<uint8_t> data = Pattern(512, 7);
  {
    DriveBay bay;
    ASSERT_TRUE(bay.Mount(0, path.c_str(), false, 0, false));
    FloppyDriveUnit* unit = bay.GetUnit(0);
    unit->Seek(4);
    std::copy(data.begin(), data.end(), buffer_.begin());
    // R 7, its ID changed to N = 2, grows to 512 bytes and takes the room of R 8.
    SectorNode* s = bay.GetStore(0)->GetTrack(8);
    while (s && s->id.r != 7) s = s->next;
    ASSERT_NE(s, nullptr);
    s->id.n = 2;
    ASSERT_EQ(unit->WriteSector(kMfm, {2, 0, 7, 2}, buffer_.data(), true), 0u);
    ASSERT_TRUE(bay.Unmount(0));
  }
  // The same change made to the description gives the same file.
  auto& track = first.Tracks()[4];
  track[6].n = 2;
  track[6].flags |= pdsmake::kDeleted;
  track[6].data = data;
  track.erase(track.begin() + 7);
  EXPECT_EQ(ReadAll(path), Bytes({first, MarkedDisk(kDisk2DD, 2)}));

  // Nothing changed: nothing is written.
  const auto before = disktest::fs::last_write_time(path);
  {
    DriveBay bay;
    ASSERT_TRUE(bay.Mount(0, path.c_str(), false, 1, false));
  }
  EXPECT_EQ(disktest::fs::last_write_time(path), before);
}

TEST_F(DriveBayTest, TheSaveFileLivesInAJapaneseFolder) {
  // Under a Japanese locale the folder's name reaches the host in code page
  // 932; the ".sav" is made, replaced and read back under that one name.
  disktest::JapaneseFolder folder;
  if (!folder.Usable()) GTEST_SKIP() << "the host's code page cannot write a Japanese name";
  sav_ = folder.Name("title.sav");
  const std::vector<uint8_t> data = Pattern(256, 9);
  {
    DriveBay bay;
    ASSERT_EQ(MountTitleDisk(bay, 0, 0), kAttachOk);
    std::copy(data.begin(), data.end(), buffer_.begin());
    ASSERT_EQ(bay.GetUnit(0)->WriteSector(kMfm, {0, 0, 2, 1}, buffer_.data(), false), 0u);
    EXPECT_TRUE(bay.Unmount(0));
  }
  EXPECT_EQ(folder.Files(), std::set<std::string>{"title.sav"});  // no temporary file left
  DriveBay bay;
  ASSERT_EQ(MountTitleDisk(bay, 0, 0), kAttachOk);
  ASSERT_EQ(bay.GetUnit(0)->ReadSector(kMfm, {0, 0, 2, 1}, buffer_.data()), 0u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer_.begin()));
}

TEST_F(DriveBayTest, TheTitleDiskItselfIsNeverWritten) {
  DriveBay bay;
  ASSERT_TRUE(bay.Mount(0, "*DISK", false, 0, false));
  ASSERT_EQ(bay.GetUnit(0)->WriteSector(kMfm, {0, 0, 1, 1}, buffer_.data(), false), 0u);
  EXPECT_FALSE(bay.Unmount(0));  // the change had nowhere to go
}

#ifndef _WIN32
TEST_F(DriveBayTest, AFullHostDiskLeavesTheDifferenceFileAsItWas) {
  DriveBay bay;
  ASSERT_EQ(MountTitleDisk(bay, 0, 0), kAttachOk);
  const std::vector<uint8_t> before = ReadAll(sav_);
  std::vector<uint8_t> big = Pattern(256, 4);
  for (int r = 1; r <= 16; ++r) {
    std::copy(big.begin(), big.end(), buffer_.begin());
    buffer_[0] = uint8_t(r);
    ASSERT_EQ(bay.GetUnit(0)->WriteSector(kMfm, {0, 0, uint8_t(r), 1}, buffer_.data(), false), 0u);
  }
  // Files may grow no larger than the old ".sav": the new one cannot be written.
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  limit.rlim_cur = before.size() + 512;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool ok = bay.Unmount(0);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadAll(sav_), before);
  EXPECT_FALSE(disktest::fs::exists(sav_ + ".tmp"));
}
#endif

}  // namespace
