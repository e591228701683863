// page_tags.h: the image properties a page's tags carry, read and written as one record.
#ifndef ZANHOST_PAGE_TAGS_H
#define ZANHOST_PAGE_TAGS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zntiffn.h"

namespace zanhost {

// One palette entry, 8 bits per component.
using Rgb = std::array<uint8_t, 3>;

// The page tags a host reads and sets.
struct PageInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 1;          // BitsPerSample: bits of one pixel in one plane
  int32_t planes = 1;        // SamplesPerPixel
  int32_t planarConfig = 1;  // PlanarConfiguration: 1, or PLANAR_BY_LINE for planes that follow each other
  int32_t photometric = 1;   // 0 white is zero, 1 black is zero, 2 RGB, 3 palette
  int32_t bytesPerLine = 0;  // bytes of one plane's scan line
  int32_t xPosition = 0;
  int32_t yPosition = 0;
  int32_t version = 5;       // the header's version byte
  int32_t xResolution[2] = {0, 1};  // numerator, denominator
  int32_t yResolution[2] = {0, 1};
  std::vector<Rgb> palette;  // the ColorMap, as 8-bit entries; empty when the page has none
};

// Reads the page tags; throws a Failure naming where when a needed tag cannot be read. Given
// paletteEntries, the ColorMap's entries are only counted there and the palette is left empty:
// a caller that tells only how many there are reads many pages without a palette for each.
PageInfo ReadPageInfo(ZantTagList *tags, const std::string &where, size_t *paletteEntries = nullptr);
// Sets the tags of a page opened for writing; the ColorMap gets 256 entries, the rest 0.
void WritePageInfo(ZantTagList *tags, const PageInfo &info, const std::string &where);
// The name of a photometric interpretation value.
const char *PhotometricName(int32_t photometric);

}  // namespace zanhost

#endif  // ZANHOST_PAGE_TAGS_H
