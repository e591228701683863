// page_layouts.h: the page layouts the driver reads and writes, each in one row.
#ifndef ZAN_PCX_PAGE_LAYOUTS_H
#define ZAN_PCX_PAGE_LAYOUTS_H

#include <cstdint>

#include "pcx/header.h"

// PhotometricInterpretation of a row whose header palette decides: 0 (white is zero)
// when the first of its 16 colours is white, else 1.
constexpr int32_t kPhotometricByPalette = -1;

// One accepted layout: the header's bits and planes, the page tags they stand for, and
// the palettes that go with them. Header validation, the tags made from a header and
// the header made from tags all read this one table.
struct PageLayout {
  uint8_t bitsPerPixel;     // header BitsPerPixel: bits of a pixel in one plane
  uint8_t planes;           // header NPlanes
  int32_t bitsPerSample;    // BitsPerSample tag
  int32_t samplesPerPixel;  // SamplesPerPixel tag
  int32_t planarConfig;     // PlanarConfiguration tag: 1, or PLANAR_BY_LINE
  int32_t photometric;      // PhotometricInterpretation tag, or kPhotometricByPalette
  int16_t colorCount;       // entries of the ColorMap tag; 0: the page has none
  bool carriesBlock;        // a 256-colour block may follow the data (a PCX page gets one at close)
  bool colorsFromBlock;     // the ColorMap comes from that block when there is one
  bool blackWhiteHeader;    // the header's palette is written as black, then white
};

// The row of a header's BitsPerPixel and NPlanes, or null: the driver refuses the page.
const PageLayout *HeaderLayout(int32_t bitsPerPixel, int32_t planes);
// The row of a header, or null.
inline const PageLayout *LayoutOf(const PcxHeader &h) { return HeaderLayout(h.BitsPerPixel, h.NPlanes); }
// The row whose tags are BitsPerSample and SamplesPerPixel, or null.
const PageLayout *TagLayout(int32_t bitsPerSample, int32_t samplesPerPixel);

#endif  // ZAN_PCX_PAGE_LAYOUTS_H
