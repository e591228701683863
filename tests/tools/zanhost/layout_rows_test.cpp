// Every row of the codec's layout table, end to end: a page written and read back through the
// driver, then described by zanhost info, found sound by check, and rendered as netpbm's
// pcxtoppm (an independent decoder) and the row's promise give it. A row that the driver, the
// codec or the tool mishandles fails here, whichever part it is.
#include <gtest/gtest.h>

#include "driver/pcx/page_support.h"
#include "tools/zanhost/tool_runner.h"
#include "zntiffn_codec.h"
#include "zntiffn_layouts.h"

namespace {

using pagetest::DocumentPtr;
using tooltest::Pixels;
using tooltest::Quote;

constexpr int32_t kWidth = 13, kHeight = 5;  // a line that ends inside a byte

std::vector<tooltest::Bytes> Rows(const PcxPageLayout &row) {
  const int32_t levels = 1 << row.bitsPerSample;
  std::vector<tooltest::Bytes> rows(kHeight, tooltest::Bytes(size_t(kWidth * row.samplesPerPixel)));
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      for (int32_t s = 0; s < row.samplesPerPixel; ++s)
        rows[y][size_t(x * row.samplesPerPixel + s)] = uint8_t((x * 37 + y * 11 + s * 101) % levels);
  return rows;
}

// A palette of distinct colours, 8 bits each, for the pages that have one.
tooltest::Bytes Palette(int32_t entries) {
  tooltest::Bytes rgb;
  for (int32_t i = 0; i < entries; ++i)
    for (int32_t c : {i * 53 + 7, i * 97 + 20, 250 - i * 29}) rgb.push_back(uint8_t(c & 0xFF));
  return rgb;
}

// The colours the row promises for the pixels: RGB samples, black and white (black at 0), or
// palette entries.
Pixels Expected(const PcxPageLayout &row, const std::vector<tooltest::Bytes> &rows) {
  const tooltest::Bytes palette = Palette(row.colorCount);
  Pixels p;
  p.width = kWidth;
  p.height = kHeight;
  for (const tooltest::Bytes &r : rows)
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint8_t *s = r.data() + x * row.samplesPerPixel;
      for (int32_t c = 0; c < 3; ++c)
        p.rgb.push_back(row.colorCount == 0 ? s[c] : row.colorCount == 2 ? uint8_t(s[0] ? 255 : 0)
                                                                          : palette[size_t(s[0] * 3 + c)]);
    }
  return p;
}

// The coded scan lines of the rows, through the codec.
tooltest::Bytes Coded(const PcxPageLayout &row, const std::vector<tooltest::Bytes> &rows) {
  const PcxRleLayout layout{kWidth, kHeight, row.bitsPerPixel, row.planes,
                            PcxRleBytesPerLine(kWidth, row.bitsPerPixel)};
  const int32_t lineSize = PcxRleLineSize(&layout);
  EXPECT_GT(lineSize, 0);
  tooltest::Bytes line(size_t(std::max(lineSize, 1))), out(size_t(std::max(2 * lineSize, 1))), data;
  for (const tooltest::Bytes &r : rows) {
    int32_t written = 0;
    EXPECT_EQ(PcxRlePackRow(&layout, r.data(), int32_t(r.size()), line.data(), lineSize), 0);
    EXPECT_EQ(PcxRleEncodeLine(&layout, line.data(), lineSize, out.data(), int32_t(out.size()), &written), 0);
    data.insert(data.end(), out.begin(), out.begin() + written);
  }
  return data;
}

// Writes the page through the driver as a host would, from the row's tags.
void WritePage(const std::string &path, const PcxPageLayout &row, const tooltest::Bytes &data) {
  DocumentPtr doc;
  PcxPage *page = pagetest::OpenNewPage(path, FORMAT_PCX, &doc);
  ASSERT_TRUE(page);
  const int32_t photometric = row.photometric == PCX_PHOTOMETRIC_BY_PALETTE ? 1 : row.photometric;
  pagetest::DescribePage(page, kWidth, kHeight, row.bitsPerSample, row.samplesPerPixel, photometric);
  pagetest::SetValue(page, TAG_PLANAR_CONFIG, row.planarConfig);
  if (row.colorCount > 2) {
    const tooltest::Bytes rgb = Palette(row.colorCount);
    std::vector<uint16_t> map(768, 0);
    for (int32_t i = 0; i < row.colorCount; ++i)
      for (int32_t c = 0; c < 3; ++c) map[size_t(c * 256 + i)] = uint16_t(rgb[size_t(i * 3 + c)] * 257);
    pagetest::SetColorMap(page, map);
  }
  pagetest::WriteData(page, data);
  ASSERT_EQ(ZanPcxPageClose(page), 0);
  ZanPcxDocClose(doc.get());
}

// Reads the page back through the driver: the row's header fields, tags and the same data.
void ReadPage(const std::string &path, const PcxPageLayout &row, const tooltest::Bytes &data) {
  const PcxHeader h = pagetest::HeaderAt(zantest::ReadBytes(path));
  EXPECT_EQ(h.BitsPerPixel, row.bitsPerPixel);
  EXPECT_EQ(h.NPlanes, row.planes);
  DocumentPtr doc = pagetest::OpenLocal(path);
  ASSERT_TRUE(doc);
  PcxPage *page = pagetest::OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  EXPECT_EQ(pagetest::Value(page, TAG_BITS_PER_SAMPLE), row.bitsPerSample);
  EXPECT_EQ(pagetest::Value(page, TAG_SAMPLES_PER_PIXEL), row.samplesPerPixel);
  EXPECT_EQ(pagetest::Value(page, TAG_PLANAR_CONFIG), row.planarConfig);
  EXPECT_EQ(pagetest::Value(page, TAG_PHOTOMETRIC), row.photometric == PCX_PHOTOMETRIC_BY_PALETTE ? 1 : row.photometric);
  EXPECT_EQ(pagetest::ColorMap(page).empty(), row.colorCount == 0);
  EXPECT_EQ(pagetest::ReadData(page), data);
  ZanPcxPageClose(page);
}

}  // namespace

TEST(LayoutRows, EveryRowIsWrittenReadCheckedAndRenderedAsPcxtoppmDecodesIt) {
  int32_t count = 0;
  const PcxPageLayout *rows = PcxRleLayoutTable(&count);
  ASSERT_TRUE(rows);
  ASSERT_GT(count, 0);
  tooltest::TempDir dir;
  for (int32_t i = 0; i < count; ++i) {
    const PcxPageLayout &row = rows[i];
    SCOPED_TRACE(testing::Message() << row.bitsPerPixel << " bits x " << row.planes << " planes");
    const std::string file = dir / ("row" + std::to_string(i) + ".pcx");
    const std::vector<tooltest::Bytes> pixelRows = Rows(row);
    const tooltest::Bytes data = Coded(row, pixelRows);
    WritePage(file, row, data);
    ReadPage(file, row, data);

    const std::string depth = std::to_string(row.bitsPerSample) + (row.bitsPerSample == 1 ? " bit x " : " bits x ") +
                              std::to_string(row.samplesPerPixel) + (row.samplesPerPixel == 1 ? " plane" : " planes");
    const tooltest::RunResult info = tooltest::ToolOk("info " + Quote(file));
    EXPECT_NE(info.out.find("13 x 5, " + depth), std::string::npos) << info.out;
    const tooltest::RunResult check = tooltest::ToolOk("check " + Quote(file));
    EXPECT_NE(check.out.find(": sound"), std::string::npos) << check.out;

    const Pixels expected = Expected(row, pixelRows);
    EXPECT_EQ(tooltest::DecodeWithPeer(tooltest::Peer::Netpbm, file, 0, dir), expected) << "pcxtoppm";
    EXPECT_EQ(tooltest::Rendered(file, 1, dir), expected) << "zanhost render";
  }
}
