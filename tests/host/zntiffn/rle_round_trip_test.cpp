// The PCX run-length codec: every layout packs, codes and decodes back to the same pixels.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "zntiffn_codec.h"
#include "zntiffn_layouts.h"

namespace {

using Bytes = std::vector<uint8_t>;

PcxRleLayout Layout(int32_t width, int32_t height, int32_t bits, int32_t planes, int32_t bytesPerLine = -1) {
  return {width, height, bits, planes, bytesPerLine >= 0 ? bytesPerLine : PcxRleBytesPerLine(width, bits)};
}

// Pixels with runs of every length, so that single bytes, long runs and split runs all occur.
Bytes MakePixels(const PcxRleLayout &l, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes px(static_cast<size_t>(PcxRleRowSize(&l)) * l.height);
  const int maxValue = (1 << l.bitsPerPixel) - 1;
  for (size_t i = 0; i < px.size();) {
    size_t run = 1 + rng() % 90;
    uint8_t v = static_cast<uint8_t>(rng() % 4 == 0 ? maxValue : rng() % (maxValue + 1));
    for (; run > 0 && i < px.size(); --run) px[i++] = v;
  }
  return px;
}

// Codes a whole image line by line, as a writer does.
Bytes EncodeImage(const PcxRleLayout &l, const Bytes &pixels) {
  const int32_t rowSize = PcxRleRowSize(&l), lineSize = PcxRleLineSize(&l);
  Bytes line(static_cast<size_t>(lineSize)), coded, out(static_cast<size_t>(PcxRleEncodeBound(&l)));
  for (int32_t y = 0; y < l.height; ++y) {
    EXPECT_EQ(PcxRlePackRow(&l, pixels.data() + size_t(y) * rowSize, rowSize, line.data(), lineSize), 0);
    int32_t written = -1;
    EXPECT_EQ(PcxRleEncodeLine(&l, line.data(), lineSize, out.data(), int32_t(out.size()), &written), 0);
    coded.insert(coded.end(), out.begin(), out.begin() + written);
  }
  return coded;
}

Bytes DecodePixels(const PcxRleLayout &l, const Bytes &coded, Bytes *lines = nullptr) {
  const int32_t rowSize = PcxRleRowSize(&l), lineSize = PcxRleLineSize(&l);
  Bytes raw(static_cast<size_t>(lineSize) * l.height), px(static_cast<size_t>(rowSize) * l.height);
  int32_t done = -1, used = -1;
  EXPECT_EQ(PcxRleDecodeImage(&l, coded.data(), int32_t(coded.size()), raw.data(), int32_t(raw.size()), &done, &used), 0);
  EXPECT_EQ(done, l.height);
  EXPECT_EQ(used, int32_t(coded.size()));
  for (int32_t y = 0; y < l.height; ++y)
    EXPECT_EQ(PcxRleUnpackRow(&l, raw.data() + size_t(y) * lineSize, lineSize, px.data() + size_t(y) * rowSize, rowSize), 0);
  if (lines) *lines = raw;
  return px;
}

}  // namespace

// Every accepted layout, with widths that fill the last byte, leave bits over, or need padding.
TEST(CodecRoundTrip, EveryLayoutAndPadding) {
  struct Case { int32_t width, bits, planes, extraPadding; };
  const Case cases[] = {
      {1, 1, 1, 0}, {16, 1, 1, 0}, {17, 1, 1, 0}, {2544, 1, 1, 0}, {37, 1, 1, 6},
      {3, 2, 1, 0}, {41, 2, 1, 2}, {5, 4, 1, 0}, {33, 4, 1, 0},
      {1, 8, 1, 0}, {37, 8, 1, 0}, {200, 8, 1, 4}, {1, 8, 3, 0}, {37, 8, 3, 0}, {64, 8, 3, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " px, " << c.bits << " bits, " << c.planes << " planes");
    PcxRleLayout l = Layout(c.width, 7, c.bits, c.planes);
    l.bytesPerLine += c.extraPadding;
    ASSERT_EQ(PcxRleCheckLayout(&l), 0);
    Bytes pixels = MakePixels(l, uint32_t(c.width * 31 + c.bits));
    Bytes lines;
    EXPECT_EQ(DecodePixels(l, EncodeImage(l, pixels), &lines), pixels);
    // The padding after each plane's pixels is zero, whatever the pixels were.
    const int64_t packed = (int64_t{l.width} * l.bitsPerPixel + 7) / 8;
    const int usedBits = int((int64_t{l.width} * l.bitsPerPixel) % 8);
    for (size_t row = 0; row < lines.size(); row += size_t(l.bytesPerLine)) {
      for (int64_t b = packed; b < l.bytesPerLine; ++b) ASSERT_EQ(lines[row + b], 0);
      if (usedBits) {
        ASSERT_EQ(lines[row + packed - 1] & (0xFF >> usedBits), 0);
      }
    }
  }
}

// The bit order of packed pixels: the first pixel in the most significant bits.
TEST(CodecRoundTrip, PacksFromTheHighBitsDown) {
  struct Case { int32_t bits; Bytes pixels; Bytes line; };
  const Case cases[] = {
      {1, {1, 0, 0, 0, 0, 0, 0, 1, 1}, {0x81, 0x80}},
      {2, {3, 0, 1, 2, 1}, {0xC6, 0x40}},
      {4, {0xA, 0x5, 0xF}, {0xA5, 0xF0}},
  };
  for (const Case &c : cases) {
    PcxRleLayout l = Layout(int32_t(c.pixels.size()), 1, c.bits, 1);
    Bytes line(static_cast<size_t>(l.bytesPerLine), 0xEE);
    ASSERT_EQ(PcxRlePackRow(&l, c.pixels.data(), int32_t(c.pixels.size()), line.data(), int32_t(line.size())), 0);
    EXPECT_EQ(line, c.line) << c.bits << " bits";
  }
  // Three planes: all reds, then all greens, then all blues, each padded.
  PcxRleLayout rgb = Layout(3, 1, 8, 3);
  const Bytes px = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Bytes line(12);
  ASSERT_EQ(PcxRlePackRow(&rgb, px.data(), 9, line.data(), 12), 0);
  EXPECT_EQ(line, (Bytes{1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0}));
}

// The coded form: literal bytes, the count byte for values of 0xC0 and up, runs split at 63 and at plane ends.
TEST(CodecRoundTrip, CodedFormOfRuns) {
  struct Case { PcxRleLayout layout; Bytes line; Bytes coded; };
  const Case cases[] = {
      {Layout(4, 1, 8, 1), {1, 2, 2, 0xC0}, {1, 0xC2, 2, 0xC1, 0xC0}},
      {Layout(64, 1, 8, 1), Bytes(64, 7), {0xFF, 7, 7}},
      {Layout(126, 1, 8, 1), Bytes(126, 0), {0xFF, 0, 0xFF, 0}},
      // Equal bytes across the end of a plane are two runs.
      {Layout(2, 1, 8, 3), {5, 5, 5, 5, 9, 9}, {0xC2, 5, 0xC2, 5, 0xC2, 9}},
  };
  for (const Case &c : cases) {
    Bytes out(static_cast<size_t>(PcxRleEncodeBound(&c.layout)));
    int32_t written = -1;
    ASSERT_EQ(PcxRleEncodeLine(&c.layout, c.line.data(), int32_t(c.line.size()), out.data(), int32_t(out.size()), &written), 0);
    out.resize(static_cast<size_t>(written));
    EXPECT_EQ(out, c.coded);
  }
}

// A worst-case line fills exactly the bound; one byte less is refused without writing past the buffer.
TEST(CodecRoundTrip, EncoderKeepsToItsOutput) {
  PcxRleLayout l = Layout(10, 1, 8, 1);
  Bytes line = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA};
  const int32_t bound = PcxRleEncodeBound(&l);
  EXPECT_EQ(bound, 20);
  Bytes exact(static_cast<size_t>(bound));
  int32_t written = -1;
  EXPECT_EQ(PcxRleEncodeLine(&l, line.data(), 10, exact.data(), bound, &written), 0);
  EXPECT_EQ(written, 20);
  auto shortBuffer = std::make_unique<uint8_t[]>(size_t(bound - 1));  // heap, so that an overrun is caught
  EXPECT_EQ(PcxRleEncodeLine(&l, line.data(), 10, shortBuffer.get(), bound - 1, &written), PCX_RLE_E_SPACE);
  EXPECT_EQ(PcxRleEncodeLine(&l, line.data(), 9, exact.data(), bound, &written), PCX_RLE_E_SPACE);
}

// The BytesPerLine that writers use: whole bytes, rounded up to an even number.
TEST(CodecLayout, BytesPerLineAndChecks) {
  struct Case { int32_t width, bits, expected; };
  const Case cases[] = {{0, 1, 0}, {1, 1, 2}, {16, 1, 2}, {17, 1, 4}, {17, 4, 10}, {640, 8, 640},
                        {641, 8, 642}, {2544, 1, 318}, {3, 2, 2}, {32767, 8, PCX_RLE_E_LAYOUT},
                        {-1, 1, PCX_RLE_E_LAYOUT}, {10, 3, PCX_RLE_E_LAYOUT}};
  for (const Case &c : cases) EXPECT_EQ(PcxRleBytesPerLine(c.width, c.bits), c.expected) << c.width << "x" << c.bits;

  const PcxRleLayout refused[] = {
      {10, 1, 8, 2, 10}, {10, 1, 4, 4, 10}, {10, 1, 24, 1, 30}, {10, 1, 0, 1, 2}, {10, 1, 3, 1, 4},
      {10, 1, 8, 1, 9},  {-1, 1, 8, 1, 2},  {1, -1, 8, 1, 2},   {1, 1, 8, 1, 32768}, {1, 1, 1, 1, -2},
  };
  for (const PcxRleLayout &l : refused)
    EXPECT_EQ(PcxRleCheckLayout(&l), PCX_RLE_E_LAYOUT) << l.width << " " << l.bitsPerPixel << "x" << l.planes;
  // An odd BytesPerLine, as some writers produce, is accepted.
  PcxRleLayout odd{37, 1, 8, 1, 37};
  EXPECT_EQ(PcxRleCheckLayout(&odd), 0);
  EXPECT_EQ(PcxRleCheckLayout(nullptr), PCX_RLE_E_NULL);
}

// The codec accepts exactly the layouts it lists.
TEST(CodecLayout, AcceptsExactlyTheListedKinds) {
  int32_t count = -1;
  const PcxRleLayoutKind *kinds = PcxRleLayoutKinds(&count);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(PcxRleLayoutKinds(nullptr), kinds);
  // They are the rows of the layout table, in its order.
  int32_t rows = -1;
  const PcxPageLayout *table = PcxRleLayoutTable(&rows);
  ASSERT_EQ(rows, count);
  EXPECT_EQ(PcxRleLayoutTable(nullptr), table);
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(kinds[i].bitsPerPixel, table[i].bitsPerPixel);
    EXPECT_EQ(kinds[i].planes, table[i].planes);
  }
  for (int32_t bits = 0; bits <= 32; ++bits) {
    for (int32_t planes = 0; planes <= 4; ++planes) {
      bool listed = false;
      for (int32_t i = 0; i < count; ++i) listed |= kinds[i].bitsPerPixel == bits && kinds[i].planes == planes;
      const PcxRleLayout l{3, 1, bits, planes, 4 * 3};
      EXPECT_EQ(PcxRleCheckLayout(&l), listed ? 0 : PCX_RLE_E_LAYOUT) << bits << " bits x " << planes;
    }
  }
}
