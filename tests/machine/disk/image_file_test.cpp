// Disks in memory (TrackStore) and in pds files (ImageFileSet, DiskHandle):
// the scan of damaged containers, shared handles, resizing a disk in the
// middle of a file, and writing the file back whole.
#include <cstring>

#include "disk_test_util.h"
#include "machine/disk/drive_bay.h"
#include "machine/disk/image_file.h"
#include "machine/disk/track_store.h"

namespace {

using namespace machine;
using disktest::Bytes;
using disktest::MarkedDisk;

// ---- TrackStore ------------------------------------------------------------------

// A track of sectors R = 1..count of `size` bytes, MFM.
void MakeTrack(TrackStore& store, int slot, int count, uint32_t size) {
  store.SetType(kDisk2D, false);
  store.Seek(slot);
  ASSERT_TRUE(store.FormatTrack(count, size));
  int r = 1;
  for (SectorNode* s = store.GetTrack(slot); s; s = s->next) {
    s->id = {0, 0, uint8_t(r++), 1};
    s->flags = kSectorMfm;
  }
  store.ClearCursor();
}

TEST(TrackStore, FindIdWrapsOnceFromTheCursor) {
  TrackStore store;
  MakeTrack(store, 4, 5, 256);
  // No cursor, no match: false, and still no cursor.
  EXPECT_FALSE(store.FindID({0, 0, 9, 1}, kSectorMfm));
  EXPECT_EQ(store.Cursor(), nullptr);
  // Another recording mode is not the same sector.
  EXPECT_FALSE(store.FindID({0, 0, 2, 1}, 0));

  // With the cursor on R = 4, R = 2 is found by wrapping round.
  ASSERT_TRUE(store.FindID({0, 0, 4, 1}, kSectorMfm));
  ASSERT_TRUE(store.FindID({0, 0, 2, 1}, kSectorMfm));
  EXPECT_EQ(store.NextSector()->id.r, 2);
  EXPECT_EQ(store.NextSector()->id.r, 3);

  // A miss from the middle leaves the cursor where it was.
  EXPECT_FALSE(store.FindID({0, 0, 6, 1}, kSectorMfm));
  EXPECT_EQ(store.NextSector()->id.r, 4);
  EXPECT_EQ(store.NextSector()->id.r, 5);
  EXPECT_EQ(store.NextSector()->id.r, 1);  // round again
}

TEST(TrackStore, SeekOutsideTheSlotsSelectsNothing) {
  TrackStore store;
  MakeTrack(store, 167, 2, 128);
  EXPECT_TRUE(store.Seek(167));
  EXPECT_EQ(store.SectorCount(), 2);
  EXPECT_FALSE(store.Seek(168));
  EXPECT_EQ(store.NextSector(), nullptr);
  EXPECT_EQ(store.AddSector(128), nullptr);
  EXPECT_FALSE(store.Seek(-1));
  EXPECT_EQ(store.GetTrack(400), nullptr);
}

TEST(TrackStore, ResizeSectorDropsFollowersWhileTheGrowthExceedsTheAllowance) {
  // 2D track: capacity 6250, 16 sectors of 256 bytes.
  struct Case {
    int r;            // the sector resized
    uint32_t size;
    bool fits;
    int sectors_after;
  } cases[] = {
      {1, 320, true, 16},    // growth of 64: free
      {1, 321, true, 15},    // one more byte costs the next sector
      {1, 512, true, 15},    // 192 over, one sector (448) covers it
      {1, 1024, true, 14},   // 704 over: two sectors
      {16, 512, true, 16},   // last sector: 192 + 4352 + 1536 - 6250 < 0
      {16, 1024, false, 16}, // 704 + 4864 + 1536 - 6250 > 0
      {15, 2048, false, 15}, // drops sector 16, then still 2102 over
      {3, 128, true, 16},    // shrinking always fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "R " << c.r << " to " << c.size);
    TrackStore store;
    MakeTrack(store, 0, 16, 256);
    ASSERT_TRUE(store.FindID({0, 0, uint8_t(c.r), 1}, kSectorMfm));
    SectorNode* s = store.NextSector();
    EXPECT_EQ(store.ResizeSector(s, c.size), c.fits);
    EXPECT_EQ(s->size, c.size);
    EXPECT_EQ(store.SectorCount(), c.sectors_after);
    // The new buffer holds no stale bytes, and the cursor is past the sector.
    for (uint32_t i = 0; i < s->size; ++i) ASSERT_EQ(s->data[i], 0);
    EXPECT_EQ(store.Cursor(), s->next);
  }
}

// ---- ImageFileSet: scanning ------------------------------------------------------------

class ImageFile : public disktest::ScratchTest {};

TEST_F(ImageFile, ScanStopsAtTheFirstBadRecord) {
  const std::vector<uint8_t> one = Bytes({MarkedDisk(kDisk2D, 1)});
  const std::vector<uint8_t> two = Bytes({MarkedDisk(kDisk2D, 1), MarkedDisk(kDisk2DD, 2)});
  auto plus = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<uint8_t> bad_type = one;
  bad_type[4] = 3;
  std::vector<uint8_t> long_sector = {'p', 'd', 's', '\n', 0, 1, 0, 0, 1, 1, 0x40, 2};  // 256 bytes promised
  long_sector.resize(long_sector.size() + 100, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int disks;
  } cases[] = {
      {"two disks and garbage", plus(two, std::vector<uint8_t>(300, 0x5A)), 2},
      {"no magic", plus({'P', 'D', 'S', '\n'}, one), 0},
      {"empty file", {}, 0},
      {"three bytes of magic", plus(one, {'p', 'd', 's'}), 1},
      {"second disk cut short", std::vector<uint8_t>(two.begin(), two.end() - 1), 1},
      {"unknown type", bad_type, 0},
      {"sector data past the end", long_sector, 0},
      {"track records past the end", {'p', 'd', 's', '\n', 1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("scan.pds", c.bytes);
    DiskHandle* h = ImageFileSet::OpenDisk(path.c_str(), 0, kDiskReadOnly);
    EXPECT_EQ(ImageFileSet::GetDiskCount(path.c_str()), c.disks == 0 ? 1 : c.disks);
    if (c.disks > 0) {
      ASSERT_NE(h, nullptr);
      EXPECT_TRUE(h->IsReadOnly());
      EXPECT_EQ(h->Size(), uint32_t(one.size()));
      const DiskEntry* e = ImageFileSet::GetDisk(path.c_str(), c.disks - 1);
      ASSERT_NE(e, nullptr);
      EXPECT_STREQ(e->name, "(no name[pds])");
      EXPECT_EQ(e->kind, kDiskKindPds);
    } else {
      // No disk there: index 0 only appends a new, writable disk.
      ASSERT_NE(h, nullptr);
      EXPECT_FALSE(h->IsReadOnly());
      EXPECT_EQ(h->Size(), 0u);
      EXPECT_STREQ(ImageFileSet::GetDisk(path.c_str(), 0)->name, "new disk");
    }
    h->Release();
  }
}

// The shell counts the disks of a difference file before it attaches it,
// at start-up when the file is not open yet: counting reads the file as it
// stands and leaves it closed and unchanged.
TEST_F(ImageFile, DisksAreCountedInAFileThatIsNotOpen) {
  const std::vector<uint8_t> two = Bytes({MarkedDisk(kDisk2D, 1), MarkedDisk(kDisk2DD, 2)});
  std::vector<uint8_t> garbage(300);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37 + 11);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int disks;
  } cases[] = {
      {"two disks", two, 2},
      {"no disk at all", garbage, 0},
      {"empty file", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("count.sav", c.bytes);
    EXPECT_EQ(ImageFileSet::GetDiskCount(path.c_str()), 0);  // not open
    EXPECT_EQ(ImageFileSet::CountDisksInFile(path.c_str()), c.disks);
    EXPECT_EQ(ImageFileSet::OpenFileCount(), 0);
    disktest::ExpectHostFile(path, c.bytes);
  }
  const std::string blank = Path("blank.sav");
  ASSERT_TRUE(DriveBay::CreateBlankDifferenceFile(blank.c_str(), 3));
  EXPECT_EQ(DriveBay::CountDisksInFile(blank.c_str()), 3);

  // A missing file is not created.
  const std::string missing = Path("missing.sav");
  EXPECT_EQ(DriveBay::CountDisksInFile(missing.c_str()), 0);
  EXPECT_FALSE(disktest::fs::exists(missing));

  // An open file counts what it holds now, a disk appended but not yet
  // written included.
  const std::string path = Write("open.pds", two);
  DiskHandle* h = ImageFileSet::OpenDisk(path.c_str(), 2, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ImageFileSet::CountDisksInFile(path.c_str()), 3);
  h->Release();
  EXPECT_EQ(ImageFileSet::CountDisksInFile(path.c_str()), 2);
}

TEST_F(ImageFile, ReadersShareAHandleAndAWriterIsAlone) {
  const std::string path = Write("a.pds", Bytes({MarkedDisk(kDisk2D), MarkedDisk(kDisk2D, 1)}));
  DiskHandle* r1 = ImageFileSet::OpenDisk(path.c_str(), 0, kDiskReadOnly);
  DiskHandle* r2 = ImageFileSet::OpenDisk(path.c_str(), 0, kDiskReadOnly);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(ImageFileSet::OpenFileCount(), 1);
  EXPECT_EQ(ImageFileSet::OpenDisk(path.c_str(), 0, 0), nullptr);  // a writer beside readers

  DiskHandle* w1 = ImageFileSet::OpenDisk(path.c_str(), 1, 0);
  ASSERT_NE(w1, nullptr);
  EXPECT_EQ(ImageFileSet::OpenDisk(path.c_str(), 1, 0), nullptr);             // two writers
  EXPECT_EQ(ImageFileSet::OpenDisk(path.c_str(), 1, kDiskReadOnly), nullptr);  // a reader beside a writer
  EXPECT_EQ(ImageFileSet::OpenDisk(path.c_str(), 3, 0), nullptr);             // past count + 1
  EXPECT_EQ(ImageFileSet::OpenDisk(path.c_str(), -1, 0), nullptr);
  r1->Release();
  r2->Release();
  w1->Release();
  EXPECT_EQ(ImageFileSet::GetDiskCount(path.c_str()), 0);  // closed with its last handle
}

TEST_F(ImageFile, HandlesStayInsideTheirDisk) {
  const std::vector<uint8_t> bytes = Bytes({MarkedDisk(kDisk2D, 1), MarkedDisk(kDisk2D, 2)});
  const std::string path = Write("a.pds", bytes);
  DiskHandle* h = ImageFileSet::OpenDisk(path.c_str(), 1, 0);
  ASSERT_NE(h, nullptr);
  const uint32_t size = h->Size();
  std::vector<uint8_t> got(size + 50);
  EXPECT_EQ(h->Read(got.data(), int(got.size())), int(size));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + size, bytes.begin() + size));
  EXPECT_TRUE(h->Seek(-10, kSeekEnd));
  EXPECT_EQ(h->Tell(), int(size - 10));
  EXPECT_EQ(h->Write(got.data(), 50), 10);  // a disk grows only by Resize
  EXPECT_TRUE(h->Seek(-(1 << 30), kSeekCurrent));
  EXPECT_EQ(h->Tell(), 0);
  EXPECT_TRUE(h->Seek(5, 9));  // an unknown origin keeps the position
  EXPECT_EQ(h->Tell(), 0);
  h->Release();
}

TEST_F(ImageFile, ResizingAMiddleDiskMovesTheLaterOnesIntact) {
  const std::vector<pdsmake::Disk> disks = {MarkedDisk(kDisk2D, 1), MarkedDisk(kDisk2DD, 2),
                                            MarkedDisk(kDisk2D, 3)};
  const std::vector<uint8_t> bytes = Bytes(disks);
  const std::string path = Write("three.pds", bytes);
  DiskHandle* d0 = ImageFileSet::OpenDisk(path.c_str(), 0, 0);
  DiskHandle* d2 = ImageFileSet::OpenDisk(path.c_str(), 2, kDiskReadOnly);
  ASSERT_TRUE(d0 && d2);
  const uint32_t size0 = d0->Size();
  const uint32_t offset1 = ImageFileSet::GetDisk(path.c_str(), 1)->offset;
  const uint32_t offset2 = ImageFileSet::GetDisk(path.c_str(), 2)->offset;

  // Disk 0 grows by two sectors of 122 bytes (6 + 128 each in the file).
  pdsmake::Disk bigger = MarkedDisk(kDisk2D, 9);
  for (int r = 17; r <= 18; ++r)
    bigger.Tracks()[0].push_back({0, 0, uint8_t(r), 0, 0x40, std::vector<uint8_t>(122, uint8_t(r))});
  const std::vector<uint8_t> grown = Bytes({bigger});
  ASSERT_EQ(grown.size(), size0 + 268);
  ASSERT_TRUE(d0->Resize(uint32_t(grown.size())));
  EXPECT_EQ(ImageFileSet::GetDisk(path.c_str(), 1)->offset, offset1 + 268);
  EXPECT_EQ(ImageFileSet::GetDisk(path.c_str(), 2)->offset, offset2 + 268);
  ASSERT_EQ(d0->Write(grown.data(), int(grown.size())), int(grown.size()));
  // The other handle reads its disk where it went.
  std::vector<uint8_t> got(d2->Size());
  d2->Seek(0, kSeekBegin);
  ASSERT_EQ(d2->Read(got.data(), int(got.size())), int(got.size()));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + offset2));
  // Nothing reached the host yet.
  disktest::ExpectHostFile(path, bytes);

  // A disk appended now starts at the new end.
  DiskHandle* d3 = ImageFileSet::OpenDisk(path.c_str(), 3, 0);
  ASSERT_NE(d3, nullptr);
  EXPECT_EQ(ImageFileSet::GetDisk(path.c_str(), 3)->offset, uint32_t(bytes.size() + 268));
  const std::vector<uint8_t> more = Bytes({MarkedDisk(kDisk2D, 4)});
  ASSERT_TRUE(d3->Resize(uint32_t(more.size())));
  ASSERT_EQ(d3->Write(more.data(), int(more.size())), int(more.size()));

  ASSERT_TRUE(d0->Flush());
  std::vector<uint8_t> expect = grown;
  expect.insert(expect.end(), bytes.begin() + size0, bytes.end());
  expect.insert(expect.end(), more.begin(), more.end());
  disktest::ExpectHostFile(path, expect);
  d0->Release();
  d2->Release();
  d3->Release();
  EXPECT_EQ(disktest::ReadAll(path), expect);
  EXPECT_FALSE(disktest::fs::exists(path + ".tmp"));

  // Scanned again from the host: four disks where they were written.
  DiskHandle* again = ImageFileSet::OpenDisk(path.c_str(), 3, kDiskReadOnly);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ImageFileSet::GetDiskCount(path.c_str()), 4);
  EXPECT_EQ(ImageFileSet::GetDisk(path.c_str(), 2)->offset, offset2 + 268);
  again->Release();
}

TEST_F(ImageFile, AReadOnlyFileKeepsItsLayout) {
  // The title's own disk image is a resource of the program: a handle that
  // asked for writing gets no write through, and no disk is ever resized,
  // so the disks after it never move.
  disktest::Resources resources;
  const std::vector<uint8_t> bytes = Bytes({MarkedDisk(kDisk2D, 1), MarkedDisk(kDisk2D, 2)});
  resources.Add("DISK", bytes);
  ScopedResourceSource scope(resources);
  DiskHandle* h = ImageFileSet::OpenDisk("*DISK", 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(h->IsReadOnly());
  EXPECT_EQ(ImageFileSet::GetDiskCount("*DISK"), 2);
  const uint32_t offset1 = ImageFileSet::GetDisk("*DISK", 1)->offset;
  EXPECT_FALSE(h->Resize(h->Size() + 256));
  EXPECT_EQ(ImageFileSet::GetDisk("*DISK", 1)->offset, offset1);
  EXPECT_EQ(h->Write(bytes.data(), 4), 0);
  EXPECT_TRUE(h->Flush());  // nothing changed, nothing to write
  h->Release();
}

TEST_F(ImageFile, AFailedWriteLeavesTheOldFile) {
  const std::vector<uint8_t> bytes = Bytes({MarkedDisk(kDisk2D, 1), MarkedDisk(kDisk2D, 2)});
  const std::string path = Write("keep.pds", bytes);
  DiskHandle* h = ImageFileSet::OpenDisk(path.c_str(), 0, 0);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(h->Resize(h->Size() - 128));
  // Something in the way of the temporary file: the write cannot happen.
  disktest::fs::create_directory(path + ".tmp");
  EXPECT_FALSE(h->Flush());
  disktest::ExpectHostFile(path, bytes);
  // Once the way is clear the whole new file goes in.
  disktest::fs::remove(path + ".tmp");
  EXPECT_TRUE(h->Flush());
  h->Release();
  EXPECT_EQ(disktest::ReadAll(path).size(), bytes.size() - 128);
}

}  // namespace
