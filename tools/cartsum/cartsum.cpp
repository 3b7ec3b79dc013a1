// Writes the header checksum pair of a cartridge image: the 16-bit sum of all
// bytes (taken with the pair set to complement 0xFFFF, checksum 0) at header
// offset + 0x1E and its complement at + 0x1C.
//   cartsum <in> <out> <header offset, e.g. 0x7FC0>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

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
  char* end = nullptr;
  const unsigned long header = std::strtoul(argv[3], &end, 0);
  if (!end || *end || header + 0x40 > image.size()) {
    std::fprintf(stderr, "cartsum: header offset %s is outside the %zu-byte image\n", argv[3], image.size());
    return 1;
  }
  image[header + 0x1C] = 0xFF;
  image[header + 0x1D] = 0xFF;
  image[header + 0x1E] = 0x00;
  image[header + 0x1F] = 0x00;
  unsigned sum = 0;
  for (unsigned char b : image) sum += b;
  sum &= 0xFFFF;
  const unsigned complement = ~sum & 0xFFFF;
  image[header + 0x1C] = static_cast<unsigned char>(complement);
  image[header + 0x1D] = static_cast<unsigned char>(complement >> 8);
  image[header + 0x1E] = static_cast<unsigned char>(sum);
  image[header + 0x1F] = static_cast<unsigned char>(sum >> 8);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out) {
    std::fprintf(stderr, "cartsum: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
