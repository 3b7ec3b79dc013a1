// The WAV recorder: what passes through it untouched, what a recording
// holds (from the first sound on, no more than the source had ready), and
// a file that an independent reader (Python's wave module) accepts.
#include "machine/host/wav_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "host_test_util.h"
#include "machine/disk/japanese_folder.h"
#include "machine/framework/chip_device.h"

namespace machine {
namespace {

using hosttest::ReadAll;
using hosttest::ScratchDir;

// Stereo frames: `silence` zero frames, then left = n, right = -n for the
// n-th frame overall; `avail` frames ready at a time.
class Ramp : public SampleStream {
 public:
  int Get(int16_t* buffer, int frames) override {
    for (int i = 0; i < frames; ++i, ++n) {
      int16_t v = n < silence ? 0 : int16_t(n);
      buffer[2 * i] = v;
      buffer[2 * i + 1] = int16_t(-v);
    }
    return frames;
  }
  uint32_t GetRate() override { return 22050; }
  int GetChannels() override { return 2; }
  int GetAvail() override { return avail; }
  int silence = 0;
  int avail = 0x7FFFFFFF;
  int n = 0;
};

TEST(WavRecorder, PassesFramesThroughWhenNotRecording) {
  WavRecorder rec;
  std::vector<int16_t> buf(200, 7);
  EXPECT_EQ(rec.Get(buf.data(), 100), 0) << "no source";
  EXPECT_EQ(rec.GetRate(), 0u);
  Ramp ramp;
  ramp.avail = 10;  // the limit applies only while recording
  rec.SetSource(&ramp);
  EXPECT_EQ(rec.Get(buf.data(), 100), 100);
  EXPECT_EQ(buf[2 * 99], 99);
  EXPECT_EQ(rec.GetRate(), 22050u);
  EXPECT_EQ(rec.GetChannels(), 2);
  EXPECT_EQ(rec.GetAvail(), 0x7FFFFFFF);
  EXPECT_TRUE(rec.Stop());
}

TEST(WavRecorder, RecordingStartsAtTheFirstSoundAndDeliversOnlyWhatIsReady) {
  ScratchDir dir("wav_recorder");
  const std::string path = dir / "out.wav";
  Ramp ramp;
  ramp.silence = 150;
  WavRecorder rec;
  rec.SetSource(&ramp);
  ASSERT_TRUE(rec.Start(path.c_str()));
  EXPECT_FALSE(rec.Start(path.c_str())) << "one recording at a time";
  EXPECT_EQ(rec.State(), WavRecorder::kWaiting);

  std::vector<int16_t> buf(2 * 100);
  EXPECT_EQ(rec.Get(buf.data(), 100), 100);  // silence only: nothing written
  EXPECT_EQ(rec.State(), WavRecorder::kWaiting);
  EXPECT_EQ(rec.Get(buf.data(), 100), 100);  // frames 100-199: sound from 150
  EXPECT_EQ(rec.State(), WavRecorder::kRecording);
  ramp.avail = 30;
  std::fill(buf.begin(), buf.end(), int16_t(99));
  EXPECT_EQ(rec.Get(buf.data(), 100), 30);  // frames 200-229, then zeros
  EXPECT_EQ(buf[2 * 29], 229);
  EXPECT_EQ(buf[2 * 30], 0);
  EXPECT_EQ(buf[2 * 99 + 1], 0);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the file appears when the recording stops";
  EXPECT_TRUE(rec.Stop());
  EXPECT_EQ(rec.State(), WavRecorder::kIdle);

  const std::vector<uint8_t> f = ReadAll(path);
  ASSERT_EQ(f.size(), size_t(WavRecorder::kHeaderSize + 80 * 4));
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  EXPECT_EQ(ReadLE32(&f[4]), f.size() - 8);
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(ReadLE32(&f[16]), 18u);
  EXPECT_EQ(ReadLE16(&f[20]), 1);       // PCM
  EXPECT_EQ(ReadLE16(&f[22]), 2);       // channels
  EXPECT_EQ(ReadLE32(&f[24]), 22050u);  // rate
  EXPECT_EQ(ReadLE32(&f[28]), 22050u * 4);
  EXPECT_EQ(ReadLE16(&f[32]), 4);   // block align
  EXPECT_EQ(ReadLE16(&f[34]), 16);  // bits
  EXPECT_EQ(ReadLE16(&f[36]), 0);   // extra size
  EXPECT_EQ(std::string(f.begin() + 38, f.begin() + 42), "data");
  EXPECT_EQ(ReadLE32(&f[42]), 80u * 4);
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(int16_t(ReadLE16(&f[46 + 4 * i])), 150 + i);
    EXPECT_EQ(int16_t(ReadLE16(&f[48 + 4 * i])), -(150 + i));
  }
}

// The feeder runs against the sound card's clock: its samples gather in
// memory and reach the disk in large blocks, not in a write per pull.
TEST(WavRecorder, SamplesReachTheDiskInLargeBlocks) {
  ScratchDir dir("wav_recorder_blocks");
  const std::string path = dir / "out.wav";
  const std::string temp = path + ".tmp";
  Ramp ramp;
  WavRecorder rec;
  rec.SetSource(&ramp);
  ASSERT_TRUE(rec.Start(path.c_str()));
  std::vector<int16_t> buf(2 * 1000);
  for (int i = 0; i < 10; ++i) rec.Get(buf.data(), 100);
  EXPECT_EQ(std::filesystem::file_size(temp), size_t(WavRecorder::kHeaderSize)) << "999 frames still in memory";
  for (int i = 0; i < 20; ++i) rec.Get(buf.data(), 1000);
  const size_t written = std::filesystem::file_size(temp) - WavRecorder::kHeaderSize;
  EXPECT_GT(written, 0u);
  EXPECT_EQ(written % WavRecorder::kBlockSize, 0u) << "whole blocks only";
  ASSERT_TRUE(rec.Stop());

  // Frames 1 to 20999, every one in its place.
  const std::vector<uint8_t> f = ReadAll(path);
  ASSERT_EQ(f.size(), size_t(WavRecorder::kHeaderSize + 20999 * 4));
  EXPECT_EQ(ReadLE32(&f[42]), 20999u * 4);
  for (size_t i = 0; i < 20999; i += 997) EXPECT_EQ(int16_t(ReadLE16(&f[46 + 4 * i])), int16_t(i + 1)) << i;
}

TEST(WavRecorder, RecordsIntoAJapaneseFolder) {
  // Under a Japanese locale the name reaches the host in code page 932.
  disktest::JapaneseFolder folder;
  if (!folder.Usable()) GTEST_SKIP() << "the host's code page cannot write a Japanese name";
  Ramp ramp;
  WavRecorder rec;
  rec.SetSource(&ramp);
  ASSERT_TRUE(rec.Start(folder.Name("out.wav").c_str()));
  std::vector<int16_t> buf(2 * 10);
  EXPECT_EQ(rec.Get(buf.data(), 10), 10);  // frame 0 is silent: 9 recorded
  EXPECT_TRUE(rec.Stop());
  EXPECT_EQ(folder.Files(), std::set<std::string>{"out.wav"});
  EXPECT_EQ(std::filesystem::file_size(folder.Path("out.wav")), size_t(WavRecorder::kHeaderSize + 9 * 4));
}

// The shell changes the current folder while it runs (a file dialog does):
// a recording started under a relative name still ends up where it was asked
// for.
TEST(WavRecorder, RelativeNameKeepsItsFolderWhenTheCurrentOneChanges) {
  ScratchDir dir("wav_recorder_cwd");
  std::filesystem::create_directories(dir / "asked");
  std::filesystem::create_directories(dir / "later");
  struct RestoreFolder {
    std::filesystem::path was = std::filesystem::current_path();
    ~RestoreFolder() { std::filesystem::current_path(was); }
  } restore;
  Ramp ramp;
  WavRecorder rec;
  rec.SetSource(&ramp);
  std::filesystem::current_path(dir / "asked");
  ASSERT_TRUE(rec.Start("out.wav"));
  std::filesystem::current_path(dir / "later");
  std::vector<int16_t> buf(2 * 10);
  rec.Get(buf.data(), 10);
  EXPECT_TRUE(rec.Stop());
  const std::string asked = dir / "asked/out.wav";
  ASSERT_TRUE(std::filesystem::exists(asked));
  EXPECT_EQ(std::filesystem::file_size(asked), size_t(WavRecorder::kHeaderSize + 9 * 4));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "later"));
}

TEST(WavRecorder, UnwritablePathIsRefusedAndNothingRecords) {
  ScratchDir dir("wav_recorder_fail");
  Ramp ramp;
  WavRecorder rec;
  EXPECT_FALSE(rec.Start((dir / "out.wav").c_str())) << "no source, no format";
  rec.SetSource(&ramp);
  const std::string path = dir / "no_such_folder/out.wav";
  EXPECT_FALSE(rec.Start(path.c_str()));
  EXPECT_EQ(rec.State(), WavRecorder::kIdle);
  std::vector<int16_t> buf(2 * 10);
  EXPECT_EQ(rec.Get(buf.data(), 10), 10);
  EXPECT_TRUE(rec.Stop());
  EXPECT_FALSE(std::filesystem::exists(path));
}

#ifndef _WIN32
TEST(WavRecorder, FileReadsBackThroughPythonsWaveModule) {
  ScratchDir dir("wav_recorder_python");
  const std::string path = dir / "tone.wav";
  Ramp ramp;
  WavRecorder rec;
  rec.SetSource(&ramp);
  ASSERT_TRUE(rec.Start(path.c_str()));
  std::vector<int16_t> buf(2 * 1000);
  for (int i = 0; i < 5; ++i) rec.Get(buf.data(), 1000);
  ASSERT_TRUE(rec.Stop());
  // Frame 0 is silent and skipped: frames 1-4999.
  const std::string cmd =
      "python3 -c \"import wave,struct,sys; w=wave.open(sys.argv[1]); "
      "d=w.readframes(w.getnframes()); s=struct.unpack('<%dh' % (len(d)//2), d); "
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), s[0], s[1], s[-2])\" " +
      path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  std::string out = fgets(line, sizeof line, p) ? line : "";
  int rc = pclose(p);
  if (out.find("not found") != std::string::npos) GTEST_SKIP() << "python3 is not installed";
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "2 2 22050 4999 1 -1 4999\n");
}
#endif

}  // namespace
}  // namespace machine
