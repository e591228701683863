// The PCX header record: defaults of a new page, validation, BytesPerLine and palettes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pcx/header.h"
#include "znpcx.h"

namespace {

// Exercises the header helpers on a plain 128-byte buffer, with no document or file open.
// InitHeader fills the buffer, AsHeader lets a test change single fields, and ValidateHeader
// judges the result; the BytesPerLine and palette conversions are checked as plain functions of
// their arguments.
TEST(PcxHeader, NewHeaderHoldsTheDefaultsAndNothingElse) {
  uint8_t header[128];
  // A byte InitHeader failed to write would keep 0xEE and fail a comparison below.
  memset(header, 0xEE, sizeof header);
  InitHeader(header);
  // Little-endian words: Xmax is 0 and Ymax -1, a window one pixel wide and no rows high; both
  // resolutions are 0x012C, 300.
  const uint8_t first16[16] = {0x0A, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0xFF, 0xFF, 0x2C, 0x01, 0x2C, 0x01};
  EXPECT_EQ(0, memcmp(header, first16, 16));
  for (int i = 0; i < 16; ++i) {  // the grey ramp of Palette16
    for (int c = 0; c < 3; ++c) EXPECT_EQ(17 * i, header[16 + 3 * i + c]) << "entry " << i;
  }
  // BytesPerLine is 0x013E, 318, the final form for 2544 pixels at 1 bit.
  const uint8_t planes[6] = {0x00, 0x01, 0x3E, 0x01, 0x01, 0x00};
  EXPECT_EQ(0, memcmp(header + 64, planes, 6));
  for (int i = 70; i < 128; ++i) EXPECT_EQ(0, header[i]) << "byte " << i;
  EXPECT_EQ(RC_OK, ValidateHeader(header));
}

TEST(PcxHeader, ValidationLooksAtEncodingDepthAndPlanesOnly) {
  struct Case {
    uint8_t encoding, bits, planes;
    int32_t expected;
  };
  // Only encoding 1 passes, with one plane of 1, 2, 4 or 8 bits or three planes of 8.
  const Case cases[] = {
      {1, 1, 1, RC_OK},         {1, 2, 1, RC_OK},         {1, 4, 1, RC_OK},
      {1, 8, 1, RC_OK},         {1, 8, 3, RC_OK},         {1, 8, 2, RC_BAD_FORMAT},
      {1, 4, 4, RC_BAD_FORMAT}, {1, 24, 1, RC_BAD_FORMAT}, {1, 3, 1, RC_BAD_FORMAT},
      {1, 0, 1, RC_BAD_FORMAT}, {1, 1, 3, RC_BAD_FORMAT}, {1, 1, 0, RC_BAD_FORMAT},
      {0, 8, 1, RC_BAD_FORMAT}, {2, 1, 1, RC_BAD_FORMAT},
  };
  for (const Case &c : cases) {
    uint8_t header[128];
    InitHeader(header);
    PcxHeader *h = AsHeader(header);
    h->Manufacturer = 0;  // never examined
    h->Xmax = -5;         // nor the window
    h->Encoding = c.encoding, h->BitsPerPixel = c.bits, h->NPlanes = c.planes;
    EXPECT_EQ(c.expected, ValidateHeader(header))
        << "encoding " << int(c.encoding) << " bits " << int(c.bits) << " planes " << int(c.planes);
  }
}

TEST(PcxHeader, BytesPerLineInBothForms) {
  struct Case {
    int32_t width, bits, finalForm, provisionalForm;
  };
  // Width 16 at 1 bit: 15 gives (15 + 8) >> 3 = 2, already even; 16 gives 3, rounded up to 4.
  const Case cases[] = {
      {1, 1, 2, 2},       {16, 1, 2, 4},      {17, 1, 4, 4},     {17, 4, 10, 10},
      {640, 8, 640, 642}, {641, 8, 642, 642}, {2544, 1, 318, 320}, {100, 1, 14, 14},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.finalForm, BytesPerLineRule(c.width - 1, c.bits)) << c.width << " at " << c.bits;
    EXPECT_EQ(c.provisionalForm, BytesPerLineRule(c.width, c.bits)) << c.width << " at " << c.bits;
  }
  EXPECT_EQ(0, BytesPerLineRule(-1, 1));  // an empty window
  // Products beyond 32 bits keep the low 16 bits that 32-bit arithmetic gives (and no overflow).
  EXPECT_EQ(static_cast<int16_t>(((((0x7FFFFFFFu * 8u) + 8u) >> 3) + 1u) & ~1u),
            BytesPerLineRule(0x7FFFFFFF, 8));
}

TEST(PcxHeader, PaletteBytesAndColorMapValues) {
  // The byte fills both halves of the 16-bit value, so 255 reaches 65535 and taking the high byte
  // restores it.
  EXPECT_EQ(0x8080, PaletteByteToColor(0x80));
  EXPECT_EQ(0, PaletteByteToColor(0));
  EXPECT_EQ(65535, PaletteByteToColor(255));
  EXPECT_EQ(0x12, ColorToPaletteByte(0x12AB));
  for (int b = 0; b < 256; ++b) EXPECT_EQ(b, ColorToPaletteByte(PaletteByteToColor(static_cast<uint8_t>(b))));
}

}  // namespace
