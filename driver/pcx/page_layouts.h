// page_layouts.h: the page layouts the driver reads and writes: the rows of the core
// library's layout table, which the driver carries compiled in.
#ifndef ZAN_PCX_PAGE_LAYOUTS_H
#define ZAN_PCX_PAGE_LAYOUTS_H

#include <cstdint>

#include "pcx/header.h"
#include "zntiffn_layouts.h"

// PhotometricInterpretation of a row whose header palette decides: 0 (white is zero)
// when the first of its 16 colours is white, else 1.
constexpr int32_t kPhotometricByPalette = PCX_PHOTOMETRIC_BY_PALETTE;

// One accepted layout: the header's bits and planes, the page tags they stand for, and
// the palettes that go with them. Header validation, the tags made from a header and
// the header made from tags all read this one table.
using PageLayout = PcxPageLayout;

// The row of a header's BitsPerPixel and NPlanes, or null: the driver refuses the page.
const PageLayout *FindPageLayout(int32_t bitsPerPixel, int32_t planes);
// The row of a header, or null.
inline const PageLayout *LayoutOfHeader(const PcxHeader &h) { return FindPageLayout(h.BitsPerPixel, h.NPlanes); }
// The row whose tags are BitsPerSample and SamplesPerPixel, or null. Of rows that share
// them, the one of PlanarConfiguration planarConfig, else the first.
const PageLayout *TagLayout(int32_t bitsPerSample, int32_t samplesPerPixel, int32_t planarConfig = 0);
// True when more than one row has this BitsPerSample and SamplesPerPixel.
bool TagsShareLayouts(int32_t bitsPerSample, int32_t samplesPerPixel);

#endif  // ZAN_PCX_PAGE_LAYOUTS_H
