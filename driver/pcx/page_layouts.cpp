// The page layouts: the core library's table, one row for each pair of header bits and
// planes the driver accepts. It is compiled in, so that checking a header calls nothing.
#include "pcx/page_layouts.h"

#include "host/zntiffn/layout_rows.h"
#include "znpcx.h"

static_assert(PCX_PLANAR_BY_LINE == PLANAR_BY_LINE, "the table's planar configuration is the driver's");

const PageLayout *FindPageLayout(int32_t bitsPerPixel, int32_t planes) {
  for (const PageLayout &row : kPcxPageLayoutRows) {
    if (row.bitsPerPixel == bitsPerPixel && row.planes == planes) return &row;
  }
  return nullptr;
}

const PageLayout *TagLayout(int32_t bitsPerSample, int32_t samplesPerPixel, int32_t planarConfig) {
  const PageLayout *first = nullptr;
  for (const PageLayout &row : kPcxPageLayoutRows) {
    if (row.bitsPerSample != bitsPerSample || row.samplesPerPixel != samplesPerPixel) continue;
    if (row.planarConfig == planarConfig) return &row;
    if (!first) first = &row;
  }
  return first;
}

bool TagsShareLayouts(int32_t bitsPerSample, int32_t samplesPerPixel) {
  int32_t rows = 0;
  for (const PageLayout &row : kPcxPageLayoutRows)
    rows += row.bitsPerSample == bitsPerSample && row.samplesPerPixel == samplesPerPixel;
  return rows > 1;
}
