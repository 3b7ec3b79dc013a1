// Locating and reading the independent test material in ../shared/testdata.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Full path of a file or folder under the test-data folder.
std::string TestDataPath(const std::string& relative);

// True when the test-data folder (or the given entry below it) is there.
bool HaveTestData(const std::string& relative = "");

// Whole file, gunzipped when it ends in ".gz"; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path);

// Names of the entries of a folder (not sorted); empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);

}  // namespace testsupport

// Skips the running test when the test material is absent.
#define REQUIRE_TESTDATA(rel)                                                  \
  do {                                                                         \
    if (!::testsupport::HaveTestData(rel))                                     \
      GTEST_SKIP() << "test data not found: " << ::testsupport::TestDataPath(rel); \
  } while (0)
