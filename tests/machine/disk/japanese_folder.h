// A scratch folder with a Japanese name, for the files the programs write
// there (difference files, snapshots, recordings). The programs hand names
// to the host as narrow strings: UTF-8 natively, the ANSI code page on
// Windows (932 under a Japanese locale). The folder is known both ways: as
// a path for the test's own look at it, and as the narrow name the code
// under test is given.
#pragma once

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace disktest {

class JapaneseFolder {
 public:
  JapaneseFolder() {
    const std::string number = std::to_string(std::random_device{}());
    std::u8string name = u8"\u30BB\u30FC\u30D6\u30C7\u30FC\u30BF_";  // "save data"
    name.append(number.begin(), number.end());
    path_ = std::filesystem::temp_directory_path() / name;
    std::error_code ec;
    std::filesystem::create_directories(path_, ec);
    if (ec) return;
#ifdef _WIN32
    // A code page that cannot write the name leaves the folder unusable.
    char narrow[MAX_PATH];
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path_.c_str(), -1, narrow, sizeof narrow,
                                      nullptr, &lossy);
    if (n > 0 && !lossy) narrow_ = narrow;
#else
    narrow_ = path_.native();
#endif
  }
  ~JapaneseFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  JapaneseFolder(const JapaneseFolder&) = delete;
  JapaneseFolder& operator=(const JapaneseFolder&) = delete;

  bool Usable() const { return !narrow_.empty(); }
  // The narrow name of a file in the folder, as the programs pass it on.
  std::string Name(const std::string& file) const {
#ifdef _WIN32
    return narrow_ + "\\" + file;
#else
    return narrow_ + "/" + file;
#endif
  }
  std::filesystem::path Path(const std::string& file) const { return path_ / file; }
  // The names of the files in the folder.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path_, ec)) names.insert(e.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path path_;
  std::string narrow_;
};

}  // namespace disktest
