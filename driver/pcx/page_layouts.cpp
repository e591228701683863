// The page layouts: one row for each pair of header bits and planes the driver accepts.
#include "pcx/page_layouts.h"

#include "znpcx.h"

namespace {

constexpr PageLayout kPageLayouts[] = {
    // bits planes  BPS SPP planar          photometric            colours block  fromBlock blackWhite
    {1, 1, 1, 1, 1, kPhotometricByPalette, 2, false, false, true},    // bi-level
    {2, 1, 2, 1, 1, kPhotometricByPalette, 4, false, false, false},   // 4 colours or grey levels
    {4, 1, 4, 1, 1, 3, 16, true, false, false},                       // 16 colours or grey levels
    {8, 1, 8, 1, 1, 3, 256, true, true, false},                       // 256 colours or grey levels
    {8, 3, 8, 3, PLANAR_BY_LINE, 2, 0, false, false, false},          // 24-bit RGB, planes by line
};

}  // namespace

const PageLayout *HeaderLayout(int32_t bitsPerPixel, int32_t planes) {
  for (const PageLayout &row : kPageLayouts) {
    if (row.bitsPerPixel == bitsPerPixel && row.planes == planes) return &row;
  }
  return nullptr;
}

const PageLayout *TagLayout(int32_t bitsPerSample, int32_t samplesPerPixel) {
  for (const PageLayout &row : kPageLayouts) {
    if (row.bitsPerSample == bitsPerSample && row.samplesPerPixel == samplesPerPixel) return &row;
  }
  return nullptr;
}
