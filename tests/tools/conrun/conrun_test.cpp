// The headless runner's pieces: pad scripts, state files, PNG and WAV output.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runner.h"

using namespace conrun;
using namespace console;

namespace {

// The process id keeps concurrent runs of this binary from sharing files in the temporary folder.
std::string TempPath(const char* name) {
  return ::testing::TempDir() + "conrun_" + std::to_string(::getpid()) + "_" + name;
}

TEST(PadScript, ChangesHoldUntilTheNextLineOfTheirPad) {
  std::string error;
  // Lines read "frame pad buttons"; blank lines and text after '#' are skipped, "-" releases every
  // button, and a pad keeps its buttons until its next line.
  auto script = PadScript::Parse(
      "# start with A\n"
      "0 1 A\n"
      "\n"
      "5 2 START+SELECT   # pad 2 from frame 5\n"
      "10 1 RIGHT+LEFT+DOWN+UP+B+X+Y+L+R\n"
      "12 1 -\n"
      "12 4 A\n",
      error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->At(0), (std::array<PadWord, 4>{kPadA, 0, 0, 0}));
  EXPECT_EQ(script->At(4), (std::array<PadWord, 4>{kPadA, 0, 0, 0}));
  EXPECT_EQ(script->At(7), (std::array<PadWord, 4>{kPadA, kPadStart | kPadSelect, 0, 0}));
  // The nine buttons listed at frame 10 fill the 12-bit word apart from A, START and SELECT.
  EXPECT_EQ(script->At(10)[0], PadWord(0xFFF & ~(kPadA | kPadStart | kPadSelect)));
  // At frame 99, pad 1 has been released at 12, pad 4 took A at 12, and pad 2 still holds what it
  // took at frame 5.
  EXPECT_EQ(script->At(99), (std::array<PadWord, 4>{0, kPadStart | kPadSelect, 0, kPadA}));
}

TEST(PadScript, BadLinesAreRefusedWithTheirNumber) {
  const char* bad[] = {"0 5 A", "0 0 A", "-1 1 A", "x 1 A", "0 1 Q", "0 1 A+", "0 1 A B", "0 1",
                       "0 1 +A", "0 1x A", "999999999999 1 A"};
  for (const char* line : bad) {
    std::string error;
    EXPECT_FALSE(PadScript::Parse(std::string("0 1 A\n") + line + "\n", error)) << line;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

std::vector<StateChunk> SampleChunks() {
  static uint8_t a[3] = {1, 2, 3}, b[1] = {9};
  // Static arrays keep the data pointers valid after return; the middle chunk has size 0 and no
  // data.
  return {{"tag1", 3, a}, {"x", 0, nullptr}, {"tag9", 1, b}};
}

TEST(StateFile, RoundTrip) {
  auto chunks = SampleChunks();
  const auto file = EncodeState(chunks.data(), int(chunks.size()));
  // A record is the name, one terminating byte, four size bytes and the data: "tag1" takes 5 + 4 +
  // 3 = 12 bytes.
  EXPECT_EQ(file.size(), (5 + 4 + 3) + (2 + 4) + (5 + 4 + 1));
  std::vector<StateChunk> back;
  ASSERT_EQ(DecodeState(file, back), 3);
  EXPECT_STREQ(back[0].name, "tag1");
  EXPECT_EQ(back[0].size, 3u);
  EXPECT_EQ(std::memcmp(back[0].data, chunks[0].data, 3), 0);
  EXPECT_STREQ(back[1].name, "x");
  EXPECT_EQ(back[1].size, 0u);
  EXPECT_EQ(back[2].data[0], 9);
  // Each decode, including the partial ones below, is followed by FreeDecoded on its chunks.
  FreeDecoded(back);
}

TEST(StateFile, DamagedFilesKeepTheWholeRecordsBeforeTheDamage) {
  auto chunks = SampleChunks();
  const auto good = EncodeState(chunks.data(), int(chunks.size()));
  // Cut at every length: only complete records come back.
  for (size_t len = 0; len <= good.size(); ++len) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(len));
    std::vector<StateChunk> back;
    const int n = DecodeState(cut, back);
    // Records end at bytes 12, 18 and 28, so a cut returns only the records ending at or before
    // it: 17 bytes give 1 record and 18 give 2.
    EXPECT_EQ(n, len >= 28 ? 3 : len >= 18 ? 2 : len >= 12 ? 1 : 0) << len;
    FreeDecoded(back);
  }
  // A size far beyond the file.
  std::vector<uint8_t> huge = {'t', 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
  std::vector<StateChunk> back;
  // Name "t", then a size of 0xFFFFFFFF with only two data bytes behind it, so no record comes
  // back.
  EXPECT_EQ(DecodeState(huge, back), 0);
  // A name of 256 characters ends the reading; 255 is fine.
  for (size_t nameLength : {size_t(255), size_t(256)}) {
    std::vector<uint8_t> file(nameLength, 'n');
    // A zero ends the name and four zero size bytes give one empty record.
    file.insert(file.end(), {0, 0, 0, 0, 0});
    EXPECT_EQ(DecodeState(file, back), nameLength == 255 ? 1 : 0);
    FreeDecoded(back);
  }
  // At most 256 records.
  std::vector<StateChunk> many(300, StateChunk{"m", 0, nullptr});
  const auto file = EncodeState(many.data(), 300);
  // Decoding returns only 256 of the 300 records encoded.
  EXPECT_EQ(DecodeState(file, back), 256);
  FreeDecoded(back);
}

TEST(Output, PngHoldsTheConvertedPixels) {
  const int w = 7, h = 3, pitch = 9;
  std::vector<uint16_t> pixels(size_t(pitch) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y) * pitch + x] = uint16_t((x * 4) | (y * 9) << 5 | (x + y) << 10);
  const std::string path = TempPath("frame.png");
  std::string error;
  ASSERT_TRUE(WritePng(path, pixels.data(), w, h, pitch, error)) << error;

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(int(image.width), w);
  ASSERT_EQ(int(image.height), h);
  // Five bits widen to eight by repeating the top bits: 24 gives 192 | 6 = 198.
  auto expand = [](unsigned c) { return uint8_t(c << 3 | c >> 2); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The decoded image is packed at 3 bytes per pixel, 7 pixels a row, with no row padding.
      const uint8_t* p = &rgb[size_t(y * w + x) * 3];
      EXPECT_EQ(p[0], expand(unsigned(x * 4)));
      EXPECT_EQ(p[1], expand(unsigned(y * 9)));
      EXPECT_EQ(p[2], expand(unsigned(x + y)));
    }
  std::remove(path.c_str());
  // An unwritable path makes WritePng return false.
  EXPECT_FALSE(WritePng("/nonexistent-folder/x.png", pixels.data(), w, h, pitch, error));
}

TEST(Output, WavHeaderAndSamples) {
  const std::vector<int16_t> samples = {1, -1, 32767, -32768};
  const std::string path = TempPath("sound.wav");
  std::string error;
  ASSERT_TRUE(WriteWav(path, samples, 44100, error)) << error;
  std::vector<uint8_t> file;
  ASSERT_TRUE(ReadFile(path, file));
  // Four 16-bit samples make 8 data bytes after the 44-byte header; the size at offset 4 counts
  // everything after its own first 8 bytes.
  ASSERT_EQ(file.size(), 44u + 8);
  EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
  EXPECT_EQ(Le32(&file[4]), 36u + 8);
  EXPECT_EQ(std::memcmp(&file[8], "WAVEfmt ", 8), 0);
  // A channel count of 2 makes the four samples two stereo frames.
  EXPECT_EQ(Le16(&file[22]), 2);
  EXPECT_EQ(Le32(&file[24]), 44100u);
  EXPECT_EQ(Le16(&file[34]), 16);
  EXPECT_EQ(Le32(&file[40]), 8u);
  // 32767 and -32768 are stored little-endian as 0x7FFF and 0x8000.
  EXPECT_EQ(Le16(&file[44 + 4]), 0x7FFF);
  EXPECT_EQ(Le16(&file[44 + 6]), 0x8000);
  std::remove(path.c_str());
}

// Keeps every sound block in memory, for the test.
struct VectorSink : SoundSink {
  std::vector<int16_t> sound;
  void Write(const int16_t* interleaved, size_t frames) override {
    // Frames are interleaved stereo, two values each.
    sound.insert(sound.end(), interleaved, interleaved + 2 * frames);
  }
};

// The WAV is written as the sound comes: the samples are on disk before the
// run ends, and the file appears under its name, whole, only at the end.
TEST(Output, WavIsWrittenAsTheSoundComes) {
  // Removed first so that no file from an earlier run can satisfy the checks below.
  const std::string path = TempPath("stream.wav");
  std::remove(path.c_str());
  std::string error;
  {
    WavWriter wav;
    ASSERT_TRUE(wav.Open(path, 44100, error)) << error;
    std::vector<int16_t> block(1764 * 2);
    for (int b = 0; b < 3; ++b) {
      for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(b * 1000 + int(i % 7) - 3);
      wav.Write(block.data(), 1764);
    }
    std::vector<uint8_t> partial;
    // While writing, the data goes to path + ".part"; the final name does not exist until Finish.
    ASSERT_TRUE(ReadFile(path + ".part", partial));
    EXPECT_GE(partial.size(), 44u + 2 * 1764 * 4);  // all but what the C library still buffers
    EXPECT_FALSE(ReadFile(path, partial));
    ASSERT_TRUE(wav.Finish(error)) << error;
  }
  std::vector<uint8_t> file;
  ASSERT_TRUE(ReadFile(path, file));
  // Three blocks of 1764 frames at four bytes a frame follow the header, and the header sizes
  // count all of them.
  ASSERT_EQ(file.size(), 44u + 3 * 1764 * 4);
  EXPECT_EQ(Le32(&file[4]), 36u + 3 * 1764 * 4);
  EXPECT_EQ(Le32(&file[24]), 44100u);
  EXPECT_EQ(Le32(&file[40]), 3u * 1764 * 4);
  // The third block starts at 44 + 2 * 1764 * 4, and its first value is 2 * 1000 + 0 - 3.
  EXPECT_EQ(int16_t(Le16(&file[44 + 1764 * 4 * 2])), 2000 - 3);
  std::remove(path.c_str());

  // A writer that never finishes leaves nothing behind, and the old file stands.
  ASSERT_TRUE(WriteFile(path, file.data(), 4));
  {
    // Destroyed without Finish: the .part file is gone and the 4-byte file written just before
    // keeps its contents.
    WavWriter wav;
    ASSERT_TRUE(wav.Open(path, 44100, error)) << error;
    const int16_t frame[2] = {1, -1};
    wav.Write(frame, 1);
  }
  std::vector<uint8_t> kept;
  ASSERT_TRUE(ReadFile(path, kept));
  EXPECT_EQ(kept.size(), 4u);
  EXPECT_FALSE(ReadFile(path + ".part", kept));
  std::remove(path.c_str());
  EXPECT_FALSE(WavWriter().Open("/nonexistent-folder/x.wav", 44100, error));
}

TEST(Host, KeepsTheReportedFrameSizeAndTheSoundBlocks) {
  VectorSink sink;
  HeadlessHost host(true, &sink);
  VideoRequest v;
  host.LockVideo(v);
  ASSERT_NE(v.pixels, nullptr);
  // The buffer is 520 wide, and a reported width above that is clamped to 520.
  EXPECT_EQ(v.pitch, 520 * 2);
  v.width = 256;
  v.height = 224;
  host.UnlockVideo(v);
  EXPECT_EQ(host.Width(), 256);
  EXPECT_EQ(host.Height(), 224);
  v.width = 9999;  // a wild size keeps to the buffer
  host.UnlockVideo(v);
  EXPECT_EQ(host.Width(), 520);
  // A block at the first frame, then one whenever another 1764 frames have
  // played at 735 a frame: frames 0, 3, 5, 8, 10, 12, ...
  std::vector<int> blockFrames;
  // 60 frames of 735 sound frames make 44100, exactly 25 blocks of 1764.
  for (int frame = 0; frame < 60; ++frame) {
    AudioRequest a;
    host.LockAudio(a);
    if (!a.samples) continue;
    EXPECT_EQ(a.rate, 44100);
    EXPECT_EQ(a.bitsPerSample, 16);
    ASSERT_EQ(a.frames, 1764);
    a.samples[0] = int16_t(frame + 1);
    host.UnlockAudio(a);
    blockFrames.push_back(frame);
  }
  EXPECT_EQ(std::vector<int>(blockFrames.begin(), blockFrames.begin() + 6), (std::vector<int>{0, 3, 5, 8, 10, 12}));
  EXPECT_EQ(blockFrames.size(), 25u);  // one second of sound for one second of frames
  ASSERT_EQ(sink.sound.size(), blockFrames.size() * 1764 * 2);
  // Each block's first value is its frame number plus one and the rest stays zero, so the second
  // block, taken at frame 3, starts with 4.
  EXPECT_EQ(sink.sound[0], 1);
  EXPECT_EQ(sink.sound[1], 0);
  EXPECT_EQ(sink.sound[1764 * 2], 4);

  // Without video, LockVideo gives no pixels, but the pads still work.
  HeadlessHost none(false, nullptr);
  VideoRequest v2;
  none.LockVideo(v2);
  EXPECT_EQ(v2.pixels, nullptr);
  PadRequest p;
  none.SetPads({kPadA, 0, 0, kPadSelect});
  none.ReadPads(p);
  ASSERT_NE(p.values, nullptr);
  // Each pad has 12 entries in values, so pad 4 starts at 36.
  EXPECT_EQ(p.values[4], 1);        // pad 1 A
  EXPECT_EQ(p.values[36 + 11], 1);  // pad 4 SELECT
  EXPECT_EQ(p.values[0], 0);
}

}  // namespace
