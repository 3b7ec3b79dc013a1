// rcpack: packs one file into a BINARY resource of the home-computer
// program, for its resource script.
//
//   rcpack --key <32 hex digits> --mask <hex> [--storage auto|plain|compressed] <in> <out>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/rcpack/resource_packer.h"

namespace {

int Usage() {
  std::cerr << "usage: rcpack --key <32 hex digits> --mask <hex> [--storage auto|plain|compressed] <in> <out>\n";
  return 2;
}

}  // namespace

// Arguments come in any order, and a repeated option keeps its last value; returns 2 for usage
// errors, 1 for read, pack or write failures and 0 on success.
int main(int argc, char** argv) {
  std::optional<rcpack::Key> key;
  std::optional<uint32_t> mask;
  rcpack::Storage storage = rcpack::Storage::kAuto;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option with nothing after it falls through to the dash test below and ends in usage.
    if ((a == "--key" || a == "--mask" || a == "--storage") && i + 1 < argc) {
      std::string v = argv[++i];
      if (a == "--key") {
        key = rcpack::ParseKey(v);
        // The comma operator prints the message, then yields 2 as the return value.
        if (!key) return std::cerr << "rcpack: the key must be 32 hexadecimal digits\n", 2;
      } else if (a == "--mask") {
        mask = rcpack::ParseMask(v);
        if (!mask) return std::cerr << "rcpack: the mask must be a 32-bit hexadecimal number\n", 2;
      } else if (v == "auto") {
        storage = rcpack::Storage::kAuto;
      } else if (v == "plain") {
        storage = rcpack::Storage::kPlain;
      } else if (v == "compressed") {
        storage = rcpack::Storage::kCompressed;
      } else {
        return Usage();
      }
    } else if (!a.empty() && a[0] == '-') {
      // Any other argument starting with a dash, a lone dash included, is rejected; the rest are
      // file names.
      return Usage();
    } else {
      files.push_back(a);
    }
  }
  // Exactly two names: the input first, the output second.
  if (!key || !mask || files.size() != 2) return Usage();

  std::ifstream in(files[0], std::ios::binary);
  if (!in) return std::cerr << "rcpack: cannot read " << files[0] << "\n", 1;
  std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::cerr << "rcpack: cannot read " << files[0] << "\n", 1;

  std::vector<uint8_t> packed;
  try {
    packed = rcpack::PackResource(content, *key, *mask, storage);
  } catch (const std::exception& e) {
    std::cerr << "rcpack: " << files[0] << ": " << e.what() << "\n";
    return 1;
  }

  // Whole file first, then into place: a failed build leaves no half resource.
  const std::string temp = files[1] + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    // If the file failed to open, the write does nothing and the failed stream is reported here.
    if (!out.flush()) return std::cerr << "rcpack: cannot write " << temp << "\n", 1;
  }
  std::error_code ec;
  // The error_code form reports a failed rename as a message instead of throwing.
  std::filesystem::rename(temp, files[1], ec);
  if (ec) return std::cerr << "rcpack: cannot write " << files[1] << ": " << ec.message() << "\n", 1;
  return 0;
}
