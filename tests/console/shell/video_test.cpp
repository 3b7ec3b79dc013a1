// Colour layouts, the twelve blitters against a naive reference, the display
// geometry, the frame buffer's skip rule and the sound buffer's quarters.
#include "console/shell/portable/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "console/shell/portable/sound_quarters.h"

namespace shell {
namespace {

TEST(Colour, LayoutFromTheDisplayFormat) {
  // Green mask 0x7E0 at 16 bits gives layout 0, and mask 0x3E0 gives layout 1 at 15 or 16 bits;
  // the other cases here give 2.
  EXPECT_EQ(LayoutFor(16, 0x7E0), 0);
  EXPECT_EQ(LayoutFor(15, 0x3E0), 1);
  EXPECT_EQ(LayoutFor(16, 0x3E0), 1);
  EXPECT_EQ(LayoutFor(16, 0x3F0), 2);
  EXPECT_EQ(LayoutFor(24, 0x7E0), 2);
  EXPECT_EQ(LayoutFor(32, 0xFF00), 2);
}

TEST(Colour, PureColoursInEveryLayout) {
  struct Case {
    Pixel15 in;
    uint16_t out[3];
    uint32_t out32;
  };
  // Red is the low 5 bits of the input. Layout 0 moves it to 0xF800 and layout 1 to 0x7C00. Layout
  // 2 puts blue at bits 1 to 5. So 0x0421, one step in each channel, becomes 0x0841, 0x0421,
  // 0x0842 and 0x080808.
  const Case cases[] = {
      {0x001F, {0xF800, 0x7C00, 0xF800}, 0x00F80000},  // red
      {0x03E0, {0x07C0, 0x03E0, 0x07C0}, 0x0000F800},  // green
      {0x7C00, {0x001F, 0x001F, 0x003E}, 0x000000F8},  // blue
      {0xFFFF, {0xFFDF, 0x7FFF, 0xFFFE}, 0x00F8F8F8},  // white; bit 15 ignored
      {0x0421, {0x0841, 0x0421, 0x0842}, 0x00080808},  // the lowest step of each
  };
  for (const Case& c : cases) {
    for (int layout = 0; layout < 3; ++layout) EXPECT_EQ(Convert16(c.in, layout), c.out[layout]) << c.in;
    EXPECT_EQ(Convert32(c.in), c.out32);
  }
  ColourTables tables;
  // Build(1) fills t16 with layout 1 conversions and t32 with Convert32 results, for every 16-bit
  // input. The loop samples every 97th entry.
  tables.Build(1);
  for (uint32_t p = 0; p < 65536; p += 97) {
    EXPECT_EQ(tables.t16[p], Convert16(Pixel15(p), 1));
    EXPECT_EQ(tables.t32[p], Convert32(Pixel15(p)));
  }
}

// Frame and surface with pitches wider than their rows, guard bytes around.
struct BlitFixture {
  // Both pitches are in bytes. The source pitch is 8 pixels wider than a row, the destination
  // pitch 12 bytes wider. 64 bytes of 0xCC guard each end.
  int w, h, scaleX, scaleY, depth, dw, dh;
  int srcPitch, dstPitch;
  std::vector<uint16_t> src;
  std::vector<uint8_t> dst;
  static constexpr int kGuard = 64;

  BlitFixture(int w_, int h_, int depth_, int dw_, int dh_) : w(w_), h(h_), depth(depth_), dw(dw_), dh(dh_) {
    srcPitch = (w + 8) * 2;
    dstPitch = dw * (depth / 8) + 12;
    src.resize(size_t(srcPitch / 2) * h);
    // The seed comes from the sizes and depth, so every fixture holds different random pixels.
    std::mt19937 rng(w * 31 + h + depth);
    for (auto& p : src) p = uint16_t(rng());
    dst.assign(size_t(dstPitch) * dh + 2 * kGuard, 0xCC);
  }
  uint8_t* Surface() { return dst.data() + kGuard; }
  const uint8_t* Pixel(int x, int y) const { return dst.data() + kGuard + size_t(y) * dstPitch + x * (depth / 8); }
  uint16_t Source(int x, int y) const { return src[size_t(y) * (srcPitch / 2) + x]; }

  // Every destination pixel holds its source pixel; everything else is untouched.
  void Check(const ColourTables& t, int layout) const {
    int bytes = depth / 8;
    for (int y = 0; y < dh; ++y) {
      for (int x = 0; x < dw; ++x) {
        // The reference uses nearest neighbour with floor: x * w / dw, computed in 64 bits. With
        // dw = 2 * w, destination x 5 reads source x 2.
        uint16_t s = Source(int(int64_t(x) * w / dw), int(int64_t(y) * h / dh));
        const uint8_t* d = Pixel(x, y);
        if (depth == 16) {
          uint16_t v;
          std::memcpy(&v, d, 2);
          ASSERT_EQ(v, Convert16(s, layout)) << x << "," << y;
        } else {
          // A 24-bit pixel is read as three little-endian bytes and compared with its t32 entry,
          // so the passing cases need the top byte of those entries to be zero.
          uint32_t v = d[0] | d[1] << 8 | d[2] << 16 | (bytes == 4 ? d[3] << 24 : 0);
          ASSERT_EQ(v, t.t32[s]) << x << "," << y;
        }
      }
      // Row padding past dw * bytes must still hold 0xCC.
      for (int x = dw * bytes; x < dstPitch; ++x) ASSERT_EQ(Pixel(0, y)[x], 0xCC);
    }
    for (int i = 0; i < kGuard; ++i) {
      ASSERT_EQ(dst[i], 0xCC);
      ASSERT_EQ(dst[dst.size() - 1 - i], 0xCC);
    }
  }
};

TEST(Blit, AllTwelveAgainstTheReference) {
  const int layout = 0;
  ColourTables t;
  t.Build(layout);
  const struct {
    int w, h;
  } frames[] = {{256, 224}, {512, 240}, {13, 5}};
  for (auto f : frames) {
    for (int depth : {16, 24, 32}) {
      for (int kind = 0; kind < 4; ++kind) {
        // Kinds are 0 one to one, 1 double height, 2 double both ways, and 3 scaled to 5/3 width
        // and 3/4 height. For the 13x5 frame, kind 3 gives 21x3.
        int dw = kind == 2 ? 2 * f.w : kind == 3 ? f.w * 5 / 3 : f.w;
        int dh = kind == 0 ? f.h : kind == 3 ? f.h * 3 / 4 : 2 * f.h;
        BlitFixture fx(f.w, f.h, depth, dw, dh);
        const uint16_t* s = fx.src.data();
        uint8_t* d = fx.Surface();
        int sp = fx.srcPitch, dp = fx.dstPitch;
        // The key is depth * 10 + kind, so 243 is the 24-bit scaled blitter. Only the 16-bit
        // blitters take the layout or t16; the rest take t32.
        switch (depth * 10 + kind) {
          case 160: Blit16(s, sp, d, dp, f.w, f.h, layout); break;
          case 161: BlitTall16(s, sp, d, dp, f.w, f.h, layout); break;
          case 162: BlitDouble16(s, sp, d, dp, f.w, f.h, layout); break;
          case 163: BlitScaled16(s, sp, d, dp, f.w, f.h, dw, dh, t.t16.data()); break;
          case 240: Blit24(s, sp, d, dp, f.w, f.h, t.t32.data()); break;
          case 241: BlitTall24(s, sp, d, dp, f.w, f.h, t.t32.data()); break;
          case 242: BlitDouble24(s, sp, d, dp, f.w, f.h, t.t32.data()); break;
          case 243: BlitScaled24(s, sp, d, dp, f.w, f.h, dw, dh, t.t32.data()); break;
          case 320: Blit32(s, sp, d, dp, f.w, f.h, t.t32.data()); break;
          case 321: BlitTall32(s, sp, d, dp, f.w, f.h, t.t32.data()); break;
          case 322: BlitDouble32(s, sp, d, dp, f.w, f.h, t.t32.data()); break;
          case 323: BlitScaled32(s, sp, d, dp, f.w, f.h, dw, dh, t.t32.data()); break;
        }
        SCOPED_TRACE(::testing::Message() << f.w << "x" << f.h << " depth " << depth << " kind " << kind);
        fx.Check(t, layout);
      }
    }
  }
}

TEST(Geometry, ScaledSizesAndCentring) {
  // At these inputs, scale 3 fills 640x480, scales 2 and 1 both double the frame, and 0 keeps its
  // size.
  EXPECT_EQ(ScaledSize(256, 224, 3, 640, 480), (Size{640, 480}));
  EXPECT_EQ(ScaledSize(256, 224, 2, 640, 480), (Size{512, 448}));
  EXPECT_EQ(ScaledSize(256, 240, 2, 640, 480), (Size{512, 480}));
  EXPECT_EQ(ScaledSize(256, 224, 1, 640, 480), (Size{512, 448}));
  EXPECT_EQ(ScaledSize(256, 224, 0, 640, 480), (Size{256, 224}));
  // (640 - 512) / 2 = 64 and (480 - 448) / 2 = 16. A rect larger than the screen centres with
  // negative edges: (640 - 700) / 2 = -30.
  EXPECT_EQ(CentredRect(512, 448, 640, 480), (Rect{64, 16, 576, 464}));
  EXPECT_EQ(CentredRect(700, 500, 640, 480), (Rect{-30, -10, 670, 490}));
  // The default full screen: the whole screen, then the band rule.
  EXPECT_EQ(ApplyFullScreenBand(CentredRect(640, 480, 640, 480)), (Rect{64, 48, 576, 432}));
  EXPECT_EQ(ApplyFullScreenBand(Rect{0, 0, 640, 479}), (Rect{0, 0, 640, 479}));
}

TEST(Geometry, DesktopClippingMovesTheSourceByHalfTheCut) {
  Rect src{0, 0, 256, 224}, dst{-10, -20, 700, 500};
  // The destination is cut 10 on the left, 20 at the top, 60 on the right and 20 at the bottom.
  // The source moves by half of each: 5, 10, 256 - 30 = 226, 224 - 10 = 214.
  ClipToDesktop(src, dst, 640, 480);
  EXPECT_EQ(dst, (Rect{0, 0, 640, 480}));
  EXPECT_EQ(src, (Rect{5, 10, 226, 214}));
  Rect inside{100, 100, 612, 484}, s2{0, 0, 256, 224};
  ClipToDesktop(s2, inside, 1024, 768);
  EXPECT_EQ(s2, (Rect{0, 0, 256, 224}));
}

TEST(Geometry, DisplaySizeMapAndBlitChoice) {
  DisplaySizeMap map;
  map.Set(512, 224, 256, 224);
  map.Set(512, 240, 256, 240);
  int dw = 0, dh = 0;
  ASSERT_TRUE(map.Find(512, 224, dw, dh));
  EXPECT_EQ(dw, 256);
  EXPECT_EQ(dh, 224);
  EXPECT_FALSE(map.Find(256, 224, dw, dh));
  // Setting a zero width erases the entry for 512x224 but leaves 512x240.
  map.Set(512, 224, 0, 224);  // a zero size erases the entry
  EXPECT_FALSE(map.Find(512, 224, dw, dh));
  EXPECT_TRUE(map.Find(512, 240, dw, dh));

  struct Case {
    int fw, fh, sw, sh;
    bool stretch;
    BlitKind kind;
    int pw, ph;
  };
  // Without stretch, the frame is presented at its own size even in a taller surface (256x222).
  // With stretch, equal sizes stay one to one, double height gives tall, double both gives double,
  // and anything else is scaled.
  const Case cases[] = {
      {256, 224, 256, 224, false, BlitKind::kOneToOne, 256, 224},
      {256, 222, 256, 240, false, BlitKind::kOneToOne, 256, 222},
      {256, 224, 256, 224, true, BlitKind::kOneToOne, 256, 224},
      {256, 224, 256, 448, true, BlitKind::kTall, 256, 448},
      {256, 224, 512, 448, true, BlitKind::kDouble, 512, 448},
      {256, 224, 512, 384, true, BlitKind::kScaled, 512, 384},
  };
  for (const Case& c : cases) {
    BlitPlan p = ChooseBlit(c.fw, c.fh, c.sw, c.sh, c.stretch);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.presentW, c.pw);
    EXPECT_EQ(p.presentH, c.ph);
  }
}

TEST(FrameBufferTest, SkipNineDrawsOneFrameInTen) {
  FrameBuffer fb;
  int drawn = 0;
  for (int i = 0; i < 30; ++i) {
    console::VideoRequest r;
    r.width = 520;
    r.height = 488;
    // With skip 9, only calls 0, 10 and 20 get pixels, with pitch 1040 = 520 * 2. The rest get a
    // null buffer and pitch 0.
    fb.Lock(r, 9);
    if (r.pixels) {
      ++drawn;
      EXPECT_EQ(i % 10, 0);
      EXPECT_EQ(r.pitch, 1040);
      // The whole requested area is the core's to write.
      std::memset(r.pixels, 0x5A, size_t(r.pitch) * r.height);
    } else {
      EXPECT_EQ(r.pitch, 0);
    }
  }
  EXPECT_EQ(drawn, 3);
  console::VideoRequest wrongDepth;
  wrongDepth.width = 520;
  wrongDepth.height = 488;
  wrongDepth.bitsPerPixel = 32;
  // A 32-bit request is refused even with no skipping.
  fb.Lock(wrongDepth, 0);
  EXPECT_EQ(wrongDepth.pixels, nullptr);
}

TEST(SoundQuartersTest, HandsOutTheQuarterJustLeft) {
  SoundQuarters q;
  uint32_t offset = 0;
  // A quarter is 7056 bytes = 1764 * 4. A call returns true only when the cursor has entered a new
  // quarter, and it hands out the offset of the quarter before it. Cursor 100 in quarter 0 gives
  // quarter 3 at 3 * 7056 = 21168. Cursor 28223 is in quarter 3, giving quarter 2 at 14112.
  ASSERT_TRUE(q.Next(100, offset));  // cursor in quarter 0, last quarter 3
  EXPECT_EQ(offset, 21168u);
  EXPECT_FALSE(q.Next(7055, offset));  // still quarter 0
  ASSERT_TRUE(q.Next(7056, offset));
  EXPECT_EQ(offset, 0u);
  ASSERT_TRUE(q.Next(28223, offset));  // jumped to quarter 3
  EXPECT_EQ(offset, 14112u);
  EXPECT_EQ(kSoundQuarterBytes, 7056u);
  EXPECT_EQ(kSoundQuarterFrames, 1764);
}

}  // namespace
}  // namespace shell
