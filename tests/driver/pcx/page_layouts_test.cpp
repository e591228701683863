// The page layout table read in its three directions: the header check, the tags made
// from a header and the header made from tags; and the layouts are the codec's.
#include <gtest/gtest.h>

#include "pcx/page_layouts.h"
#include "driver/pcx/page_support.h"
#include "support/memory_io.h"
#include "zntiffn_codec.h"
#include "zntiffn_layouts.h"

using namespace pagetest;
using zantest::MemoryIo;

namespace {

// Searches the codec's own list of kinds without going through FindPageLayout, so the test below
// compares two separate answers.
bool CodecHandles(int32_t bits, int32_t planes) {
  int32_t count = 0;
  const PcxRleLayoutKind *kinds = PcxRleLayoutKinds(&count);
  for (int32_t i = 0; i < count; ++i) {
    if (kinds[i].bitsPerPixel == bits && kinds[i].planes == planes) return true;
  }
  return false;
}

}  // namespace

// Tries all 33 * 5 = 165 pairs, zeros included, so that pairs outside the table are shown to be
// refused as well as its rows accepted.
TEST(PageLayouts, HeaderCheckAcceptsTheTableRowsWhichAreTheCodecsLayouts) {
  uint8_t header[kPcxHeaderSize];
  for (int32_t bits = 0; bits <= 32; ++bits) {
    for (int32_t planes = 0; planes <= 4; ++planes) {
      SCOPED_TRACE(testing::Message() << bits << " bits x " << planes);
      // A fresh header each time leaves the two fields set below as the only difference between
      // runs.
      InitHeader(header);
      AsHeader(header)->BitsPerPixel = static_cast<uint8_t>(bits);
      AsHeader(header)->NPlanes = static_cast<uint8_t>(planes);
      const PageLayout *row = FindPageLayout(bits, planes);
      EXPECT_EQ(ValidateHeader(header), row ? RC_OK : RC_BAD_FORMAT);
      EXPECT_EQ(row != nullptr, CodecHandles(bits, planes));
      if (row) {
        // Compares pointers, not contents: the three tag values must lead back to this very row,
        // so two rows with the same three values would fail here.
        EXPECT_EQ(TagLayout(row->bitsPerSample, row->samplesPerPixel, row->planarConfig), row);
      }
    }
  }
}

// Each row written from its tags reads back as the same row, with its palettes.
TEST(PageLayouts, EveryRowRoundTripsThroughAPcxFile) {
  int32_t count = 0;
  const PcxPageLayout *rows = PcxRleLayoutTable(&count);
  for (int32_t i = 0; i < count; ++i) {
    const PageLayout *row = FindPageLayout(rows[i].bitsPerPixel, rows[i].planes);
    ASSERT_TRUE(row);
    const int32_t bits = row->bitsPerPixel;
    SCOPED_TRACE(testing::Message() << bits << " bits x " << row->planes);
    // Each row uses the same file name, so what the row before it wrote must not be there to open.
    MemoryIo::Get().Reset();
    const std::vector<uint8_t> data = Bytes(90, static_cast<uint8_t>(bits));
    {
      // This block closes the page and then the document before the bytes are looked at, so the
      // second open has only the file to go by.
      DocumentPtr doc = OpenMemory("layout.pcx");
      ASSERT_TRUE(doc);
      PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
      ASSERT_TRUE(page);
      // kPhotometricByPalette marks a row whose value depends on the colours and is not itself a
      // value for the tag, so 1 is written instead.
      const int32_t photometric = row->photometric == kPhotometricByPalette ? 1 : row->photometric;
      DescribePage(page, 20, 3, row->bitsPerSample, row->samplesPerPixel, photometric);
      SetValue(page, TAG_PLANAR_CONFIG, row->planarConfig);
      WriteData(page, data);
      ASSERT_EQ(ZanPcxPageClose(page), 0);
    }
    const std::vector<uint8_t> file = MemoryIo::Get().files["layout.pcx"];
    const PcxHeader h = HeaderAt(file);
    EXPECT_EQ(h.BitsPerPixel, row->bitsPerPixel);
    EXPECT_EQ(h.NPlanes, row->planes);
    // The data is stored as given: header and data make 128 + 90 = 218 bytes, and only rows that
    // carry a block add to that.
    EXPECT_EQ(file.size(), kPcxHeaderSize + data.size() + (row->carriesBlock ? kPalette256Size : 0));
    if (row->blackWhiteHeader) {
      // Two colours of three bytes each: entry 0 is black and entry 1 is white.
      const uint8_t blackWhite[6] = {0, 0, 0, 255, 255, 255};
      EXPECT_EQ(memcmp(h.Palette16, blackWhite, 6), 0);
    }

    DocumentPtr again = OpenMemory("layout.pcx");
    ASSERT_TRUE(again);
    PcxPage *page = OpenPage(again.get(), 1, PAGE_READ);
    ASSERT_TRUE(page);
    EXPECT_EQ(Value(page, TAG_BITS_PER_SAMPLE), row->bitsPerSample);
    EXPECT_EQ(Value(page, TAG_SAMPLES_PER_PIXEL), row->samplesPerPixel);
    EXPECT_EQ(Value(page, TAG_PLANAR_CONFIG), row->planarConfig);
    // A row that goes by the palette fixes no single value, so there is nothing in the table to
    // compare with.
    if (row->photometric != kPhotometricByPalette) {
      EXPECT_EQ(Value(page, TAG_PHOTOMETRIC), row->photometric);
    }
    EXPECT_EQ(page->colorCount, row->colorCount);
    // Only a row without colours, such as 8 bits in 3 planes, may come back without a map.
    EXPECT_EQ(ColorMap(page).empty(), row->colorCount == 0);
    // Equal data also shows that a palette block behind it was not read as part of the page.
    EXPECT_EQ(ReadData(page), data);
    ZanPcxPageClose(page);
  }
}
