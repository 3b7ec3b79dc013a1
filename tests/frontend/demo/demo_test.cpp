// The demo title on the whole machine, run headless.
#include <gtest/gtest.h>

#include <cstdio>

#include "runner.h"

namespace {

pcrun::Inputs DemoInputs(const std::string& save) {
  pcrun::Inputs in;
  EXPECT_TRUE(pcrun::ReadFile(PROJECT_BOOT, in.boot));
  std::vector<uint8_t> text;
  EXPECT_TRUE(pcrun::ReadFile(DEMO_CONF, text));
  in.conf = std::string(text.begin(), text.end());
  EXPECT_TRUE(pcrun::ReadFile(DEMO_DISK, in.disk));
  in.save = save;
  return in;
}

TEST(DemoTitle, Debug) {
  std::remove(WORK_DIR "/debug.sav");
  pcrun::Session s;
  std::string e;
  ASSERT_TRUE(s.Start(DemoInputs(WORK_DIR "/debug.sav"), e)) << e;
  s.RunFrames(600);
  auto* g = s.Machine().Memory()->Gvram();
  int nz[3] = {};
  for (int i = 0; i < 16000; ++i)
    for (int p = 0; p < 3; ++p)
      if ((g[i] >> (8 * p)) & 0xFF) nz[p]++;
  printf("nonzero %d %d %d\n", nz[0], nz[1], nz[2]);
  for (int y = 16; y < 120; y += 8) {
    printf("%3d:", y);
    for (int x = 0; x < 80; x += 4) printf(" %06x", g[y * 80 + x] & 0xFFFFFF);
    puts("");
  }
  auto* p = s.Screen().Palette();
  for (int i = 64; i < 208; i += 16) printf("pal %d: %02x%02x%02x\n", i, p[i].red, p[i].green, p[i].blue);
  pcrun::WritePng(WORK_DIR "/debug.png", s.Screen(), e);
}

}  // namespace
