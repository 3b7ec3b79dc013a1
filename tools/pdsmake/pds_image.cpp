// pds images in memory, their bytes, and the pdsmake description reader.
#include "tools/pdsmake/pds_image.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pdsmake {

namespace {

// A track's sector count is stored in one byte, and Serialize refuses more than 127 sectors on a
// track.
constexpr int kMaxSectorsPerTrack = 127;
// This is 255 units of 128 bytes, the largest sector that the one-byte unit count in Serialize can
// describe.
constexpr size_t kMaxSectorBytes = 255 * 128;

// Records are cylinder and head pairs: 2D has 84, which is 42 cylinders, and the other types have
// 164, which is 82 cylinders.
int RecordsOf(int type) { return type == 0 ? 84 : 164; }

struct Standard {
  int cylinders, heads, sectors, n;
};
// The default case covers type 2 (2HD) and any other value.
Standard StandardOf(int type) {
  switch (type) {
    case 0: return {40, 2, 16, 1};
    case 1: return {80, 2, 16, 1};
    default: return {77, 2, 26, 1};
  }
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end of the file is expected, so only bad() counts as failure, and an empty file
  // reads as success with no bytes.
  return !in.bad();
}

// Decimal, or hexadecimal after "0x"; a leading zero is no octal prefix.
bool ParseInt(const std::string& s, int* v) {
  // "0x" alone is not taken as hex; it parses as decimal 0 with "x" left over and is refused. For
  // example, "0x1F" gives 31 and "010" gives 10.
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const char* first = s.data() + (hex ? 2 : 0);
  const char* last = s.data() + s.size();
  int x = 0;
  const auto [end, ec] = std::from_chars(first, last, x, hex ? 16 : 10);
  // This refuses an empty string, trailing characters, a minus sign, and anything above 255, which
  // bounds every number in a description.
  if (ec != std::errc() || end != last || first == last || x < 0 || x > 255) return false;
  *v = x;
  return true;
}

}  // namespace

// Every record starts as an empty track until it is formatted.
Disk::Disk(int type) : type_(type), tracks_(size_t(RecordsOf(type))) {}

// Every formatted sector of a 2HD disk carries the high-density bit in its flags.
uint8_t Disk::Density() const { return type_ == 2 ? kHighDensity : 0; }

std::vector<Sector>* Disk::Track(int cylinder, int head) {
  // Record index is 2c + h, so cylinder 3 head 1 is record 7.
  const int t = cylinder * 2 + head;
  if (cylinder < 0 || head < 0 || head > 1 || t >= Records()) return nullptr;
  return &tracks_[size_t(t)];
}

bool Disk::FormatTrack(int cylinder, int head, int count, int n, bool mfm, uint8_t fill) {
  std::vector<Sector>* track = Track(cylinder, head);
  // The sector size is 128 << n, so n = 1 gives 256 bytes.
  if (!track || count < 0 || count > kMaxSectorsPerTrack || n < 0 || n > 7 ||
      (size_t(128) << n) > kMaxSectorBytes)
    return false;
  // Formatting replaces whatever sectors, data and flags the track held before.
  track->clear();
  for (int r = 1; r <= count; ++r) {
    Sector s;
    s.c = uint8_t(cylinder);
    s.h = uint8_t(head);
    s.r = uint8_t(r);
    s.n = uint8_t(n);
    s.flags = uint8_t(Density() | (mfm ? kMfm : 0));
    s.data.assign(size_t(128) << n, fill);
    track->push_back(std::move(s));
  }
  return true;
}

bool Disk::Format(int cylinders, int heads, int count, int n, bool mfm, uint8_t fill) {
  // All tracks are cleared first, so records beyond the given cylinders or heads are left empty; a
  // 2D disk takes at most 42 cylinders.
  if (heads < 1 || heads > 2 || cylinders < 1 || cylinders * 2 > Records()) return false;
  for (auto& t : tracks_) t.clear();
  for (int c = 0; c < cylinders; ++c)
    for (int h = 0; h < heads; ++h)
      if (!FormatTrack(c, h, count, n, mfm, fill)) return false;
  return true;
}

void Disk::FormatStandard() {
  const Standard s = StandardOf(type_);
  // The result is not checked because each standard layout fits its type: 40×2 ≤ 84, 80×2 ≤ 164,
  // and 77×2 ≤ 164.
  Format(s.cylinders, s.heads, s.sectors, s.n, true, 0xFF);
}

Sector* Disk::Find(int cylinder, int head, int r) {
  std::vector<Sector>* track = Track(cylinder, head);
  if (!track) return nullptr;
  // The first sector on the track with that number is returned.
  for (Sector& s : *track)
    if (s.r == r) return &s;
  return nullptr;
}

bool Disk::Place(int cylinder, int head, int r, const std::vector<uint8_t>& bytes) {
  std::vector<Sector>* track = Track(cylinder, head);
  if (!track) return false;
  // t walks forward through the records, so after a track's last sector the bytes continue on the
  // other head, then on the next cylinder, skipping empty records.
  size_t t = size_t(cylinder * 2 + head);
  size_t i = 0;
  while (i < track->size() && (*track)[i].r != r) ++i;
  // The start sector must exist on its track.
  if (i == track->size()) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    if (i >= tracks_[t].size()) {
      // On to the next track that holds sectors.
      i = 0;
      do {
        ++t;
      } while (t < tracks_.size() && tracks_[t].empty());
      // Running past the last record returns false after earlier sectors have already been
      // overwritten.
      if (t >= tracks_.size()) return false;
    }
    std::vector<uint8_t>& data = tracks_[t][i].data;
    // For example, 300 bytes starting at a 256-byte sector fill it, then put 44 bytes and 212
    // zeros into the next sector.
    const size_t n = std::min(data.size(), bytes.size() - done);
    std::copy_n(bytes.begin() + std::ptrdiff_t(done), n, data.begin());
    std::fill(data.begin() + std::ptrdiff_t(n), data.end(), uint8_t(0));
    done += n;
    ++i;
  }
  // An empty file passes once the start sector is found and changes nothing.
  return true;
}

std::vector<uint8_t> Serialize(const std::vector<Disk>& disks, std::string* error) {
  std::vector<uint8_t> out;
  if (disks.empty() || disks.size() > 64) {
    if (error) *error = "a pds file holds 1 to 64 disks";
    return {};
  }
  for (const Disk& d : disks) {
    // Each disk is written as "pds\n" and its type byte, then for every record a sector count,
    // then each sector's six header bytes and data padded to 128-byte units.
    out.insert(out.end(), {'p', 'd', 's', '\n', uint8_t(d.Type())});
    for (const auto& track : d.Tracks()) {
      if (track.size() > size_t(kMaxSectorsPerTrack)) {
        if (error) *error = "a track holds at most 127 sectors";
        return {};
      }
      out.push_back(uint8_t(track.size()));
      for (const Sector& s : track) {
        const size_t units = (s.data.size() + 127) / 128;
        if (units > 255) {
          if (error) *error = "a sector holds at most 32640 bytes";
          return {};
        }
        // The header is c, h, r, n, flags and unit count, and bit 0x10 of the flags is never
        // written.
        out.insert(out.end(), {s.c, s.h, s.r, s.n, uint8_t(s.flags & ~0x10), uint8_t(units)});
        out.insert(out.end(), s.data.begin(), s.data.end());
        // For example, 200 bytes of data take 2 units and get 56 bytes of zeros appended.
        out.resize(out.size() + units * 128 - s.data.size(), 0);
      }
    }
  }
  return out;
}

bool BuildFromDescription(const std::string& text, const std::string& base_dir, std::vector<Disk>* disks,
                          std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  auto path_of = [&](const std::string& p) {
    // Paths starting with '/' are kept as given.
    if (p.empty() || p[0] == '/' || base_dir.empty()) return p;
    return base_dir + "/" + p;
  };
  while (std::getline(lines, line)) {
    ++number;
    // Everything from '#' onward is dropped, even inside a path.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const std::string& op = w[0];
    if (op == "disk") {
      if (w.size() != 2) return fail("disk 2D|2DD|2HD");
      // Type names match exactly and are case-sensitive.
      int type = w[1] == "2D" ? 0 : w[1] == "2DD" ? 1 : w[1] == "2HD" ? 2 : -1;
      if (type < 0) return fail("unknown disk type " + w[1]);
      if (disks->size() >= 64) return fail("a pds file holds at most 64 disks");
      disks->emplace_back(type);
      // Each new disk starts in its standard layout, and all later statements apply to the most
      // recent disk.
      disks->back().FormatStandard();
      continue;
    }
    if (disks->empty()) return fail("'disk' comes first");
    Disk& disk = disks->back();
    if (op == "format" || op == "track") {
      // format CYLS HEADS SECTORS N [fm] [fill XX]; track C H SECTORS N [fm] [fill XX]
      int a, b, count, n;
      if (w.size() < 5 || !ParseInt(w[1], &a) || !ParseInt(w[2], &b) || !ParseInt(w[3], &count) ||
          !ParseInt(w[4], &n))
        return fail(op + " needs four numbers");
      bool mfm = true;
      // The fill value is always read as hex, so "fill 10" means 0x10, and "fill 0x10" becomes
      // "0x0x10" and is refused as an unknown option.
      int fill = 0xFF;
      for (size_t i = 5; i < w.size(); ++i) {
        if (w[i] == "fm") {
          mfm = false;
        } else if (w[i] == "fill" && i + 1 < w.size() && ParseInt("0x" + w[i + 1], &fill)) {
          ++i;
        } else {
          return fail("unknown option " + w[i]);
        }
      }
      // For format, a and b are the cylinder and head counts; for track, they are one cylinder and
      // one head.
      const bool ok = op == "format" ? disk.Format(a, b, count, n, mfm, uint8_t(fill))
                                     : disk.FormatTrack(a, b, count, n, mfm, uint8_t(fill));
      if (!ok) return fail(op + " does not fit the disk");
    } else if (op == "file" || op == "raw") {
      int c = 0, h = 0, r = 1;
      if (op == "file" && (w.size() != 5 || !ParseInt(w[2], &c) || !ParseInt(w[3], &h) || !ParseInt(w[4], &r)))
        return fail("file PATH C H R");
      if (op == "raw") {
        if (w.size() != 2) return fail("raw PATH");
        // The first sector of the first track that has one.
        bool found = false;
        // Records are scanned in order, and record t maps to cylinder t / 2, head t % 2.
        for (int t = 0; t < disk.Records() && !found; ++t) {
          if (disk.Tracks()[size_t(t)].empty()) continue;
          c = t / 2;
          h = t % 2;
          r = disk.Tracks()[size_t(t)][0].r;
          found = true;
        }
        if (!found) return fail("the disk has no sectors");
      }
      std::vector<uint8_t> bytes;
      if (!ReadFile(path_of(w[1]), &bytes)) return fail("cannot read " + w[1]);
      if (!disk.Place(c, h, r, bytes)) return fail(w[1] + " does not fit from that sector on");
    } else if (op == "sector") {
      int c, h, r;
      if (w.size() < 5 || !ParseInt(w[1], &c) || !ParseInt(w[2], &h) || !ParseInt(w[3], &r))
        return fail("sector C H R FLAG...");
      Sector* s = disk.Find(c, h, r);
      if (!s) return fail("no such sector");
      // Flags only accumulate; none is ever cleared here.
      for (size_t i = 4; i < w.size(); ++i) {
        if (w[i] == "deleted")
          s->flags |= kDeleted;
        else if (w[i] == "crc")
          s->flags |= kCrcError;
        else if (w[i] == "nomark")
          s->flags |= kNoDataMark;
        else
          return fail("unknown flag " + w[i]);
      }
    } else {
      return fail("unknown statement " + op);
    }
  }
  // A description without any disk statement fails, even when it is otherwise empty.
  if (disks->empty()) {
    if (error) *error = "no disk described";
    return false;
  }
  return true;
}

}  // namespace pdsmake
