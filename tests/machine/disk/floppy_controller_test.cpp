// The floppy controller played through its ports over the event scheduler:
// command timing, multi-sector reads and writes, terminal count, status
// words, format, scans, the raw track, state records taken mid-command, and
// guest commands that ask for too much.
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "fdc_test_util.h"

namespace {

using namespace machine;
using disktest::MarkedDisk;
using V = std::vector<uint8_t>;

class FloppyControllerTest : public disktest::FdcTest {
 protected:
  // Sector data of MarkedDisk: c, h, r, seed, then i * 7 + seed.
  static bool IsSector(const V& data, int c, int h, int r, uint8_t seed) {
    return data.size() >= 4 && data[0] == c && data[1] == h && data[2] == r && data[3] == seed;
  }
  // Runs a read to its end; what the processor saw.
  V Finish() {
    V seen;
    for (int guard = 0; guard < 10000; ++guard) {
      WaitRequest();
      const uint8_t m = Msr();
      if ((m & 0xF0) == 0xF0) {
        const V b = ReadBytes(1);
        seen.insert(seen.end(), b.begin(), b.end());
      } else if ((m & 0xF0) == 0xD0) {
        const V r = Result();
        seen.insert(seen.end(), r.begin(), r.end());
        break;
      }
    }
    return seen;
  }
  SectorNode* Sector(int drive, int slot, int r) {
    SectorNode* s = bay_.GetStore(drive)->GetTrack(slot);
    while (s && s->id.r != r) s = s->next;
    return s;
  }
};

TEST_F(FloppyControllerTest, SeekTakesStepTimeAndEndsWithAnInterrupt) {
  Insert(0, {MarkedDisk(kDisk2D)});
  Send({0x0F, 0x00, 10});  // SEEK drive 0 to cylinder 10: 20 steps
  EXPECT_EQ(Msr(), 0x81);  // idle, drive 0 busy seeking
  EXPECT_FALSE(probe_.irq);
  EXPECT_EQ(probe_.drive_state & 0x10, 0x10u);
  const int32_t start = Now();
  while (Msr() & 1) Run(1);
  EXPECT_EQ(Now() - start, 20 * 400 + 500);
  ASSERT_FALSE(probe_.irq_raised.empty());
  EXPECT_EQ(probe_.irq_raised.back(), start + 8500);
  EXPECT_EQ(probe_.drive_state & 0x10, 0u);
  Send({0x08});
  EXPECT_EQ(Result(), (V{0x20, 10}));
  Send({0x08});
  EXPECT_EQ(Result(), (V{0x80}));
  EXPECT_EQ(bay_.GetUnit(0)->Cylinder(), 20);

  // One step per cylinder on drive 0 (port 0xF4 bit 2); RECALIBRATE goes home.
  bus_.Out(0xF4, 0x04);
  Send({0x07, 0x00});
  EXPECT_EQ(WaitRequest(), 0);
  int32_t t0 = Now();
  while (Msr() & 1) Run(1);
  EXPECT_EQ(Now() - t0, 20 * 400 + 500);
  Send({0x08});
  EXPECT_EQ(Result(), (V{0x20, 0}));

  // No drive 2: the seek is refused at once.
  Send({0x0F, 0x02, 5});
  EXPECT_TRUE(probe_.irq);
  Send({0x08});
  EXPECT_EQ(Result(), (V{0x6A, 0}));

  // Without disk waits a seek takes 10 ticks.
  ConfigRecord config;
  config.Flag2 = kFlag2NoFddWait;
  fdc_.ApplyConfig(config);
  Send({0x0F, 0x00, 39});
  t0 = Now();
  while (Msr() & 1) Run(1);
  EXPECT_EQ(Now() - t0, 10);
}

TEST_F(FloppyControllerTest, ReadDataWithMultiTrackRunsToTheEndOfTheCylinder) {
  Insert(0, {MarkedDisk(kDisk2D, 7)});
  // READ DATA, MT, MFM: C 0, H 0, R 16, N 1, EOT 16.
  Send({0xC6, 0x00, 0, 0, 16, 1, 16, 0x1B, 0xFF});
  EXPECT_FALSE(fdc_.IsIdle());
  EXPECT_TRUE(lamps_.on[0]);
  EXPECT_EQ(probe_.drive_state & 1, 1u);
  for (int i = 0; i < 17; ++i) {
    const int h = i == 0 ? 0 : 1;
    const int r = i == 0 ? 16 : i;
    SCOPED_TRACE(testing::Message() << "head " << h << " R " << r);
    EXPECT_EQ(WaitRequest(), 500);  // 250 x 2^N between sectors
    EXPECT_TRUE(IsSector(ReadBytes(256), 0, h, r, 7));
  }
  EXPECT_EQ(WaitRequest(), 20);
  EXPECT_EQ(Result(), (V{0x40, 0x80, 0x00, 1, 0, 1, 1}));
  EXPECT_TRUE(fdc_.IsIdle());
  EXPECT_FALSE(lamps_.on[0]);
  EXPECT_EQ(probe_.drive_state & 1, 0u);

  // Without MT the head stays: R 15 and 16, then C + 1.
  Send({0x46, 0x04, 0, 1, 15, 1, 16, 0x1B, 0xFF});
  for (int r = 15; r <= 16; ++r) {
    WaitRequest();
    EXPECT_TRUE(IsSector(ReadBytes(256), 0, 1, r, 7));
  }
  WaitRequest();
  EXPECT_EQ(Result(), (V{0x44, 0x80, 0x00, 1, 1, 1, 1}));
}

TEST_F(FloppyControllerTest, TerminalCountEndsTheCommandAtOnce) {
  Insert(0, {MarkedDisk(kDisk2D, 3)});
  bus_.In(0xF8);  // while idle: nothing happens
  EXPECT_EQ(Msr(), 0x80);

  Send({0x46, 0x00, 0, 0, 1, 1, 16, 0x1B, 0xFF});
  WaitRequest();
  ReadBytes(256);
  bus_.In(0xF8);
  EXPECT_EQ(Result(), (V{0x00, 0x00, 0x00, 0, 0, 2, 1}));  // R already on the next sector

  // In the middle of a sector.
  Send({0x46, 0x00, 0, 0, 5, 1, 16, 0x1B, 0xFF});
  WaitRequest();
  ReadBytes(10);
  bus_.In(0xF8);
  EXPECT_EQ(Result(), (V{0x00, 0x00, 0x00, 0, 0, 5, 1}));
}

TEST_F(FloppyControllerTest, WriteDataAndItsEndings) {
  Insert(0, {MarkedDisk(kDisk2D, 3)});
  V a(256), b(256);
  for (int i = 0; i < 256; ++i) {
    a[i] = uint8_t(i);
    b[i] = uint8_t(255 - i);
  }
  // Sectors 3 and 4 (EOT 4), then a terminal count while the end is near.
  Send({0x45, 0x00, 0, 0, 3, 1, 4, 0x1B, 0xFF});
  EXPECT_EQ(WaitRequest(), 200);
  WriteBytes(a);
  EXPECT_EQ(WaitRequest(), 500);
  WriteBytes(b);
  bus_.In(0xF8);
  EXPECT_EQ(Result(), (V{0x00, 0x00, 0x00, 1, 0, 1, 1}));
  EXPECT_EQ(std::memcmp(Sector(0, 0, 3)->data, a.data(), 256), 0);
  EXPECT_EQ(std::memcmp(Sector(0, 0, 4)->data, b.data(), 256), 0);
  EXPECT_TRUE(IsSector(V(Sector(0, 0, 5)->data, Sector(0, 0, 5)->data + 4), 0, 0, 5, 3));  // untouched
  EXPECT_TRUE(bay_.IsTrackChanged(0, 0));

  // Cut short inside a sector: the rest is written as zeros.
  Send({0x49, 0x00, 0, 0, 6, 1, 16, 0x1B, 0xFF});  // WRITE DELETED DATA
  WaitRequest();
  WriteBytes(V(a.begin(), a.begin() + 100));
  bus_.In(0xF8);
  EXPECT_EQ(Result(), (V{0x00, 0x00, 0x00, 0, 0, 6, 1}));
  const SectorNode* s = Sector(0, 0, 6);
  EXPECT_EQ(std::memcmp(s->data, a.data(), 100), 0);
  EXPECT_EQ(s->data[100], 0);
  EXPECT_EQ(s->data[255], 0);
  EXPECT_EQ(s->flags & kSectorDeleted, kSectorDeleted);

  // N = 0 writes DTL bytes and pads the sector of 128 with zeros.
  Sector(0, 0, 7)->id.n = 0;
  Send({0x18 | 0x40, 0x00, 0, 0, 7, 0, 7, 0x1B, 40});  // the write without delays
  EXPECT_EQ(WaitRequest(), 10);
  WriteBytes(V(40, 0xAB));
  EXPECT_EQ(WaitRequest(), 10);
  EXPECT_EQ(Result(), (V{0x40, 0x80, 0x00, 1, 0, 1, 0}));
  s = Sector(0, 0, 7);
  EXPECT_EQ(s->size, 128u);
  EXPECT_EQ(s->data[39], 0xAB);
  EXPECT_EQ(s->data[40], 0);
}

TEST_F(FloppyControllerTest, AWriteProtectedDiskRefusesTheWrite) {
  Insert(0, {MarkedDisk(kDisk2D, 3)}, true);
  Send({0x45, 0x00, 0, 0, 1, 1, 1, 0x1B, 0xFF});
  WaitRequest();
  WriteBytes(V(256, 0x11));
  WaitRequest();
  EXPECT_EQ(Result(), (V{0x40, 0x02, 0x00, 0, 0, 1, 1}));
  EXPECT_EQ(Sector(0, 0, 1)->data[4], uint8_t(4 * 7 + 3));
}

TEST_F(FloppyControllerTest, StatusWordsOfDeletedDamagedAndMissingSectors) {
  pdsmake::Disk d(kDisk2D);
  d.FormatTrack(0, 0, 3, 1, true, 0x42);
  d.Find(0, 0, 2)->flags |= pdsmake::kDeleted;
  d.Find(0, 0, 3)->flags |= pdsmake::kCrcError;
  Insert(0, {d});
  struct Case {
    const char* what;
    int command, hdus, r, eot;
    size_t data;  // bytes transferred
    V status;     // ST0, ST1, ST2
  } cases[] = {
      {"plain", 0x46, 0, 1, 1, 256, {0x40, 0x80, 0x00}},
      {"deleted: control mark", 0x46, 0, 2, 2, 256, {0x00, 0x00, 0x40}},
      {"deleted, skipped", 0x66, 0, 2, 2, 0, {0x40, 0x80, 0x00}},
      {"READ DELETED of a plain sector", 0x4C, 0, 1, 1, 256, {0x00, 0x00, 0x40}},
      {"READ DELETED of a deleted sector", 0x4C, 0, 2, 2, 256, {0x40, 0x80, 0x00}},
      {"CRC error: data, then the error", 0x46, 0, 3, 3, 256, {0x40, 0x20, 0x20}},
      {"missing sector", 0x46, 0, 9, 9, 0, {0x40, 0x04, 0x00}},
      {"FM read of MFM sectors", 0x06, 0, 1, 1, 0, {0x40, 0x04, 0x00}},
      {"no drive 2", 0x46, 2, 1, 1, 0, {0x4A, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send({c.command, c.hdus, 0, 0, c.r, 1, c.eot, 0x1B, 0xFF});
    WaitRequest();
    if (c.data) {
      EXPECT_EQ(ReadBytes(c.data)[0], 0x42);
      WaitRequest();
    }
    const V result = Result();
    ASSERT_EQ(result.size(), 7u);
    EXPECT_EQ(V(result.begin(), result.begin() + 3), c.status);
  }
}

TEST_F(FloppyControllerTest, WithoutADiskReadsWaitAndOtherCommandsEnd) {
  Send({0x46, 0x01, 0, 0, 1, 1, 1, 0x1B, 0xFF});
  EXPECT_EQ(WaitRequest(50000), 50000);  // retrying every 10000 ticks
  EXPECT_EQ(Msr(), 0x10);
  Insert(1, {MarkedDisk(kDisk2D, 4)});
  EXPECT_LE(WaitRequest(), 10000);
  EXPECT_TRUE(IsSector(ReadBytes(256), 0, 0, 1, 4));
  bus_.In(0xF8);
  Result();
  bay_.Unmount(1);

  Send({0x42, 0x01, 0, 0, 1, 1, 1, 0x1B, 0xFF});  // READ DIAGNOSTIC
  WaitRequest();
  EXPECT_EQ(Result(), (V{0x41, 0x01, 0x00, 0, 0, 1, 1}));
  Send({0x4D, 0x01, 1, 0, 0x54, 0xE5});  // FORMAT of no sectors
  WaitRequest();
  EXPECT_EQ(Result()[0], 0x41);

  // A reset ends the waiting read.
  Send({0x46, 0x01, 0, 0, 1, 1, 1, 0x1B, 0xFF});
  Run(30000);
  bus_.Out(0x100, 0);
  EXPECT_EQ(Msr(), 0x80);
  EXPECT_FALSE(probe_.irq);
  Run(30000);
  EXPECT_EQ(Msr(), 0x80);
}

TEST_F(FloppyControllerTest, ADiskTakenOutAsTheReadStartsIsWaitedFor) {
  // The user interface thread holds the bay while the emulation thread's
  // read step comes due, and takes the disk out before letting go: the
  // read must find no disk and wait, not end on a disk without marks.
  Insert(0, {MarkedDisk(kDisk2D, 4)});
  Send({0x46, 0x00, 0, 0, 1, 1, 1, 0x1B, 0xFF});
  CritSection& bay = bay_.GetLock();
  bay.Enter();
  std::thread emulation([&] { Run(1000); });
  // Time for the read step to come due and reach the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  bay_.Unmount(0);
  bay.Leave();
  emulation.join();
  EXPECT_EQ(Msr(), 0x10);
  Insert(0, {MarkedDisk(kDisk2D, 4)});
  const V seen = Finish();
  ASSERT_EQ(seen.size(), 256u + 7);
  EXPECT_TRUE(IsSector(seen, 0, 0, 1, 4));
  EXPECT_EQ(V(seen.begin() + 256, seen.end()), (V{0x40, 0x80, 0x00, 1, 0, 1, 1}));
}

TEST_F(FloppyControllerTest, NoWaitDividesEveryDelay) {
  ConfigRecord config;
  config.Flag2 = kFlag2NoFddWait;
  fdc_.ApplyConfig(config);
  Send({0x46, 0x01, 0, 0, 1, 1, 1, 0x1B, 0xFF});
  const int32_t start = Now();
  Run(4);  // 500 / 128, rounded up
  EXPECT_EQ(Msr(), 0x10);
  Insert(1, {MarkedDisk(kDisk2D, 4)});
  EXPECT_EQ(WaitRequest(), 79);  // no disk at first: 10000 / 128, rounded up
  EXPECT_EQ(Now() - start, 4 + 79);
}

TEST_F(FloppyControllerTest, FormatTakesItsIdsFromTheProcessor) {
  Insert(0, {MarkedDisk(kDisk2D, 5)});
  // SC = 0: a wait of 10000 ticks, an empty track, N of the format.
  Send({0x4D, 0x00, 2, 0, 0x54, 0xE5});
  EXPECT_EQ(WaitRequest(), 10000);
  const V r = Result();
  EXPECT_EQ(r[0], 0x00);
  EXPECT_EQ(r[6], 2);
  EXPECT_EQ(bay_.GetStore(0)->GetTrack(0), nullptr);

  // Two IDs on head 1.
  Send({0x4D, 0x04, 1, 2, 0x54, 0xE5});
  WriteBytes({0, 1, 7, 1, 0, 1, 8, 1});
  EXPECT_EQ(WaitRequest(), 40000);
  EXPECT_EQ(Result()[0], 0x04);
  const SectorNode* s = bay_.GetStore(0)->GetTrack(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ((SectorID{0, 1, 7, 1}), s->id);
  EXPECT_EQ((SectorID{0, 1, 8, 1}), s->next->id);
  EXPECT_EQ(s->next->data[255], 0xE5);
  EXPECT_EQ(s->next->next, nullptr);

  // A terminal count after one and a half IDs formats one sector.
  Send({0x4D, 0x04, 1, 4, 0x54, 0x00});
  WriteBytes({0, 1, 3, 1, 0, 1});
  bus_.In(0xF8);
  WaitRequest();
  Result();
  s = bay_.GetStore(0)->GetTrack(1);
  EXPECT_EQ(s->id.r, 3);
  EXPECT_EQ(s->next, nullptr);
}

TEST_F(FloppyControllerTest, ScansCompareTheSectorWithTheProcessorsBytes) {
  pdsmake::Disk d(kDisk2D);
  d.FormatTrack(0, 0, 2, 0, true, 0x50);  // two sectors of 128 bytes of 0x50
  Insert(0, {d});
  struct Case {
    int command;
    uint8_t value;
    V status;
  } cases[] = {
      {0x51, 0x50, {0x00, 0x00, 0x08}},  // SCAN EQUAL, equal: hit
      {0x51, 0x51, {0x00, 0x80, 0x04}},  // not equal in any sector: not satisfied
      {0x59, 0x60, {0x00, 0x00, 0x08}},  // SCAN LOW OR EQUAL: 0x50 <= 0x60
      {0x5D, 0x60, {0x00, 0x80, 0x04}},  // SCAN HIGH OR EQUAL fails
      {0x5D, 0xFF, {0x00, 0x00, 0x08}},  // 0xFF matches anything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.command << " " << int(c.value));
    Send({c.command, 0x00, 0, 0, 1, 0, 2, 0x1B, 0xFF, 1});
    for (int sector = 0; sector < 2 && (WaitRequest(), (Msr() & 0xF0) == 0xB0); ++sector) WriteBytes(V(128, c.value));
    WaitRequest();
    const V result = Result();
    EXPECT_EQ(V(result.begin(), result.begin() + 3), c.status);
  }
}

TEST_F(FloppyControllerTest, ReadIdSenseDriveSpecifyAndInvalid) {
  Insert(0, {MarkedDisk(kDisk2D)}, true);
  Send({0x4A, 0x00});
  EXPECT_EQ(WaitRequest(), 50);
  EXPECT_EQ(Result(), (V{0x00, 0x00, 0x00, 0, 0, 1, 1}));
  Send({0x4A, 0x00});
  WaitRequest();
  EXPECT_EQ(Result(), (V{0x00, 0x00, 0x00, 0, 0, 2, 1}));  // the disk turned on
  Send({0x0A, 0x00});  // nothing recorded in FM
  WaitRequest();
  EXPECT_EQ(Result()[1], 0x01);

  Send({0x04, 0x00});
  EXPECT_EQ(Result(), (V{0x78}));  // write protected, two-sided, ready, track 0
  Send({0x04, 0x01});
  EXPECT_EQ(Result(), (V{0x31}));
  Send({0x04, 0x03});
  EXPECT_EQ(Result(), (V{0x83}));
  Send({0x03, 0xAF, 0x03});
  EXPECT_EQ(Msr(), 0x80);
  Send({0x1F});
  EXPECT_EQ(Result(), (V{0x80}));
  Send({0x08});
  EXPECT_EQ(Result(), (V{0x80}));
}

TEST_F(FloppyControllerTest, ReadDiagnosticReadsTheTrackInOrder) {
  Insert(0, {MarkedDisk(kDisk2D, 6)});
  // The IDs asked for say head 1 while head 0 reads: no sector matches,
  // and the bytes come as they pass the head all the same.
  Send({0x42, 0x00, 0, 1, 1, 1, 3, 0x1B, 0xFF});
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(WaitRequest(), 100);
    EXPECT_TRUE(IsSector(ReadBytes(256), 0, 0, r, 6)) << "R " << r;
  }
  WaitRequest();
  EXPECT_EQ(Result(), (V{0x40, 0x80, 0x00, 1, 1, 1, 1}));
}

TEST_F(FloppyControllerTest, GuestRequestsStayInsideTheBuffer) {
  pdsmake::Disk d(kDisk2HD);
  d.FormatTrack(0, 0, 2, 6, true, 0x33);
  d.Find(0, 0, 1)->n = 8;  // a 32 KB size code on an 8 KB sector
  Insert(0, {d});
  const uint8_t hd = 0x01;
  bus_.Out(0xF4, hd);  // drive 0 in high density

  // A huge EOT runs off the sectors that exist.
  Send({0x46, 0x00, 0, 0, 2, 6, 255, 0x1B, 0xFF});
  WaitRequest();
  ReadBytes(8192);
  WaitRequest();
  EXPECT_EQ(Result(), (V{0x40, 0x04, 0x00, 0, 0, 3, 6}));

  // N = 8 reads and writes move at most one buffer.
  Send({0x46, 0x00, 0, 0, 1, 8, 1, 0x1B, 0xFF});
  WaitRequest();
  EXPECT_EQ(ReadBytes(16384).size(), 16384u);
  WaitRequest();
  EXPECT_EQ(Result()[1], 0x80);
  Send({0x45, 0x00, 0, 0, 1, 8, 1, 0x1B, 0xFF});
  WaitRequest();
  WriteBytes(V(16384, 0x77));
  WaitRequest();
  EXPECT_EQ(Result()[1], 0x80);
  EXPECT_EQ(Sector(0, 0, 1)->size, 16384u);

  // A wild cylinder: the head goes, and finds nothing there.
  bus_.Out(0xF4, hd | 0x04);
  Send({0x0F, 0x00, 255});
  while (Msr() & 1) Run(100);
  Send({0x08});
  EXPECT_EQ(Result(), (V{0x20, 255}));
  Send({0x46, 0x00, 255, 0, 1, 1, 1, 0x1B, 0xFF});
  WaitRequest();
  EXPECT_EQ(Result()[1], 0x01);
}

TEST_F(FloppyControllerTest, AStateRecordTakenMidCommandResumesTheSame) {
  Insert(0, {MarkedDisk(kDisk2D, 8)});
  auto finish = [&] { return Finish(); };
  V record(fdc_.GetStatusSize());
  ASSERT_EQ(record.size(), 16468u);

  // In the middle of a sector's bytes.
  Send({0x46, 0x00, 0, 0, 14, 1, 16, 0x1B, 0xFF});
  WaitRequest();
  ReadBytes(100);
  ASSERT_TRUE(fdc_.SaveStatus(record.data()));
  const bool line = probe_.irq;  // the sub CPU's record keeps it
  const V first = finish();
  ASSERT_EQ(first.size(), 156u + 512 + 7);
  ASSERT_TRUE(fdc_.LoadStatus(record.data()));
  bus_.Out(0x101, line);
  EXPECT_EQ(finish(), first);

  // Between two sectors, while the next one is waited for.
  Send({0x46, 0x00, 0, 0, 14, 1, 16, 0x1B, 0xFF});
  WaitRequest();
  ReadBytes(256);
  ASSERT_TRUE(fdc_.SaveStatus(record.data()));
  const V second = finish();
  ASSERT_TRUE(fdc_.LoadStatus(record.data()));
  EXPECT_EQ(WaitRequest(), 100);  // resumed after 100 ticks
  EXPECT_EQ(finish(), second);

  // A seek in flight ends after loading too.
  Send({0x0F, 0x00, 3});
  ASSERT_TRUE(fdc_.SaveStatus(record.data()));
  ASSERT_TRUE(fdc_.LoadStatus(record.data()));
  while (Msr() & 1) Run(1);
  Send({0x08});
  EXPECT_EQ(Result(), (V{0x20, 3}));
  EXPECT_EQ(bay_.GetUnit(0)->Cylinder(), 6);
}

TEST_F(FloppyControllerTest, AStateRecordTakenAfterAnEmptyTransferLoads) {
  // N = 0 and DTL = 0 ask for no byte; the one the processor still moves
  // must not leave a count that no record can hold.
  Insert(0, {MarkedDisk(kDisk2D, 8)});
  Sector(0, 0, 7)->id.n = 0;
  struct Case {
    const char* what;
    int command;
  } cases[] = {{"READ DATA", 0x46}, {"WRITE DATA", 0x45}, {"READ DIAGNOSTIC", 0x42}};
  V record(fdc_.GetStatusSize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send({c.command, 0x00, 0, 0, 7, 0, 7, 0x1B, 0});
    WaitRequest();
    if (Msr() & 0x40)
      bus_.In(0xFB);
    else
      bus_.Out(0xFB, 0x5A);
    ASSERT_TRUE(fdc_.SaveStatus(record.data()));
    const V seen = Finish();
    EXPECT_EQ(seen, (V{0x40, 0x80, 0x00, 1, 0, 1, 0}));
    ASSERT_TRUE(fdc_.LoadStatus(record.data()));
    EXPECT_EQ(Finish(), seen);
  }
}

TEST_F(FloppyControllerTest, LoadingARecordLeavesTheInterruptLineAlone) {
  // The sub CPU's own record brings its line back; states whose line is low
  // while a result is due or a seek is still to be sensed must keep it low.
  Insert(0, {MarkedDisk(kDisk2D)});
  Insert(1, {MarkedDisk(kDisk2D)});
  auto seek_both = [&] {
    Send({0x0F, 0x00, 1});
    Send({0x0F, 0x01, 1});
    while (Msr() & 3) Run(1);
  };
  struct Case {
    const char* what;
    std::function<void()> setup;
  } cases[] = {
      {"SENSE DRIVE STATUS result", [&] { Send({0x04, 0x00}); }},
      {"invalid command's result", [&] { Send({0x1F}); }},
      {"SENSE INTERRUPT STATUS with the second unit's status left",
       [&] {
         seek_both();
         Send({0x08});
       }},
      {"reset with a seek not yet sensed",
       [&] {
         seek_both();
         bus_.Out(0x100, 0);
       }},
  };
  V record(fdc_.GetStatusSize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bus_.Out(0x100, 0);
    c.setup();
    ASSERT_FALSE(probe_.irq);
    ASSERT_TRUE(fdc_.SaveStatus(record.data()));
    probe_.irq_raised.clear();
    ASSERT_TRUE(fdc_.LoadStatus(record.data()));
    EXPECT_FALSE(probe_.irq);
    EXPECT_TRUE(probe_.irq_raised.empty());
  }
}

TEST_F(FloppyControllerTest, AStateRecordThatPointsOutsideIsRefused) {
  V record(fdc_.GetStatusSize());
  ASSERT_TRUE(fdc_.SaveStatus(record.data()));
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t value;
  } cases[] = {
      {"version", 0, 2},
      {"data pointer past the buffer", 12, 16385},
      {"transfer past the buffer", 16, 16385},
      {"phase", 20, 9},
      {"pending phase", 28, 0xFFFFFFFF},
      {"raw track past the image", 40, 14337},
      {"drive 0 below cylinder 0", 60, 0x80000000},
      {"drive 1 past the farthest seek", 72, 511},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    V bad = record;
    if (c.offset == 0)
      bad[0] = uint8_t(c.value);
    else
      WriteLE32(bad.data() + c.offset, c.value);
    EXPECT_FALSE(fdc_.LoadStatus(bad.data()));
  }
  EXPECT_EQ(Msr(), 0x80);
  // Cylinder 255 stepped twice is as far as a seek goes.
  WriteLE32(record.data() + 72, 510);
  EXPECT_TRUE(fdc_.LoadStatus(record.data()));
}

}  // namespace
