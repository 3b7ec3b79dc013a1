// The floppy drive: the status words of sector searches, writes that grow a
// sector, formats that do not fit, and the raw track of READ DIAGNOSTIC.
#include <atomic>
#include <cstring>
#include <thread>

#include "disk_test_util.h"
#include "machine/disk/drive_bay.h"
#include "machine/disk/drive_unit.h"
#include "machine/framework/chip_device.h"

namespace {

using namespace machine;
using disktest::Bytes;

constexpr uint8_t kMfm = 0x40;

// A drive of a bay with a generated disk in it.
class DriveUnitTest : public disktest::ScratchTest {
 protected:
  void TearDown() override {
    bay_.Unmount(0);
    bay_.Unmount(1);
    ScratchTest::TearDown();
  }
  FloppyDriveUnit* Insert(const pdsmake::Disk& disk, bool read_only = false) {
    // A new file each time: the mounted one stays open until the next mount.
    const std::string path = Write("unit" + std::to_string(inserted_++) + ".pds", Bytes({disk}));
    EXPECT_TRUE(bay_.Mount(0, path.c_str(), read_only, 0, false));
    EXPECT_EQ(bay_.GetMountedIndex(0), 0);
    return bay_.GetUnit(0);
  }

  DriveBay bay_;
  int inserted_ = 0;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kFdcBufferSize, 0xCC);
};

// Cylinder 0 head 0 of a 2D disk: R 1-4 plain, R 5 deleted, R 6 CRC error;
// head 1: every C is 0xFF; cylinder 1 (physical 2) head 0: C = 3.
pdsmake::Disk StatusDisk() {
  pdsmake::Disk d(kDisk2D);
  d.FormatTrack(0, 0, 6, 1, true, 0x11);
  d.Find(0, 0, 5)->flags |= pdsmake::kDeleted;
  d.Find(0, 0, 6)->flags |= pdsmake::kCrcError;
  d.FormatTrack(0, 1, 3, 1, true, 0x22);
  for (auto& s : *d.Track(0, 1)) s.c = 0xFF;
  d.FormatTrack(1, 0, 3, 1, true, 0x33);
  for (auto& s : *d.Track(1, 0)) s.c = 3;
  return d;
}

TEST_F(DriveUnitTest, SectorSearchStatusWords) {
  FloppyDriveUnit* unit = Insert(StatusDisk());
  struct Case {
    const char* what;
    int32_t cylinder;
    uint8_t recording;
    SectorID id;
    uint32_t status;
  } cases[] = {
      {"plain sector", 0, kMfm, {0, 0, 2, 1}, 0},
      {"deleted: control mark", 0, kMfm, {0, 0, 5, 1}, 0x400000},
      {"CRC error", 0, kMfm, {0, 0, 6, 1}, 0x202040},
      {"missing R, same C", 0, kMfm, {0, 0, 9, 1}, 0x440},
      {"N differs", 0, kMfm, {0, 0, 2, 2}, 0x440},
      {"every C is 0xFF", 0, kMfm | kRecordingHead, {0, 1, 1, 1}, 0x20440},
      {"C = 3 where 2 is wanted", 2, kMfm, {2, 0, 1, 1}, 0x100440},
      {"FM read of MFM sectors", 0, 0, {0, 0, 1, 1}, 0x440},
      {"empty track", 4, kMfm, {2, 0, 1, 1}, 0x140},
      {"wild cylinder", 500, kMfm, {250, 0, 1, 1}, 0x140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit->Seek(c.cylinder);
    EXPECT_EQ(unit->ReadSector(c.recording, c.id, buffer_.data()), c.status);
  }
  unit->Seek(0);
  ASSERT_EQ(unit->ReadSector(kMfm, {0, 0, 6, 1}, buffer_.data()), 0x202040u);
  EXPECT_EQ(buffer_[0], 0x11);  // a data error still hands the data over
  EXPECT_EQ(buffer_[256], 0xCC);

  bay_.Unmount(0);
  EXPECT_EQ(unit->ReadSector(kMfm, {0, 0, 1, 1}, buffer_.data()), 0x140u);
  EXPECT_EQ(unit->FindSector(kMfm, {0, 0, 1, 1}), 0x140u);
}

TEST_F(DriveUnitTest, ReadIdFollowsTheRotation) {
  FloppyDriveUnit* unit = Insert(StatusDisk());
  SectorID id;
  std::vector<int> seen;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(unit->ReadID(kMfm, &id), 0u);
    seen.push_back(id.r);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 1, 2}));
  EXPECT_EQ(unit->ReadID(0, &id), 0x140u);  // nothing recorded in FM
}

TEST_F(DriveUnitTest, FindSectorBeforeAWrite) {
  FloppyDriveUnit* unit = Insert(StatusDisk());
  EXPECT_EQ(unit->FindSector(kMfm, {0, 0, 3, 1}), 0u);
  EXPECT_EQ(unit->FindSector(kMfm, {0, 0, 9, 1}), 0x440u);
  // The sector under the head tells a wrong cylinder from a missing sector;
  // on a freshly selected track nothing is under it yet.
  unit->Seek(2);
  EXPECT_EQ(unit->FindSector(kMfm, {2, 0, 1, 1}), 0x440u);
  SectorID id;
  unit->ReadID(kMfm, &id);
  EXPECT_EQ(unit->FindSector(kMfm, {2, 0, 1, 1}), 0x100440u);
  // A wrong cylinder leaves the disk turning where it was: R 2 comes next.
  ASSERT_EQ(unit->ReadID(kMfm, &id), 0u);
  EXPECT_EQ(id.r, 2);
  // Every C is 0xFF on head 1 of cylinder 0.
  unit->Seek(0);
  unit->ReadID(kMfm | kRecordingHead, &id);
  EXPECT_EQ(unit->FindSector(kMfm | kRecordingHead, {2, 1, 1, 1}), 0x20440u);
  ASSERT_EQ(unit->ReadID(kMfm | kRecordingHead, &id), 0u);
  EXPECT_EQ(id.r, 2);
}

TEST_F(DriveUnitTest, WriteGrowsTheSectorAndMarksTheTrack) {
  pdsmake::Disk d(kDisk2D);
  d.FormatTrack(0, 0, 4, 1, true, 0x00);
  d.Find(0, 0, 2)->flags |= pdsmake::kCrcError;
  FloppyDriveUnit* unit = Insert(d);
  TrackStore* store = bay_.GetStore(0);
  for (uint32_t i = 0; i < 512; ++i) buffer_[i] = uint8_t(i);

  // N = 2 onto a sector stored with 256 bytes: it grows to 512 and the
  // sector after it makes room.
  EXPECT_FALSE(bay_.IsTrackChanged(0, 0));
  ASSERT_EQ(unit->WriteSector(kMfm, {0, 0, 2, 2}, buffer_.data(), true), 0x440u);  // the ID says N = 1
  ASSERT_EQ(unit->WriteSector(kMfm, {0, 0, 2, 1}, buffer_.data(), true), 0u);
  SectorNode* s = store->GetTrack(0)->next;
  EXPECT_EQ(s->size, 256u);
  EXPECT_EQ(s->flags, kSectorMfm | kSectorChanged | kSectorDeleted);  // the CRC error is gone
  EXPECT_TRUE(bay_.IsTrackChanged(0, 0));

  s->id.n = 2;
  ASSERT_EQ(unit->WriteSector(kMfm, {0, 0, 2, 2}, buffer_.data(), false), 0u);
  EXPECT_EQ(s->size, 512u);
  EXPECT_EQ(std::memcmp(s->data, buffer_.data(), 512), 0);
  EXPECT_EQ(s->next->id.r, 4);  // R 3 made room
}

TEST_F(DriveUnitTest, OversizedCodesStayInsideTheBuffer) {
  // N = 8 would be 32768 bytes, twice the controller's buffer, and no
  // length byte could store it: it counts as the largest code that fits.
  pdsmake::Disk d(kDisk2HD);
  d.FormatTrack(0, 0, 1, 6, true, 0x00);
  d.Find(0, 0, 1)->n = 8;
  FloppyDriveUnit* unit = Insert(d);
  const uint8_t hd = kMfm | 0x80;
  ASSERT_EQ(unit->WriteSector(hd, {0, 0, 1, 8}, buffer_.data(), false), 0u);
  EXPECT_EQ(bay_.GetStore(0)->GetTrack(0)->size, 16384u);
  EXPECT_EQ(unit->ReadSector(hd, {0, 0, 1, 8}, buffer_.data()), 0u);
}

TEST_F(DriveUnitTest, WriteProtectAndFormat) {
  FloppyDriveUnit* unit = Insert(disktest::MarkedDisk(kDisk2D), true);
  EXPECT_EQ(unit->Sense() & 0x40, 0x40u);
  EXPECT_EQ(unit->WriteSector(kMfm, {0, 0, 1, 1}, buffer_.data(), false), 0x240u);
  uint8_t ids[4] = {0, 0, 1, 1};
  FormatParams p{ids, 1, 1, 0x1B, 0xE5};
  EXPECT_EQ(unit->FormatTrack(kMfm, &p), 0x240u);
}

TEST_F(DriveUnitTest, FormatKeepsTheLastIdsThatFit) {
  FloppyDriveUnit* unit = Insert(disktest::MarkedDisk(kDisk2D));
  TrackStore* store = bay_.GetStore(0);
  unit->Seek(4);
  // 20 sectors of 256 bytes on a 2D track (6250 bytes): 19 x 320 fit.
  uint8_t ids[20 * 4];
  for (int i = 0; i < 20; ++i) {
    ids[4 * i] = 2;
    ids[4 * i + 1] = 1;
    ids[4 * i + 2] = uint8_t(i + 1);
    ids[4 * i + 3] = 1;
  }
  FormatParams p{ids, 1, 20, 0x1B, 0xE5};
  ASSERT_EQ(unit->FormatTrack(kMfm | kRecordingHead, &p), 0u);
  EXPECT_EQ(p.count, 19);
  const SectorNode* s = store->GetTrack(9);
  EXPECT_EQ(s->id.r, 2);  // R 1 was left out
  int n = 0;
  for (; s; s = s->next, ++n) {
    EXPECT_EQ(s->flags, kSectorMfm);
    EXPECT_EQ(s->size, 256u);
    EXPECT_EQ(s->data[255], 0xE5);
  }
  EXPECT_EQ(n, 19);
  EXPECT_TRUE(bay_.IsTrackChanged(0, 9));

  // No sectors: the track is emptied.
  p.count = 0;
  ASSERT_EQ(unit->FormatTrack(kMfm | kRecordingHead, &p), 0u);
  EXPECT_EQ(store->GetTrack(9), nullptr);
}

TEST_F(DriveUnitTest, RawTrackAsTheHeadSeesIt) {
  pdsmake::Disk d(kDisk2D);
  d.FormatTrack(0, 0, 3, 1, true, 0x5A);
  d.Find(0, 0, 2)->flags |= pdsmake::kDeleted;
  d.Track(0, 0)->insert(d.Track(0, 0)->begin() + 1, {0, 0, 9, 0, 0, std::vector<uint8_t>(128, 1)});  // FM
  d.FormatTrack(0, 1, 2, 0, false, 0x77);  // FM track
  FloppyDriveUnit* unit = Insert(d);

  uint32_t size = 0;
  ASSERT_EQ(unit->ReadDiagnostic(kMfm, buffer_.data(), &size), 0u);
  EXPECT_EQ(size, 6250u);  // the track capacity, filled with gap bytes
  const uint8_t preamble_end[] = {0x00, 0xC2, 0xC2, 0xC2, 0xFC, 0x4E};
  EXPECT_EQ(std::memcmp(buffer_.data() + 91, preamble_end, 6), 0);
  uint32_t at = 146;
  const uint8_t id_field[] = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 1};
  EXPECT_EQ(std::memcmp(buffer_.data() + at + 12, id_field, 8), 0);
  const uint32_t data1 = at + 12 + 4 + 4 + 24 + 12 + 3 + 1;
  EXPECT_EQ(buffer_[data1 - 1], 0xFB);
  EXPECT_EQ(buffer_[data1], 0x5A);
  // The FM sector between is 2 x 128 + 98 zero bytes to an MFM head.
  const uint32_t fm_start = data1 + 256 + 34;
  EXPECT_EQ(buffer_[fm_start], 0);
  EXPECT_EQ(buffer_[fm_start + 353], 0);
  const uint32_t data2 = fm_start + 354 + 60;
  EXPECT_EQ(buffer_[data2 - 1], 0xF8);  // deleted data mark
  EXPECT_EQ(buffer_[size - 1], 0x4E);

  // The sector table: MFM sectors only, then the end.
  const uint8_t* table = buffer_.data() + kRawImageLimit;
  EXPECT_EQ(table[2], 1);
  EXPECT_EQ(ReadLE32(table + 4), data1);
  EXPECT_EQ(table[8 + 2], 2);
  EXPECT_EQ(ReadLE32(table + 12), data2);
  EXPECT_EQ(ReadLE32(table + 28), 0u);

  int32_t pos = -1;
  EXPECT_EQ(FloppyDriveUnit::FindRawSector(buffer_.data(), &pos, {0, 0, 1, 1}), 0u);
  EXPECT_EQ(pos, int32_t(data1));
  pos = int32_t(data1) + 1;
  EXPECT_EQ(FloppyDriveUnit::FindRawSector(buffer_.data(), &pos, {0, 0, 1, 1}), 0x400u);  // it is R 2
  EXPECT_EQ(pos, int32_t(data2));
  pos = int32_t(size);
  EXPECT_EQ(FloppyDriveUnit::FindRawSector(buffer_.data(), &pos, {0, 0, 1, 1}), 0u);  // round to the first

  // The FM track: a 97-byte preamble and half the capacity.
  ASSERT_EQ(unit->ReadDiagnostic(kRecordingHead, buffer_.data(), &size), 0u);
  EXPECT_EQ(size, 3125u);
  EXPECT_EQ(buffer_[96], 0xFF);
  EXPECT_EQ(buffer_[97 + 6], 0xFE);
  EXPECT_EQ(buffer_[97 + 6 + 5 + 13 + 6], 0xFB);
  // Read in MFM, the FM track has no sector at all.
  ASSERT_EQ(unit->ReadDiagnostic(kMfm | kRecordingHead, buffer_.data(), &size), 0u);
  pos = -1;
  EXPECT_EQ(FloppyDriveUnit::FindRawSector(buffer_.data(), &pos, {0, 1, 1, 0}), 0x140u);
}

TEST_F(DriveUnitTest, RawTrackOfHugeSectorsStopsBelowTheTable) {
  // Sectors loaded from a file can be far larger than a track holds.
  pdsmake::Disk d(kDisk2HD);
  d.FormatTrack(0, 0, 3, 7, true, 0x66);  // 3 x 16384 bytes
  FloppyDriveUnit* unit = Insert(d);
  std::vector<uint8_t> guard(kFdcBufferSize, 0xCC);
  uint32_t size = 0;
  ASSERT_EQ(unit->ReadDiagnostic(kMfm | 0x80, guard.data(), &size), 0u);
  EXPECT_LE(size, kRawImageLimit);
  EXPECT_EQ(guard[kRawImageLimit - 1], 0x66);
  EXPECT_EQ(ReadLE32(guard.data() + kRawImageLimit + 12), 0u);  // one sector made it in

  // A track without a data mark, and an empty track.
  d.Find(0, 0, 1)->flags |= pdsmake::kNoDataMark;
  unit = Insert(d);
  EXPECT_EQ(unit->ReadDiagnostic(kMfm | 0x80, guard.data(), &size), 0x10140u);
  unit->Seek(6);
  EXPECT_EQ(unit->ReadDiagnostic(kMfm | 0x80, guard.data(), &size), 0x440u);
}

TEST_F(DriveUnitTest, SenseReportsHeadDiskAndProtection) {
  FloppyDriveUnit* unit = bay_.GetUnit(1);
  EXPECT_EQ(unit->Sense(), 0x30u);  // ready, track 0, no disk
  unit = Insert(disktest::MarkedDisk(kDisk2D), true);
  unit->Seek(4);
  SectorID id;
  unit->ReadID(kMfm | kRecordingHead, &id);
  EXPECT_EQ(unit->Sense(), 0x20u | 0x04 | 0x08 | 0x40);
}

TEST_F(DriveUnitTest, SenseRunsBesideDiskChanges) {
  // The user interface thread changes disks under the bay's lock while the
  // controller senses the drive without it.
  const std::string image = Write("sense.pds", Bytes({disktest::MarkedDisk(kDisk2D)}));
  const std::string difference = Path("sense.sav");
  ASSERT_TRUE(DriveBay::CreateBlankDifferenceFile(difference.c_str(), 1));
  const FloppyDriveUnit* unit = bay_.GetUnit(0);
  std::atomic<bool> done{false};
  std::thread ui([&] {
    for (int i = 0; i < 60; ++i) {
      bay_.Mount(0, image.c_str(), i % 2 == 1, 0, false);
      bay_.AttachDifference(0, difference.c_str(), 0, i % 3 == 0);
      bay_.Unmount(0);
    }
    done = true;
  });
  // Ready and on track 0 always; two-sided with a disk, protected only then.
  uint32_t odd = 0;
  while (!done) {
    const uint32_t st3 = unit->Sense();
    if (st3 != 0x30 && st3 != 0x38 && st3 != 0x78) odd = st3;
  }
  ui.join();
  EXPECT_EQ(odd, 0u);
}

}  // namespace
