/*
 * Locates test material under the TESTDATA_DIR build setting and reads it. Names ending in ".gz"
 * go through zlib's gz reader and other files through stdio. Folder checks and listings use
 * std::filesystem with error codes, so a missing folder gives an empty or false result instead of
 * an exception.
 */
#include "support/test_data.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>

namespace testsupport {

std::string TestDataPath(const std::string& relative) {
  std::string base = TESTDATA_DIR;
  if (relative.empty()) return base;
  return base + "/" + relative;
}

bool HaveTestData(const std::string& relative) {
  std::error_code ec;
  // The error_code form turns an unreadable path into false rather than an exception.
  return std::filesystem::exists(TestDataPath(relative), ec);
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> out;
  if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    // gzread returns 0 at the end and a negative value on error, so only a clean end counts as
    // success.
    bool ok = n == 0;
    gzclose(f);
    if (!ok) return std::nullopt;
    return out;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // Listing stops at the first error and keeps the names read so far.
  for (auto it = std::filesystem::directory_iterator(path, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

}  // namespace testsupport
