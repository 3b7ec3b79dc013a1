// Writes the header checksum pair of a cartridge image: the 16-bit sum of all
// bytes (taken with the pair set to complement 0xFFFF, checksum 0) at header
// offset + 0x1E and its complement at + 0x1C.
//   cartsum <in> <out> <header offset, e.g. 0x7FC0>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr unsigned long long kHeaderSize = 0x40;
constexpr size_t kComplement = 0x1C;
constexpr size_t kChecksum = 0x1E;

// A header offset: decimal, octal or 0x-hex digits only. A sign or anything
// past the number is refused, so "-48" cannot wrap round to a huge offset.
bool ParseOffset(const char* text, unsigned long long& value) {
  if (!(*text >= '0' && *text <= '9')) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 0);
  return errno == 0 && end && *end == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: cartsum <in> <out> <header offset>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cartsum: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned long long header = 0;
  if (!ParseOffset(argv[3], header)) {
    std::fprintf(stderr, "cartsum: \"%s\" is not a header offset\n", argv[3]);
    return 1;
  }
  if (image.size() < kHeaderSize || header > image.size() - kHeaderSize) {
    std::fprintf(stderr, "cartsum: header offset %s is outside the %zu-byte image\n", argv[3], image.size());
    return 1;
  }
  const size_t at = size_t(header);
  image[at + kComplement] = 0xFF;
  image[at + kComplement + 1] = 0xFF;
  image[at + kChecksum] = 0x00;
  image[at + kChecksum + 1] = 0x00;
  unsigned sum = 0;
  for (unsigned char b : image) sum += b;
  sum &= 0xFFFF;
  const unsigned complement = ~sum & 0xFFFF;
  image[at + kComplement] = static_cast<unsigned char>(complement);
  image[at + kComplement + 1] = static_cast<unsigned char>(complement >> 8);
  image[at + kChecksum] = static_cast<unsigned char>(sum);
  image[at + kChecksum + 1] = static_cast<unsigned char>(sum >> 8);

  // Written beside the output first, so that a failed write leaves no half image.
  const std::string temp = std::string(argv[2]) + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      std::fprintf(stderr, "cartsum: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, argv[2], error);
  if (error) {
    std::remove(temp.c_str());
    std::fprintf(stderr, "cartsum: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
