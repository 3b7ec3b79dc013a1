// pdsmake: builds a pds disk image from a description (see pds_image.h).
//
//   pdsmake <description> <out.pds>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/pdsmake/pds_image.h"

int main(int argc, char** argv) {
  // Exactly two arguments are accepted; usage errors exit with 2, and every other failure exits
  // with 1.
  if (argc != 3) {
    std::cerr << "usage: pdsmake <description> <out.pds>\n";
    return 2;
  }
  const std::string in_path = argv[1];
  const std::string out_path = argv[2];
  std::ifstream in(in_path, std::ios::binary);
  if (!in) return std::cerr << "pdsmake: cannot read " << in_path << "\n", 1;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::vector<pdsmake::Disk> disks;
  std::string error;
  // Relative paths in the description resolve against its folder; when the description path has no
  // folder this is empty, and those paths stay relative to the working directory.
  const std::string base = std::filesystem::path(in_path).parent_path().string();
  if (!pdsmake::BuildFromDescription(text, base, &disks, &error))
    return std::cerr << "pdsmake: " << in_path << ": " << error << "\n", 1;
  const std::vector<uint8_t> bytes = pdsmake::Serialize(disks, &error);
  // Serialize returns an empty vector only on error, since any disk yields at least its five
  // header bytes.
  if (bytes.empty()) return std::cerr << "pdsmake: " << in_path << ": " << error << "\n", 1;

  // Whole file first, then into place: a failed run leaves no half image.
  const std::string temp = out_path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // On a failed flush the temporary file is removed and any error from the removal is ignored,
    // so only the write error is reported.
    if (!out.flush()) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return std::cerr << "pdsmake: cannot write " << temp << "\n", 1;
    }
  }
  std::error_code ec;
  // The rename takes the place of any existing output file, so the old image stays whole until the
  // new one is complete.
  std::filesystem::rename(temp, out_path, ec);
  if (ec) return std::cerr << "pdsmake: cannot write " << out_path << ": " << ec.message() << "\n", 1;
  return 0;
}
