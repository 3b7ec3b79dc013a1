// The pdsmake description language: files and dumps placed on sectors,
// track layouts and sector marks, and the errors a description can make.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "machine/disk/image_file.h"
#include "tools/pdsmake/pds_image.h"

namespace {

namespace fs = std::filesystem;
using pdsmake::Disk;

class Description : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random number in the folder name keeps test processes running at the same time from
    // sharing or deleting each other's files.
    dir_ = fs::temp_directory_path() / ("pdsmake_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Writes into the folder that Build passes to BuildFromDescription as the place the described
  // file names are read from.
  void File(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  bool Build(const std::string& text) {
    // Build runs many times in one test, so the disks and the message from the last call are
    // cleared first and each case is judged on its own error.
    disks_.clear();
    error_.clear();
    return pdsmake::BuildFromDescription(text, dir_.string(), &disks_, &error_);
  }

  fs::path dir_;
  std::vector<Disk> disks_;
  std::string error_;
};

// Each 256-byte block starts 3 higher than the one before, so sectors can be told apart: byte 256
// is uint8_t(3 + 256) = 3 and byte 512 is 6.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i / 256 * 3 + i);
  return v;
}

TEST_F(Description, AFileRunsOnThroughTheTrackAndOntoTheNextHead) {
  const std::vector<uint8_t> file = Counting(600);
  File("prog.bin", file);
  // 600 bytes from sector 15 of a 16-sector track fill sectors 15 and 16 of head 0, then the last
  // 88 bytes go to sector 1 of head 1.
  ASSERT_TRUE(Build("disk 2D\nfile prog.bin 0 0 15   # two sectors and a bit\n")) << error_;
  Disk& d = disks_[0];
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 256, d.Find(0, 0, 15)->data.begin()));
  EXPECT_TRUE(std::equal(file.begin() + 256, file.begin() + 512, d.Find(0, 0, 16)->data.begin()));
  const auto& last = d.Find(0, 1, 1)->data;
  EXPECT_TRUE(std::equal(file.begin() + 512, file.end(), last.begin()));
  // Index 88 is the first byte past the file's end, so the rest of that sector is zeros, not the
  // fill.
  EXPECT_EQ(last[88], 0);   // padded
  EXPECT_EQ(last[255], 0);
  EXPECT_EQ(d.Find(0, 1, 2)->data[0], 0xFF);  // the standard fill
}

TEST_F(Description, RawDumpsTrackLayoutsAndMarks) {
  File("dump.bin", Counting(2 * 16 * 256 + 10));
  // The 2HD disk gets one FM track of 26 sectors of size code 0 (128 bytes); "format 2 1 8 3"
  // gives the 2DD disk one head of 8 sectors of size code 3 (128 << 3 = 1024 bytes).
  ASSERT_TRUE(Build(
      "disk 2HD\n"
      "track 0 0 26 0 fm fill E5   # an FM track of 128-byte sectors\n"
      "disk 2D\n"
      "raw dump.bin\n"
      "sector 0 1 3 deleted crc\n"
      "sector 1 0 1 nomark\n"
      "disk 2DD\n"
      "format 2 1 8 3\n"))
      << error_;
  ASSERT_EQ(disks_.size(), 3u);
  const pdsmake::Sector* fm = disks_[0].Find(0, 0, 26);
  ASSERT_NE(fm, nullptr);
  EXPECT_EQ(fm->flags, pdsmake::kHighDensity);
  EXPECT_EQ(fm->data.size(), 128u);
  EXPECT_EQ(fm->data[0], 0xE5);
  // Only cylinder 0, head 0 was laid out as FM; the rest of the 2HD disk stays MFM.
  EXPECT_EQ(disks_[0].Find(0, 1, 1)->flags, pdsmake::kHighDensity | pdsmake::kMfm);
  // The raw dump fills head 0, then head 1, of each cylinder, so cylinder 1, head 0, sector 1
  // starts at byte 2 * 16 * 256; its byte 9 is the dump's last, uint8_t(32 * 3 + 8201) = 105.
  EXPECT_EQ(disks_[1].Find(1, 0, 1)->data[9], uint8_t(2 * 16 * 3 + 9));
  EXPECT_EQ(disks_[1].Find(1, 0, 1)->flags, pdsmake::kMfm | pdsmake::kNoDataMark);
  EXPECT_EQ(disks_[1].Find(0, 1, 3)->flags, pdsmake::kMfm | pdsmake::kDeleted | pdsmake::kCrcError);
  EXPECT_EQ(disks_[2].Find(1, 1, 1), nullptr);  // one head only
  EXPECT_EQ(disks_[2].Find(1, 0, 8)->data.size(), 1024u);

  // The bytes are a container the disk code reads back: three disks.
  std::string error;
  const std::vector<uint8_t> bytes = pdsmake::Serialize(disks_, &error);
  const std::string path = (dir_ / "three.pds").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Opening index 2 of the written file and counting three disks show that the serialized bytes
  // read back as one container.
  machine::DiskHandle* h = machine::ImageFileSet::OpenDisk(path.c_str(), 2, machine::kDiskReadOnly);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(machine::ImageFileSet::GetDiskCount(path.c_str()), 3);
  h->Release();
}

TEST_F(Description, NumbersAreDecimalOrHex) {
  // A leading zero is no octal prefix: "010" is ten, and "08" is a number.
  ASSERT_TRUE(Build("disk 2D\ntrack 010 0 09 0x01\nsector 0x0A 0 08 deleted\n")) << error_;
  // "010" and "09" are read as 10 and 9, so cylinder 10 gets nine sectors of size code 1 (256
  // bytes).
  ASSERT_EQ(disks_[0].Track(10, 0)->size(), 9u);
  const pdsmake::Sector* s = disks_[0].Find(10, 0, 8);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->data.size(), 256u);
  EXPECT_EQ(s->flags, pdsmake::kMfm | pdsmake::kDeleted);
}

TEST_F(Description, ErrorsNameTheirLine) {
  // Two heads of 16 sectors of 256 bytes for each of 41 cylinders: the cases expect this to
  // overflow a 2D disk even when it starts at sector 1.
  File("big.bin", std::vector<uint8_t>(41 * 2 * 16 * 256, 1));
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "no disk described"},
      {"file x 0 0 1\n", "line 1: 'disk' comes first"},
      {"disk 3D\n", "line 1: unknown disk type 3D"},
      {"disk 2D\nspin 3\n", "line 2: unknown statement spin"},
      {"disk 2D\nfile none.bin 0 0 1\n", "line 2: cannot read none.bin"},
      {"disk 2D\n\nfile big.bin 0 0 1\n", "line 3: big.bin does not fit from that sector on"},
      {"disk 2D\nfile big.bin 0 0 17\n", "line 2: big.bin does not fit from that sector on"},
      {"disk 2D\ntrack 42 0 16 1\n", "line 2: track does not fit the disk"},
      {"disk 2D\ntrack 0 0 16 8\n", "line 2: track does not fit the disk"},
      {"disk 2D\ntrack 0 0 128 0\n", "line 2: track does not fit the disk"},
      {"disk 2D\nformat 41 2 x 1\n", "line 2: format needs four numbers"},
      {"disk 2D\ntrack +1 0 16 1\n", "line 2: track needs four numbers"},
      {"disk 2D\ntrack 0x 0 16 1\n", "line 2: track needs four numbers"},
      {"disk 2D\ntrack 256 0 16 1\n", "line 2: track needs four numbers"},
      {"disk 2D\nformat 41 2 16 1 mfm\n", "line 2: unknown option mfm"},
      {"disk 2D\nsector 0 0 17 crc\n", "line 2: no such sector"},
      {"disk 2D\nsector 0 0 1 bent\n", "line 2: unknown flag bent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(Build(c.text));
    EXPECT_EQ(error_, c.error);
  }
  std::string many;
  // The 65th "disk" statement is the line that passes the 64-disk limit.
  for (int i = 0; i < 65; ++i) many += "disk 2D\n";
  EXPECT_FALSE(Build(many));
  EXPECT_EQ(error_, "line 65: a pds file holds at most 64 disks");
}

}  // namespace
