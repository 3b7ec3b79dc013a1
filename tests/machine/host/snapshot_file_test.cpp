// Snapshot files: the header's byte layout and what a load takes from it,
// the refusal table for damaged, foreign, truncated and huge files, and the
// whole-file write that never leaves half a file in place.
#include "machine/host/snapshot_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "machine/framework/chip_device.h"
#include "host_test_util.h"
#include "machine/disk/japanese_folder.h"

namespace machine {
namespace {

using hosttest::ReadAll;
using hosttest::ScratchDir;
using hosttest::WriteAll;

// A state block of two records ("CPU1" 3 bytes, "OPN1" 8 bytes) and the end.
std::vector<uint8_t> SampleBlock() {
  // Each record is a 4-byte id, a 4-byte little-endian size, then its data padded to a multiple of
  // 4. CPU1 takes 12 bytes (offsets 0-11), OPN1 takes 16 (12-27), and eight zero bytes end the
  // block (28-35), 36 bytes in all.
  std::vector<uint8_t> b = {'C', 'P', 'U', '1', 3, 0, 0, 0, 1, 2, 3, 0,
                            'O', 'P', 'N', '1', 8, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2,
                            0, 0, 0, 0, 0, 0, 0, 0};
  return b;
}

// The 44-byte header, then the block. Only body_length (36) and clock are set; every other field
// keeps its default, and the encoder supplies the magic and versions that a read accepts.
std::vector<uint8_t> SampleFile(const std::vector<uint8_t>& block = SampleBlock()) {
  SnapshotHeader h;
  h.body_length = uint32_t(block.size());
  h.clock = 80;
  std::vector<uint8_t> f(kSnapshotHeaderSize);
  EncodeSnapshotHeader(h, f.data());
  f.insert(f.end(), block.begin(), block.end());
  return f;
}

TEST(SnapshotHeader, BytesAreLaidOutLittleEndianAtTheirOffsets) {
  ConfigRecord c;
  c.BASIC = 0x31;
  c.Clock = 80;
  c.ERAMSize = 4;
  c.SubCpuSpeed = 2;
  c.CpuClockMode = 2;
  // The encoder drops bit 31, so bytes 36-39 below hold 0x40400003.
  c.Flags = 0xC0400003u;  // bit 31 set in the record: never written
  c.Flag2 = 0x1001;
  uint8_t b[kSnapshotHeaderSize];
  EncodeSnapshotHeader(MakeSnapshotHeader(c, 3, kSnapshotNoDisk, 0x12345678), b);
  // Magic at bytes 0-15, version and sub-version at 16-17, the two disks at 18-19, body length at
  // 20-23, then the 16-bit fields from 24 and the two flag words at 36 and 40.
  const uint8_t want[kSnapshotHeaderSize] = {
      'K', 'y', 'x', 'L', 'E', ' ', 'S', 'n', 'a', 'p', 's', 'h', 'o', 't', ' ', ' ',
      1, 1, 3, 0xFF, 0x78, 0x56, 0x34, 0x12,
      0x31, 0, 0, 0, 80, 0, 4, 0, 2, 0, 2, 0,
      0x03, 0x00, 0x40, 0x40, 0x01, 0x10, 0, 0};
  EXPECT_EQ(0, std::memcmp(b, want, sizeof want));
}

// The same 16-bit slot reads back as -5 for clock but as 65535 for eram_size. Decoding is given
// only the 44 header bytes, so it does not ask for the body it announces.
TEST(SnapshotHeader, SixteenBitFieldsComeBackSignedOrUnsigned) {
  SnapshotHeader h;
  h.clock = -5;
  h.eram_size = 0xFFFF;
  h.body_length = 8;
  uint8_t b[kSnapshotHeaderSize];
  EncodeSnapshotHeader(h, b);
  SnapshotHeader back;
  ASSERT_EQ(DecodeSnapshotHeader(b, sizeof b, &back), SnapshotError::kNone);
  EXPECT_EQ(back.clock, -5);
  EXPECT_EQ(back.eram_size, 65535);
  EXPECT_EQ(back, h);
}

// The header has every flag bit set, so whatever the record gains shows which bits a load takes.
// Fields the header lacks, such as SoundBuffer, keep their values.
TEST(SnapshotHeader, LoadTakesOnlyTheSavedFieldsAndFlagBits) {
  SnapshotHeader h;
  h.flags = 0xFFFFFFFF;
  h.flag2 = 0xFFFFFFFF;
  h.basic = 0x21;
  h.clock = 80;
  h.eram_size = 2;
  h.sub_cpu_speed = 1;
  h.cpu_clock_mode = 2;
  ConfigRecord c;
  c.Flags = 0x40000002;  // bits 1 and 30 are not the snapshot's
  c.Flag2 = 0x1002;
  c.Clock = 40;
  c.SoundBuffer = 200;
  ApplySnapshotHeader(h, &c);
  // The record's own bits 1 and 30 survive, and it gains exactly the bits in kSnapshotFlagsMask.
  EXPECT_EQ(c.Flags, 0x40000002u | kSnapshotFlagsMask);
  // Of the all-ones flag2, only bit 0 is added to the 0x1002 already there.
  EXPECT_EQ(c.Flag2, 0x1003u);
  EXPECT_EQ(c.Clock, 80);
  EXPECT_EQ(c.BASIC, 0x21);
  EXPECT_EQ(c.ERAMSize, 2);
  EXPECT_EQ(c.SubCpuSpeed, 1);
  EXPECT_EQ(c.CpuClockMode, 2);
  EXPECT_EQ(c.SoundBuffer, 200);
}

// Shortens a file (erase rather than resize: GCC 12 warns about the latter).
void Cut(std::vector<uint8_t>& f, size_t n) { f.erase(f.begin() + std::ptrdiff_t(n), f.end()); }

// One case: its name, an edit made to a good 80-byte file, and the error a read must give.
struct Refusal {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> damage;
  SnapshotError want;
};

TEST(SnapshotFile, RefusesDamagedForeignTruncatedAndHugeFiles) {
  ScratchDir dir("snapshot_refusals");
  // Offsets in the file: 20 is the body length; the block starts at 44, so 44+4 is CPU1's size,
  // 44+12 is OPN1's id and 44+28 is the end record's first byte. A length of 20 cuts into OPN1's
  // record, which is why that case gives kBadBlock rather than kShortBody.
  const Refusal cases[] = {
      {"good file", [](auto&) {}, SnapshotError::kNone},
      {"empty file", [](auto& f) { f.clear(); }, SnapshotError::kShortHeader},
      {"43 bytes", [](auto& f) { Cut(f, 43); }, SnapshotError::kShortHeader},
      {"magic without its two blanks", [](auto& f) { f[14] = 0; }, SnapshotError::kMagic},
      {"magic's last blank", [](auto& f) { f[15] = 'X'; }, SnapshotError::kMagic},
      {"another program's file", [](auto& f) { f[0] = 'S'; }, SnapshotError::kMagic},
      {"version 2", [](auto& f) { f[16] = 2; }, SnapshotError::kVersion},
      {"version 0", [](auto& f) { f[16] = 0; }, SnapshotError::kVersion},
      {"sub-version 2", [](auto& f) { f[17] = 2; }, SnapshotError::kSubVersion},
      {"sub-version 0", [](auto& f) { f[17] = 0; }, SnapshotError::kNone},
      {"body cut short", [](auto& f) { Cut(f, f.size() - 1); }, SnapshotError::kShortBody},
      {"header only", [](auto& f) { Cut(f, kSnapshotHeaderSize); }, SnapshotError::kShortBody},
      {"length past the file", [](auto& f) { WriteLE32(&f[20], ReadLE32(&f[20]) + 4); },
       SnapshotError::kShortBody},
      {"length of 4 GB", [](auto& f) { WriteLE32(&f[20], 0xFFFFFFFF); }, SnapshotError::kBodyTooLarge},
      {"length just above the cap", [](auto& f) { WriteLE32(&f[20], kMaxSnapshotBody + 1); },
       SnapshotError::kBodyTooLarge},
      {"length shorter than the records", [](auto& f) { WriteLE32(&f[20], 20); }, SnapshotError::kBadBlock},
      {"record larger than the body", [](auto& f) { WriteLE32(&f[44 + 4], 0x7FFFFFF0); },
       SnapshotError::kBadBlock},
      {"record size near 4 GB", [](auto& f) { WriteLE32(&f[44 + 4], 0xFFFFFFFE); }, SnapshotError::kBadBlock},
      {"no end record", [](auto& f) { f[44 + 28] = 'X'; }, SnapshotError::kBadBlock},
      {"unknown device's record", [](auto& f) { std::memcpy(&f[44 + 12], "ZZZZ", 4); }, SnapshotError::kNone},
      {"trailing bytes after the body", [](auto& f) { f.push_back(0xAA); }, SnapshotError::kNone},
  };
  // Every case damages a fresh copy and overwrites the same file.
  for (const Refusal& c : cases) {
    std::vector<uint8_t> bytes = SampleFile();
    c.damage(bytes);
    const std::string path = dir / "case.SV0";
    WriteAll(path, bytes);
    SnapshotFile got;
    // A marker that a refused read must leave untouched.
    got.header.basic = 0x5A;
    EXPECT_EQ(ReadSnapshotFile(path.c_str(), &got), c.want) << c.what;
    if (c.want == SnapshotError::kNone) {
      // The body is the header's 36 bytes, not the rest of the file, so a trailing byte is
      // dropped.
      EXPECT_EQ(got.body.size(), got.header.body_length) << c.what;
    } else {
      EXPECT_EQ(got.header.basic, 0x5A) << c.what << ": a refused file fills nothing";
      EXPECT_TRUE(got.body.empty()) << c.what;
    }
  }
  SnapshotFile got;
  // A missing file and a null path both give kOpen.
  EXPECT_EQ(ReadSnapshotFile((dir / "missing.SV0").c_str(), &got), SnapshotError::kOpen);
  EXPECT_EQ(ReadSnapshotFile(nullptr, &got), SnapshotError::kOpen);
}

TEST(SnapshotFile, WrittenWholeAndReadBack) {
  ScratchDir dir("snapshot_write");
  const std::string path = dir / "title.SV0";
  SnapshotHeader h;
  h.disk[0] = 2;
  h.clock = 80;
  h.flags = 0x40400003;
  const std::vector<uint8_t> block = SampleBlock();
  ASSERT_EQ(WriteSnapshotFile(path.c_str(), h, block.data(), block.size()), SnapshotError::kNone);
  std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), kSnapshotHeaderSize + block.size());
  // The magic, then version 1 and sub-version 1.
  EXPECT_EQ(0, std::memcmp(bytes.data(), "KyxLE Snapshot  \x01\x01", 18));
  SnapshotFile got;
  ASSERT_EQ(ReadSnapshotFile(path.c_str(), &got), SnapshotError::kNone);
  h.body_length = uint32_t(block.size());
  EXPECT_EQ(got.header, h);
  EXPECT_EQ(got.body, block);
  // The write goes through a temporary file next to the target, and a successful write leaves none
  // behind.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SnapshotFile, FailedWriteLeavesNoFileAndKeepsTheOldOne) {
  ScratchDir dir("snapshot_write_fail");
  const std::vector<uint8_t> block = SampleBlock();
  const std::string missing = dir / "no_such_folder/title.SV0";
  // A target folder that does not exist fails as kWrite, and nothing is created.
  EXPECT_EQ(WriteSnapshotFile(missing.c_str(), SnapshotHeader{}, block.data(), block.size()),
            SnapshotError::kWrite);
  EXPECT_FALSE(std::filesystem::exists(missing));

  // The temporary name is taken by a folder: the old snapshot stays as it was.
  const std::string path = dir / "title.SV0";
  const std::vector<uint8_t> old = SampleFile();
  WriteAll(path, old);
  // With the temporary name taken by a folder, the write fails before the 80-byte old file is
  // touched, and that file stays byte for byte.
  std::filesystem::create_directory(path + ".tmp");
  EXPECT_EQ(WriteSnapshotFile(path.c_str(), SnapshotHeader{}, block.data(), 8), SnapshotError::kWrite);
  EXPECT_EQ(ReadAll(path), old);
}

TEST(SnapshotFile, WrittenIntoAJapaneseFolder) {
  // Under a Japanese locale the name reaches the host in code page 932.
  disktest::JapaneseFolder folder;
  if (!folder.Usable()) GTEST_SKIP() << "the host's code page cannot write a Japanese name";
  const std::string path = folder.Name("title.SV0");
  const std::vector<uint8_t> block = SampleBlock();
  // Writing an 8-byte body and then the full block checks that the second write replaces the first
  // under the same name.
  ASSERT_EQ(WriteSnapshotFile(path.c_str(), SnapshotHeader{}, block.data(), 8), SnapshotError::kNone);
  ASSERT_EQ(WriteSnapshotFile(path.c_str(), SnapshotHeader{}, block.data(), block.size()), SnapshotError::kNone);
  // Only the one name remains: no temporary file and no second, differently encoded name.
  EXPECT_EQ(folder.Files(), std::set<std::string>{"title.SV0"});
  SnapshotFile got;
  ASSERT_EQ(ReadSnapshotFile(path.c_str(), &got), SnapshotError::kNone);
  EXPECT_EQ(got.body, block);
}

}  // namespace
}  // namespace machine
