// Host files through FileStream (POSIX natively, Win32 under Wine): open
// flags, positions, truncation, share rules and error codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "machine/stream/file_stream.h"
#ifdef _WIN32
#include "machine/stream/platform/win32_file_stream.h"
using HostStream = machine::Win32FileStream;
#else
#include "machine/stream/platform/posix_file_stream.h"
using HostStream = machine::PosixFileStream;
#endif

namespace {

using machine::FileStream;
namespace fs = std::filesystem;

// Each test gets its own directory under the system temp path, named with a random number so
// concurrent runs are unlikely to share it; TearDown deletes it with everything inside.
class HostFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("stream_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(HostFile, WritesReadsSeeksAndTruncates) {
  const std::string path = Path("a.bin");
  FileStream f;
  ASSERT_TRUE(f.Open(path.c_str(), machine::kOpenCreate));
  // A stream opened for writing reports only the open bit, with no read-only bit.
  EXPECT_EQ(f.GetFlags(), machine::kStreamOpen);
  EXPECT_EQ(f.Write("hello world", 11), 11);
  EXPECT_EQ(f.Tell(), 11);
  char buf[16] = {};
  ASSERT_TRUE(f.Seek(0, machine::kSeekBegin));
  EXPECT_EQ(f.Read(buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  ASSERT_TRUE(f.Seek(-5, machine::kSeekEnd));
  EXPECT_EQ(f.Read(buf, 16), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  // Seek origin 7 is none of begin, current or end, so Seek refuses it.
  EXPECT_FALSE(f.Seek(0, 7));
  ASSERT_TRUE(f.Seek(5, machine::kSeekBegin));
  // Cutting at position 5 keeps "hello", which the size check after Close confirms.
  EXPECT_TRUE(f.SetEndOfFile());
  f.Close();
  EXPECT_EQ(fs::file_size(path), 5u);

  ASSERT_TRUE(f.Open(path.c_str(), machine::kOpenReadOnly));
  EXPECT_EQ(f.GetFlags(), machine::kStreamOpen | machine::kStreamReadOnly);
  EXPECT_EQ(f.Read(buf, 16), 5);
  // A read-only stream answers a write with -1.
  EXPECT_EQ(f.Write("x", 1), -1);

  // Creating again truncates; creating new fails on an existing file.
  ASSERT_TRUE(f.Open(path.c_str(), machine::kOpenCreate));
  // Closing before the size check lets the filesystem report the truncated length.
  f.Close();
  EXPECT_EQ(fs::file_size(path), 0u);
  // The file from the previous open still exists, so the create-new mode refuses it.
  EXPECT_FALSE(f.Open(path.c_str(), machine::kOpenCreateNew));
  EXPECT_TRUE(f.Open(Path("new.bin").c_str(), machine::kOpenCreateNew));
}

TEST_F(HostFile, FailedOpensAndErrorCodes) {
  const std::string missing = Path("missing.bin");
  FileStream f;
  EXPECT_FALSE(f.Open(missing.c_str(), 0));
  EXPECT_EQ(f.GetError(), 0);  // the failed stream is not kept
  EXPECT_EQ(f.GetFlags(), 0);

  // Unlike FileStream, the host stream keeps the failed open's error code.
  HostStream s;
  EXPECT_FALSE(s.Open(missing.c_str(), machine::kOpenReadOnly));
  EXPECT_EQ(s.GetError(), machine::kFileErrorNotFound);
}

// A read-only open shares reading only; any other open shares nothing.
TEST_F(HostFile, ShareRules) {
  const std::string path = Path("shared.bin");
  HostStream writer;
  ASSERT_TRUE(writer.Open(path.c_str(), machine::kOpenCreate));
  HostStream reader;
  // The writer shares nothing, so even a read-only open is refused with the sharing error.
  EXPECT_FALSE(reader.Open(path.c_str(), machine::kOpenReadOnly));
  EXPECT_EQ(reader.GetError(), machine::kFileErrorSharing);
  writer.Close();

  ASSERT_TRUE(reader.Open(path.c_str(), machine::kOpenReadOnly));
  HostStream second;
  EXPECT_TRUE(second.Open(path.c_str(), machine::kOpenReadOnly));
  HostStream late_writer;
  // Mode 0 is not read-only, so it is refused while readers hold the file.
  EXPECT_FALSE(late_writer.Open(path.c_str(), 0));
  EXPECT_EQ(late_writer.GetError(), machine::kFileErrorSharing);
}

// A stream never opened fails every call or returns zero, and a null path does not open.
TEST(FileStream, ClosedStreamAnswers) {
  FileStream f;
  char buf[4];
  EXPECT_EQ(f.Read(buf, 4), -1);
  EXPECT_EQ(f.Write(buf, 4), -1);
  EXPECT_FALSE(f.Seek(0, 0));
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_FALSE(f.SetEndOfFile());
  EXPECT_EQ(f.GetFlags(), 0);
  EXPECT_EQ(f.GetError(), 0);
  EXPECT_FALSE(f.Open(nullptr, 0));
}

}  // namespace
