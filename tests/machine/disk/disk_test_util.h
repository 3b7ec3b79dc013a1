// Shared by the disk tests: a scratch folder per test, pds images built in
// memory with the pdsmake library, and whole-file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "machine/disk/image_file.h"
#include "machine/stream/resource_key.h"
#include "machine/stream/resource_stream.h"
#include "tools/pdsmake/pds_image.h"
#include "tools/rcpack/resource_packer.h"

namespace disktest {

namespace fs = std::filesystem;

inline std::vector<uint8_t> Bytes(const std::vector<pdsmake::Disk>& disks) {
  std::string error;
  std::vector<uint8_t> out = pdsmake::Serialize(disks, &error);
  EXPECT_FALSE(out.empty()) << error;
  return out;
}

// A standard disk whose sector (c, h, r) starts with the bytes c, h, r and
// a seed, so every sector is told apart.
inline pdsmake::Disk MarkedDisk(int type, uint8_t seed = 0) {
  pdsmake::Disk d(type);
  d.FormatStandard();
  for (auto& track : d.Tracks())
    for (auto& s : track) {
      for (size_t i = 0; i < s.data.size(); ++i) s.data[i] = uint8_t(i * 7 + seed);
      s.data[0] = s.c;
      s.data[1] = s.h;
      s.data[2] = s.r;
      s.data[3] = seed;
    }
  return d;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the host holds of a file an image handle keeps open. Windows lets
// nobody read a file open for writing, so there only the size is compared.
inline void ExpectHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  EXPECT_EQ(fs::file_size(path), bytes.size());
#ifndef _WIN32
  EXPECT_EQ(ReadAll(path), bytes);
#endif
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The program's resources as the build packs them, from a table.
class Resources : public machine::ResourceSource {
 public:
  void Add(const std::string& name, const std::vector<uint8_t>& content) {
    rcpack::Key key;
    std::copy(std::begin(machine::kResourceKey), std::end(machine::kResourceKey), key.begin());
    table_.emplace_back(name, rcpack::PackResource(content, key, machine::kResourceMask));
  }
  std::optional<std::span<const uint8_t>> Find(std::string_view name) const override {
    for (const auto& [n, bytes] : table_)
      if (n == name) return std::span<const uint8_t>(bytes);
    return std::nullopt;
  }

 private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> table_;
};

// A scratch folder; every image file must be closed again when a test ends.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("disk_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    EXPECT_EQ(machine::ImageFileSet::OpenFileCount(), 0) << "an image file was left open";
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteAll(Path(name), bytes);
    return Path(name);
  }

  fs::path dir_;
};

}  // namespace disktest
