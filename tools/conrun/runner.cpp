/*
 * Runs the console core without a window. PadScript turns a text script into per-frame pad
 * changes; At gives the four words for a frame, and SetPads spreads them into the 48 values that
 * ReadPads hands the core. HeadlessHost answers the core's lock and unlock calls from its own
 * frame buffer and a zeroed sound block, which UnlockAudio passes to the sink. EncodeState and
 * DecodeState convert state chunks to and from flat name-size-data records, and DecodeState
 * allocates what FreeDecoded releases. WritePng and WriteFile both write a ".part" file beside the
 * target and rename it over the target only after the write and close succeed.
 */
#include "runner.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace conrun {
namespace {

// DecodeState stops once its output vector holds 256 chunks, and a name may hold at most 255
// characters before its NUL.
constexpr int kMaxRecords = 256;
constexpr size_t kMaxName = 255;

std::string TempPathFor(const std::string& path) { return path + ".part"; }

// Moves a finished temporary file over `path`; on failure the temporary goes.
bool Replace(const std::string& temp, const std::string& path) {
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) std::remove(temp.c_str());
  return !error;
}

struct ButtonName {
  const char* name;
  console::PadWord bit;
};
constexpr ButtonName kButtons[] = {
    {"RIGHT", console::kPadRight}, {"LEFT", console::kPadLeft}, {"DOWN", console::kPadDown},
    {"UP", console::kPadUp},       {"A", console::kPadA},       {"B", console::kPadB},
    {"X", console::kPadX},         {"Y", console::kPadY},       {"L", console::kPadL},
    {"R", console::kPadR},         {"START", console::kPadStart}, {"SELECT", console::kPadSelect},
};
// The host answer's order: RIGHT LEFT DOWN UP A B X Y L R START SELECT.
constexpr console::PadWord kAnswerOrder[12] = {
    console::kPadRight, console::kPadLeft, console::kPadDown, console::kPadUp,
    console::kPadA,     console::kPadB,    console::kPadX,    console::kPadY,
    console::kPadL,     console::kPadR,    console::kPadStart, console::kPadSelect,
};

// Matching is case-sensitive: each '+'-separated part must equal a kButtons name, and the parts
// are ORed, so "UP+A" gives kPadUp | kPadA. An empty part, as in "A++B" or "+A", matches no name
// and fails.
bool ParseButtons(const std::string& text, console::PadWord& word) {
  word = 0;
  if (text == "-") return true;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, '+')) {
    bool found = false;
    for (const ButtonName& b : kButtons)
      if (part == b.name) {
        word |= b.bit;
        found = true;
      }
    if (!found) return false;
  }
  // getline yields no empty part after a trailing '+', so "A+" would pass the loop; this check
  // rejects it.
  return !text.empty() && text.back() != '+';
}

}  // namespace

std::optional<PadScript> PadScript::Parse(const std::string& text, std::string& error) {
  PadScript script;
  std::stringstream lines(text);
  std::string line;
  // Blank and comment lines are counted too, so error messages name the line as it stands in the
  // file.
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::stringstream fields(line);
    std::string frameText, padText, buttons, extra;
    if (!(fields >> frameText)) continue;
    char* end = nullptr;
    const long frame = std::strtol(frameText.c_str(), &end, 10);
    // *end == 0 rejects trailing characters such as "12x".
    const bool frameOk = *end == 0 && frame >= 0 && frame <= 100000000;
    long pad = 0;
    if (fields >> padText) pad = std::strtol(padText.c_str(), &end, 10);
    const bool padOk = !padText.empty() && *end == 0 && pad >= 1 && pad <= 4;
    console::PadWord word = 0;
    // A missing field, an unknown button or a fourth word rejects the whole script, not just this
    // line.
    if (!frameOk || !padOk || !(fields >> buttons) || !ParseButtons(buttons, word) || (fields >> extra)) {
      error = "pad script line " + std::to_string(number) + ": expected \"<frame> <pad 1-4> <buttons|->\"";
      return std::nullopt;
    }
    // Only this pad's slot gets a value, and the other three stay empty, so At leaves their words
    // as they were. A later line for the same frame and pad overwrites the earlier one.
    script.changes_[int(frame)][pad - 1] = word;
  }
  return script;
}

// Replays the changes in ascending frame order up to and including `frame`; a "-" line stores 0,
// which clears the pad. With pad 1 set to A at frame 10 and to "-" at 20, At(15) gives A, At(20)
// gives 0, and At(5) gives all zeros.
std::array<console::PadWord, 4> PadScript::At(int frame) const {
  std::array<console::PadWord, 4> pads{};
  for (const auto& [at, change] : changes_) {
    if (at > frame) break;
    for (int p = 0; p < 4; ++p)
      if (change[p]) pads[p] = *change[p];
  }
  return pads;
}

HeadlessHost::HeadlessHost(bool keepVideo, SoundSink* sound) : keepVideo_(keepVideo), sound_(sound) {
  if (keepVideo_) frame_.assign(size_t(kFrameWidth) * kFrameHeight, 0);
  if (sound_) block_.assign(size_t(kBlockFrames) * 2, 0);
}

void HeadlessHost::SetPads(const std::array<console::PadWord, 4>& pads) {
  // Pad p's twelve 0/1 values start at p*12 and follow kAnswerOrder. ReadPads hands out this
  // array, so the core sees these values until the next SetPads.
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 12; ++i) padValues_[p * 12 + i] = (pads[p] & kAnswerOrder[i]) ? 1 : 0;
}

void HeadlessHost::LockVideo(console::VideoRequest& r) {
  if (!keepVideo_) return;
  r.pixels = frame_.data();
  // Two bytes per 16-bit pixel, so a 520-pixel row is 1040 bytes.
  r.pitch = kFrameWidth * 2;
}

void HeadlessHost::LockAudio(console::AudioRequest& r) {
  if (!sound_) return;
  // The quarter is taken before advancing, and a block goes out only when the quarter changes.
  // Because lastQuarter_ starts at 3, the first call (position 0, quarter 0) hands a block.
  // Positions 735 and 1470 stay in quarter 0 and give none, and 2205 enters quarter 1 and gives
  // one. Twelve calls advance 8820 frames, which is five blocks of 1764.
  const int quarter = int(playPosition_ / kBlockFrames % 4);
  playPosition_ += kFramesPerVideoFrame;
  if (quarter == lastQuarter_) return;
  lastQuarter_ = quarter;
  // The block is zeroed each time, so anything the core does not write plays as silence.
  std::fill(block_.begin(), block_.end(), 0);
  r.samples = block_.data();
  r.rate = kRate;
  r.bitsPerSample = 16;
  r.frames = kBlockFrames;
}

void HeadlessHost::ReadPads(console::PadRequest& r) { r.values = padValues_; }

void HeadlessHost::UnlockVideo(console::VideoRequest& r) {
  // The picture unit reports the real size; anything else keeps the whole buffer.
  width_ = r.width > 0 && r.width <= kFrameWidth ? r.width : kFrameWidth;
  // Either branch gives a positive width, so HasFrame turns true after the first UnlockVideo.
  height_ = r.height > 0 && r.height <= kFrameHeight ? r.height : kFrameHeight;
}

void HeadlessHost::UnlockAudio(console::AudioRequest&) { sound_->Write(block_.data(), kBlockFrames); }

// Each record is the name with its NUL, a four-byte size from PutLe32, then the data; a null name
// is written as an empty one. A chunk "CPU" of 2 bytes takes 4 + 4 + 2 = 10 bytes.
std::vector<uint8_t> EncodeState(const console::StateChunk* chunks, int count) {
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) {
    const char* name = chunks[i].name ? chunks[i].name : "";
    out.insert(out.end(), name, name + std::strlen(name) + 1);
    uint8_t size[4];
    console::PutLe32(size, chunks[i].size);
    out.insert(out.end(), size, size + 4);
    if (chunks[i].size) out.insert(out.end(), chunks[i].data, chunks[i].data + chunks[i].size);
  }
  return out;
}

int DecodeState(const std::vector<uint8_t>& file, std::vector<console::StateChunk>& chunks) {
  size_t at = 0;
  // Appends to `chunks`, so entries already there count toward the 256 limit and the returned
  // total. Bytes after the last whole record are ignored.
  while (at < file.size() && chunks.size() < kMaxRecords) {
    size_t nul = at;
    while (nul < file.size() && file[nul] != 0 && nul - at <= kMaxName) ++nul;
    if (nul >= file.size() || nul - at > kMaxName) break;
    if (file.size() - (nul + 1) < 4) break;
    const uint32_t size = console::Le32(&file[nul + 1]);
    const size_t data = nul + 5;
    // The size is compared by subtraction, so a huge size cannot overflow data + size.
    if (size > file.size() - data) break;
    console::StateChunk c;
    char* name = new char[nul - at + 1];
    std::memcpy(name, &file[at], nul - at + 1);
    c.name = name;
    c.size = size;
    // Allocates at least one zeroed byte, so even an empty chunk has a non-null pointer for
    // delete[].
    c.data = new uint8_t[size ? size : 1]();
    if (size) std::memcpy(c.data, &file[data], size);
    chunks.push_back(c);
    at = data + size;
  }
  return int(chunks.size());
}

// Only for chunks from DecodeState, since both name and data are released with delete[].
void FreeDecoded(std::vector<console::StateChunk>& chunks) {
  for (auto& c : chunks) {
    delete[] c.name;
    delete[] c.data;
  }
  chunks.clear();
}

namespace {

// libpng reports errors by longjmp: nothing here changes after setjmp.
bool EncodePng(FILE* f, const uint16_t* pixels, int width, int height, int pitch) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(png ? &png : nullptr, nullptr);
    return false;
  }
  std::vector<png_byte> row(size_t(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Here pitch counts 16-bit values, not bytes.
    const uint16_t* line = pixels + size_t(y) * size_t(pitch);
    for (int x = 0; x < width; ++x) {
      const unsigned p = line[x];
      // Red is in bits 0-4, green in 5-9 and blue in 10-14; bit 15 is ignored.
      const unsigned r = p & 0x1F, g = (p >> 5) & 0x1F, b = (p >> 10) & 0x1F;
      // Repeats the top bits below the shifted five, so the range reaches 255: 31 gives 248 | 7 =
      // 255, 16 gives 128 | 4 = 132, and 0 stays 0.
      row[size_t(x) * 3 + 0] = png_byte(r << 3 | r >> 2);
      row[size_t(x) * 3 + 1] = png_byte(g << 3 | g >> 2);
      row[size_t(x) * 3 + 2] = png_byte(b << 3 | b >> 2);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const uint16_t* pixels, int width, int height, int pitch,
              std::string& error) {
  const std::string temp = TempPathFor(path);
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path;
    return false;
  }
  bool ok = EncodePng(f, pixels, width, height, pitch);
  // The file is closed whether or not encoding worked, and a failed close counts as a failure.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::remove(temp.c_str());
  if (!ok || !Replace(temp, path)) {
    error = "cannot write the picture " + path;
    return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const std::string temp = TempPathFor(path);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  // A zero size skips fwrite, so an empty file is written and data may be null.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(temp.c_str());
    return false;
  }
  return Replace(temp, path);
}

}  // namespace conrun
