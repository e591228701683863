// The resolution guess of page open: fax and scanner widths, fax heights, trusted pairs.
#include "driver/pcx/page_support.h"

using namespace pagetest;

TEST(ResolutionGuess, FromWidthHeightAndHeader) {
  struct Case {
    int width, height, hdpi, vdpi;
    int32_t mode;
    int x, y;
  };
  const Case cases[] = {
      // Fax pages: 1728 is near 1700, so 200 across; fax heights give 100 down.
      {1728, 1100, 204, 98, PAGE_READ, 200, 100},
      {1728, 1400, 204, 98, PAGE_READ, 200, 100},
      {1728, 2200, 204, 98, PAGE_READ, 200, 200},
      {1700, 991, 72, 72, PAGE_READ, 200, 100},
      {1700, 990, 72, 72, PAGE_READ, 200, 200},
      {1700, 1209, 72, 72, PAGE_READ, 200, 100},
      {1700, 1210, 72, 72, PAGE_READ, 200, 200},
      {1700, 1261, 72, 72, PAGE_READ, 200, 100},
      {1700, 1539, 72, 72, PAGE_READ, 200, 100},
      {1700, 1540, 72, 72, PAGE_READ, 200, 200},
      // Within 32 pixels of a width of the table, and just beyond.
      {1732, 2200, 204, 98, PAGE_READ, 200, 200},
      {1733, 2200, 204, 98, PAGE_READ, 300, 300},
      {1668, 1100, 72, 72, PAGE_READ, 200, 100},
      {2040, 1100, 72, 72, PAGE_READ, 240, 240},
      {2550, 3300, 72, 72, PAGE_READ, 300, 300},
      {3400, 1100, 72, 72, PAGE_READ, 400, 400},
      {5100, 100, 150, 150, PAGE_READ, 600, 600},
      {640, 480, 72, 72, PAGE_READ, 300, 300},
      // Pairs taken as they are.
      {640, 480, 204, 196, PAGE_READ, 204, 196},
      {640, 480, 204, 198, PAGE_READ, 204, 198},
      {640, 480, 200, 200, PAGE_READ, 200, 200},
      {640, 480, 100, 100, PAGE_READ, 100, 100},
      {640, 480, 196, 204, PAGE_READ, 300, 300},
      // The header's values whatever they are.
      {640, 480, 72, 72, PAGE_READ | PAGE_KEEP_RESOLUTION, 72, 72},
      {1728, 1100, 204, 98, PAGE_READ | PAGE_KEEP_RESOLUTION, 204, 98},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.hdpi << "x" << c.vdpi
                                    << " mode " << c.mode);
    std::vector<uint8_t> bytes = zantest::PcxImage(1, 1, c.width, c.height, 64);
    PcxHeader h = HeaderAt(bytes);
    h.HDpi = static_cast<int16_t>(c.hdpi);
    h.VDpi = static_cast<int16_t>(c.vdpi);
    memcpy(bytes.data(), &h, sizeof h);
    std::string path = zantest::TempPath("dpi.pcx");
    ASSERT_TRUE(zantest::WriteBytes(path, bytes));
    DocumentPtr doc = OpenLocal(path);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, c.mode);
    ASSERT_TRUE(page);
    EXPECT_EQ(Resolution(page, TAG_X_RESOLUTION), std::make_pair(c.x, 1));
    EXPECT_EQ(Resolution(page, TAG_Y_RESOLUTION), std::make_pair(c.y, 1));
  }
}

// Width and height are signed 16-bit numbers: a window from 32767 to -31070 spans
// -63836 pixels in 32 bits, which is 1700 in 16, a fax width.
TEST(ResolutionGuess, SizeTakenAsSixteenBits) {
  std::vector<uint8_t> bytes = zantest::PcxImage(1, 1, 1700, 1100, 64);
  PcxHeader h = HeaderAt(bytes);
  h.Xmin = 32767;
  h.Xmax = -31070;
  h.HDpi = h.VDpi = 72;
  memcpy(bytes.data(), &h, sizeof h);
  std::string path = zantest::TempPath("wrap.pcx");
  ASSERT_TRUE(zantest::WriteBytes(path, bytes));
  DocumentPtr doc = OpenLocal(path);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  EXPECT_EQ(Resolution(page, TAG_X_RESOLUTION), std::make_pair(200, 1));
  EXPECT_EQ(Resolution(page, TAG_Y_RESOLUTION), std::make_pair(100, 1));
}
