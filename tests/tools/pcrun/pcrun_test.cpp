// The headless runner's pieces: the title's configuration, a session on the
// project's ROM set, BOOT files it cannot start from, and the files it writes.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "runner.h"

using namespace pcrun;

namespace {

std::string TempPath(const char* name) {
  return ::testing::TempDir() + "pcrun_" + std::to_string(::getpid()) + "_" + name;
}

std::vector<uint8_t> ProjectBoot() {
  std::vector<uint8_t> boot;
  EXPECT_TRUE(ReadFile(PROJECT_BOOT, boot));
  return boot;
}

TEST(PcrunConfig, DefaultsThenTheTitleThenWhatIsDerived) {
  machine::ConfigRecord d = ConfigFromTitle("");
  EXPECT_EQ(d.Flags, 0x40400003u);
  EXPECT_EQ(d.Clock, 80);
  EXPECT_EQ(d.CpuClockMode, 2);
  EXPECT_EQ(d.DipSwitch, 1829);
  EXPECT_EQ(d.SubCpuSpeed, 2);
  EXPECT_EQ(d.Flag2, machine::kFlag2Board1ByPort | machine::kFlag2NoLogo);

  machine::ConfigRecord t = ConfigFromTitle("Clock 40\r\nBASIC 49\nERAMSize 4\nMemoryWait 1\nLogo 1\nOPNType 2\n");
  EXPECT_EQ(t.Clock, 40);
  EXPECT_EQ(t.CpuClockMode, 1);
  EXPECT_EQ(t.BASIC, 49);
  EXPECT_EQ(t.ERAMSize, 4);
  EXPECT_EQ(t.Flags, 0x40400003u | machine::kFlagMemoryWait | machine::kFlagOpnaBoard1);
  EXPECT_EQ(t.Flag2, 0u);

  struct Case {
    const char* conf;
    bool opna, by_port;
  };
  for (const Case& c : {Case{"OPNType 0", false, true}, Case{"OPNType 1", false, false},
                        Case{"OPNType 2", true, false}, Case{"OPNType 7", false, false}}) {
    machine::ConfigRecord r = ConfigFromTitle(c.conf);
    EXPECT_EQ((r.Flags & machine::kFlagOpnaBoard1) != 0, c.opna) << c.conf;
    EXPECT_EQ((r.Flag2 & machine::kFlag2Board1ByPort) != 0, c.by_port) << c.conf;
  }
}

TEST(PcrunSession, ProjectRomSelfCheckAndNoDisk) {
  Inputs in;
  in.boot = ProjectBoot();
  in.conf = "BASIC 49\nERAMSize 4\nMemoryWait 1\n";
  in.dipswitch = 1829 | 2;
  Session s;
  std::string error;
  ASSERT_TRUE(s.Start(in, error)) << error;
  // The logo's 255 frames first, then the ROM.
  s.RunFrames(255);
  EXPECT_EQ(s.Machine().GetTime(), 0);
  s.RunFrames(345);
  EXPECT_EQ(s.Frames(), 600);
  const uint8_t* ram = s.Machine().Memory()->MainRam();
  EXPECT_EQ(ram[0x8400], 'C');
  EXPECT_EQ(ram[0x8402], 'P');   // banks
  EXPECT_EQ(ram[0x8403], 4);
  EXPECT_EQ(ram[0x8404], 'P');   // ALU
  EXPECT_EQ(ram[0x8406], 'P');   // waits
  EXPECT_EQ(ram[0x840A], 'P');   // timer
  // BASIC mode 0x31 has the fast text RAM: the rows are there.
  const char* text = reinterpret_cast<const char*>(s.Machine().Memory()->TextRam() + 0x300 + 11 * 120 + 30);
  EXPECT_EQ(std::string(text, 18), "No disk in drive 1");
}

// The sound leaves the session frame by frame, as long as each frame lasts,
// so a run of any length holds one frame's sound at a time; the output
// buffer's start-up silence is left out and the end of the run it held back
// comes out at the finish, so the recording lasts as long as the run.
TEST(PcrunSession, SoundGoesOutFrameByFrame) {
  struct Sink : wavfile::SoundSink {
    void Write(const int16_t*, size_t n) override {
      ++writes;
      total += n;
      most = std::max(most, n);
    }
    int writes = 0;
    size_t total = 0, most = 0;
  } sink;
  Inputs in;
  in.boot = ProjectBoot();
  Session s;
  std::string error;
  ASSERT_TRUE(s.Start(in, error)) << error;
  ASSERT_TRUE(s.EnableSound(&sink, error)) << error;
  s.RunFrames(300);
  // A frame of 28 rows of 64 ticks is 17.92 ms: 790 frames of sound.
  EXPECT_LE(sink.most, 791u);
  EXPECT_GE(sink.writes, 290);
  s.FinishSound();
  EXPECT_EQ(sink.total, size_t(300 * 1792 * 441 / 1000));
}

TEST(PcrunSession, NoCharacterRomNoStart) {
  Inputs in;
  in.boot = ProjectBoot();
  in.trom.emplace();
  Session s;
  std::string error;
  EXPECT_FALSE(s.Start(in, error));
  EXPECT_NE(error.find("did not start"), std::string::npos) << error;
}

TEST(PcrunSession, BootFilesItCannotStartFrom) {
  std::vector<uint8_t> boot = ProjectBoot();
  for (size_t size : {size_t(0), size_t(5000), size_t(0x8001), size_t(100000)}) {
    Inputs in;
    in.boot.assign(boot.begin(), boot.begin() + size);
    Session s;
    std::string error;
    EXPECT_FALSE(s.Start(in, error)) << size;
    EXPECT_NE(error.find("did not start"), std::string::npos) << error;
  }
}

TEST(PcrunFiles, PngShowsTheFrameThroughItsPalette) {
  HeadlessScreen screen;
  uint8_t* pixels;
  int pitch;
  ASSERT_TRUE(screen.Lock(&pixels, &pitch));
  pixels[5 * pitch + 7] = 0x4F;
  const machine::PaletteEntry e = {0x12, 0x34, 0x56, 0};
  screen.SetPalette(0x4F, 1, &e);
  const std::string path = TempPath("frame.png");
  std::string error;
  ASSERT_TRUE(WritePng(path, screen, error)) << error;

  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 400u);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  const uint8_t* p = &rgb[(5 * 640 + 7) * 3];
  EXPECT_EQ(p[0], 0x12);
  EXPECT_EQ(p[1], 0x34);
  EXPECT_EQ(p[2], 0x56);
  EXPECT_EQ(rgb[0], 0);
  std::remove(path.c_str());
}

TEST(PcrunScripts, KeyScriptsInFrameOrder) {
  std::vector<KeyEvent> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("# start, then the ship\n\n10 down SPACE\n 5 up up  # cursor key\n"
                             "10 DOWN num4\n30 down 0x41\n31 up F10\n32 down z\n",
                             keys, error))
      << error;
  struct Want {
    int frame;
    bool down;
    uint8_t vk;
    bool extended;
  };
  const Want want[] = {{5, false, 0x26, true},  {10, true, 0x20, false}, {10, true, 0x64, false},
                       {30, true, 0x41, false}, {31, false, 0x79, false}, {32, true, 'Z', false}};
  ASSERT_EQ(keys.size(), std::size(want));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].frame, want[i].frame) << i;
    EXPECT_EQ(keys[i].down, want[i].down) << i;
    EXPECT_EQ(keys[i].vk, want[i].vk) << i;
    EXPECT_EQ(keys[i].extended, want[i].extended) << i;
  }

  // Bad lines are refused with their number; the events stay as they were.
  struct Bad {
    const char* script;
    const char* message;
  };
  for (const Bad& b : {Bad{"x down A", "line 1: a frame number"}, Bad{"1 down A\n2 press A", "line 2: \"down\" or"},
                       Bad{"1 down NOSUCH", "no key is called"}, Bad{"1 down", "FRAME down|up KEY"},
                       Bad{"-1 down A", "a frame number"}, Bad{"1 down 0x100", "no key"}, Bad{"1 up F11", "no key"},
                       Bad{"99999999 down A", "a frame number"}}) {
    std::string why;
    EXPECT_FALSE(ParseKeyScript(b.script, keys, why)) << b.script;
    EXPECT_NE(why.find(b.message), std::string::npos) << b.script << ": " << why;
    EXPECT_EQ(keys.size(), std::size(want));
  }
}

TEST(PcrunScripts, PadScriptsHoldEachState) {
  std::vector<PadEvent> pad;
  std::string error;
  ASSERT_TRUE(ParsePadScript("0 up LEFT b1\n10\n5 0x0108\n7 right b8 down\n", pad, error)) << error;
  ASSERT_EQ(pad.size(), 4u);
  EXPECT_EQ(pad[0].frame, 0);
  EXPECT_EQ(pad[0].state, 0x0105);
  EXPECT_EQ(pad[1].frame, 5);
  EXPECT_EQ(pad[1].state, 0x0108);
  EXPECT_EQ(pad[2].state, 0x800A);
  EXPECT_EQ(pad[3].frame, 10);
  EXPECT_EQ(pad[3].state, 0);
  for (const char* bad : {"5 jump", "5 0x10000", "5 up 0x01", "five up"}) {
    std::string why;
    EXPECT_FALSE(ParsePadScript(bad, pad, why)) << bad;
    EXPECT_EQ(why.rfind("line 1: ", 0), 0u) << why;
  }
}

// The scripts reach the machine: a key through the keyboard device's rows,
// the pad through the joystick port the sound board reads.
TEST(PcrunScripts, ReachTheKeyboardRowsAndTheJoystickPort) {
  Inputs in;
  in.boot = ProjectBoot();
  std::string error;
  ASSERT_TRUE(ParseKeyScript("300 down SPACE\n302 up SPACE\n300 down RIGHT\n", in.keys, error)) << error;
  in.pad.emplace();
  ASSERT_TRUE(ParsePadScript("300 left b1\n", *in.pad, error)) << error;
  Session s;
  ASSERT_TRUE(s.Start(in, error)) << error;
  machine::PortBus& bus = s.Machine().MainBus();
  s.RunFrames(300);
  EXPECT_EQ(bus.In(0x09), 0xFFu);
  EXPECT_EQ(bus.In(0x10C), 0xFFu);
  s.RunFrames(1);
  EXPECT_EQ(bus.In(0x09), 0xBFu);   // SPACE: row 9, bit 6
  EXPECT_EQ(bus.In(0x08), 0xFBu);   // cursor right: row 8, bit 2
  EXPECT_EQ(bus.In(0x10C), 0xFBu);  // left
  EXPECT_EQ(bus.In(0x10D), 0xFEu);  // button 1
  s.RunFrames(2);
  EXPECT_EQ(bus.In(0x09), 0xFFu);
  EXPECT_EQ(bus.In(0x08), 0xFBu);   // still held
}

TEST(PcrunFiles, WritesAreWholeOrNothing) {
  const std::string path = TempPath("ram.bin");
  const uint8_t data[3] = {1, 2, 3};
  ASSERT_TRUE(WriteFile(path, data, 3));
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadFile(path, back));
  EXPECT_EQ(back, std::vector<uint8_t>(data, data + 3));
  std::remove(path.c_str());
  // A folder that is not there: nothing is left behind.
  const std::string missing = TempPath("no/such/dir/ram.bin");
  EXPECT_FALSE(WriteFile(missing, data, 3));
  EXPECT_FALSE(ReadFile(missing + ".part", back));
}

}  // namespace
