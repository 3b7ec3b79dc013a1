// Resources packed by the build's packer, embedded as real BINARY resources
// by the resource compiler, found in the module and read back byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/stream/file_stream.h"
#include "machine/stream/resource_stream.h"
#include "machine/stream/title_config.h"
#include "stream_test_util.h"

namespace {

using machine::FileStream;

std::vector<uint8_t> ReadAll(FileStream& f) {
  std::vector<uint8_t> out;
  uint8_t buf[8192];
  int n;
  while ((n = f.Read(buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  return out;
}

TEST(ModuleResources, CompressedResourceReadsBack) {
  ASSERT_EQ(&machine::CurrentResourceSource(), &machine::ProgramResources());
  std::vector<uint8_t> original = streamtest::Fixture("mixed.bin.gz");
  ASSERT_FALSE(original.empty());
  FileStream f;
  ASSERT_TRUE(f.Open("*MIXED", machine::kOpenReadOnly));
  EXPECT_TRUE(ReadAll(f) == original);
}

TEST(ModuleResources, PlainResourceReadsBack) {
  // The fixture itself comes through the Win32 file stream.
  FileStream file;
  ASSERT_TRUE(file.Open(streamtest::FixturePath("glyphs.bin").c_str(), machine::kOpenReadOnly));
  std::vector<uint8_t> original = ReadAll(file);
  ASSERT_EQ(original.size(), 2048u);

  FileStream f("*GLYPHS", 0);
  EXPECT_TRUE(ReadAll(f) == original);
  // Stored as it is: the module holds exactly the enciphered content.
  auto stored = machine::ProgramResources().Find("GLYPHS");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), original.size());
}

TEST(ModuleResources, TitleConfigurationFromTheModule) {
  machine::ConfigRecord r;
  ASSERT_TRUE(machine::TitleConfig().Parse("CONF", &r));
  EXPECT_STREQ(r.Title, "Demo Adventure");
  EXPECT_STREQ(r.SaveID, "demo");
  EXPECT_EQ(r.Clock, 80);
  EXPECT_EQ(r.BASIC, 49);
  EXPECT_EQ(r.Flags, machine::kFlagSkipIdleSubCpu);
  EXPECT_EQ(r.Drive1[0].write_protect, 1);
  EXPECT_STREQ(r.Drive1[1].name, "Scenario A");
  EXPECT_EQ(r.Drive1[2].index, 0xFF);
  EXPECT_STREQ(r.Drive2[1].name, "Scenario B");
  EXPECT_EQ(r.ERAMSize, 4);
}

TEST(ModuleResources, MissingResourceFails) {
  FileStream f;
  EXPECT_FALSE(f.Open("*NOSUCH", 0));
  EXPECT_FALSE(machine::ProgramResources().Find("NOSUCH"));
}

}  // namespace
