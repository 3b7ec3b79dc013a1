// Building pds disk images: disks of sectors in memory, written out in the
// container's layout, and the description language of the pdsmake tool.
//
// Description, one statement a line ('#' starts a comment):
//   disk 2D|2DD|2HD          a new disk in the standard layout of its type
//                            (2D: 40 cylinders, 2DD: 80, 2HD: 77; two heads;
//                            16 sectors of 256 bytes, 2HD 26; MFM)
//   format CYLS HEADS SECTORS N [fm] [fill XX]   lays the whole disk out anew
//   track C H SECTORS N [fm] [fill XX]           lays one track out anew
//   file PATH C H R          puts a file's bytes on the sectors from C H R on
//                            (through the track, then the next head, then the
//                            next cylinder; the last sector is padded with 0)
//   raw PATH                 fills the sectors from the first on with a dump
//   sector C H R FLAG...     marks a sector: deleted, crc, nomark
// Numbers are decimal, or hexadecimal after 0x (XX: hexadecimal digits).
// Paths are relative to the description's folder. Sectors are numbered
// from 1 on every track; C and H are the cylinder and head of the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdsmake {

// Sector flag byte of the container.
inline constexpr uint8_t kDeleted = 0x01;
inline constexpr uint8_t kCrcError = 0x02;
inline constexpr uint8_t kNoDataMark = 0x08;
inline constexpr uint8_t kMfm = 0x40;
inline constexpr uint8_t kHighDensity = 0x80;

struct Sector {
  uint8_t c = 0, h = 0, r = 0, n = 0;
  uint8_t flags = 0;
  std::vector<uint8_t> data;
};

class Disk {
 public:
  // type: 0 2D, 1 2DD, 2 2HD
  explicit Disk(int type);

  int Type() const { return type_; }
  int Records() const { return int(tracks_.size()); }
  // The track of cylinder c, head h (record 2c + h); null past the type's end.
  std::vector<Sector>* Track(int cylinder, int head);
  const std::vector<std::vector<Sector>>& Tracks() const { return tracks_; }
  std::vector<std::vector<Sector>>& Tracks() { return tracks_; }

  // Lays a track out with sectors 1..count of size code n, filled with fill.
  bool FormatTrack(int cylinder, int head, int count, int n, bool mfm, uint8_t fill);
  bool Format(int cylinders, int heads, int count, int n, bool mfm, uint8_t fill);
  void FormatStandard();
  Sector* Find(int cylinder, int head, int r);
  // Bytes from sector (c, h, r) on, in track order; false when they do not fit.
  bool Place(int cylinder, int head, int r, const std::vector<uint8_t>& bytes);

 private:
  uint8_t Density() const;
  int type_;
  std::vector<std::vector<Sector>> tracks_;
};

// The container's bytes of disks back to back; empty with an error message
// when a sector or track cannot be stored.
std::vector<uint8_t> Serialize(const std::vector<Disk>& disks, std::string* error);

// Reads a description; base_dir is where its paths start.
bool BuildFromDescription(const std::string& text, const std::string& base_dir, std::vector<Disk>* disks,
                          std::string* error);

}  // namespace pdsmake
