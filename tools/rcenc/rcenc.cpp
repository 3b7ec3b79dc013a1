// rcenc: the console titles' range coder on the command line.
//   rcenc pack   --bot N --layout first|last IMAGE BLOB   image -> embeddable blob
//   rcenc decode --bot N STREAM OUTPUT                    e.g. save.dat -> battery RAM
// pack checks that its output decodes back to the image before writing it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/types.h"
#include "console/shell/portable/range_coder.h"
#include "console/shell/portable/storage.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: rcenc pack --bot N --layout first|last IMAGE BLOB\n"
               "       rcenc decode --bot N STREAM OUTPUT\n");
  // Usage errors exit with 2, and read, decode and write failures exit with 1.
  return 2;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // The fclose result counts too, because buffered bytes can still fail to reach the file there.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string mode = argv[1];
  uint32_t bot = 0;
  std::string layout;
  std::vector<std::string> files;
  // Options may appear anywhere, and every other argument is collected as a file in order; a
  // trailing "--bot" or "--layout" with no value becomes a file name.
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--bot") && i + 1 < argc) {
      // Base 0 reads decimal, 0x hex or leading-zero octal; text that does not parse gives 0,
      // which the check below refuses.
      bot = uint32_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (!std::strcmp(argv[i], "--layout") && i + 1 < argc) {
      layout = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  if (bot != shell::kBotKestrel && bot != shell::kBotMerlin) {
    std::fprintf(stderr, "rcenc: --bot must be %u or %u\n", shell::kBotKestrel, shell::kBotMerlin);
    return 2;
  }
  if (files.size() != 2) return Usage();

  std::vector<uint8_t> input;
  // Both modes cap their input at kMaxImageBytes.
  if (!shell::ReadWholeFile(files[0], shell::kMaxImageBytes, input)) {
    std::fprintf(stderr, "rcenc: cannot read %s (missing, or over %zu bytes)\n", files[0].c_str(),
                 shell::kMaxImageBytes);
    return 1;
  }

  if (mode == "decode") {
    std::vector<uint8_t> output;
    if (!shell::RangeDecode(input, bot, shell::kMaxImageBytes, output)) {
      std::fprintf(stderr, "rcenc: %s is not a complete stream for this constant\n", files[0].c_str());
      return 1;
    }
    if (!Write(files[1], output)) {
      std::fprintf(stderr, "rcenc: cannot write %s\n", files[1].c_str());
      return 1;
    }
    return 0;
  }

  // The layout is checked only for pack, and decode ignores it.
  if (mode != "pack" || (layout != "first" && layout != "last")) return Usage();
  if (input.empty()) {
    std::fprintf(stderr, "rcenc: %s is empty\n", files[0].c_str());
    return 1;
  }
  std::vector<uint8_t> stream = shell::RangeEncode(input, bot);
  std::vector<uint8_t> check;
  // A stream that does not decode back to the exact input is never written.
  if (!shell::RangeDecode(stream, bot, shell::kMaxImageBytes, check) || check != input) {
    std::fprintf(stderr, "rcenc: the stream does not decode back to %s\n", files[0].c_str());
    return 1;
  }
  std::vector<uint8_t> blob;
  uint8_t length[4];
  // The length is four little-endian bytes before or after the stream; for example, a 1000-byte
  // stream with layout first gives E8 03 00 00 followed by the stream, 1004 bytes in total.
  console::PutLe32(length, uint32_t(stream.size()));
  if (layout == "first") blob.insert(blob.end(), length, length + 4);
  blob.insert(blob.end(), stream.begin(), stream.end());
  if (layout == "last") blob.insert(blob.end(), length, length + 4);
  if (!Write(files[1], blob)) {
    std::fprintf(stderr, "rcenc: cannot write %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
