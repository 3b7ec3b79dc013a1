// Helpers of the host tests: a scratch folder removed at the end, whole
// files in and out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace hosttest {

// Each object owns a new folder under the system temp directory with a random number after the
// name, so tests don't share files, and it deletes that folder and all its contents on
// destruction.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    path_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal in `ec` rather than throwing from the
    // destructor.
    std::filesystem::remove_all(path_, ec);
  }
  // Only joins the path. For example, dir / "a.SV0" names a file inside the folder but creates
  // nothing.
  std::string operator/(const std::string& file) const { return (path_ / file).string(); }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads bytes until the end of the stream. A file that cannot be opened gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  // trunc makes a shorter write replace an older, longer file rather than leave its tail behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace hosttest
