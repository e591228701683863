// row_packing.h: an image's rows as the scan lines of a file that packs several pixels a byte.
#ifndef ZANHOST_ROW_PACKING_H
#define ZANHOST_ROW_PACKING_H

#include <cstddef>
#include <cstdint>

#include "raster.h"

namespace zanhost {

// Values of one byte each packed into a scan line of bits per value (1, 2, 4 or 8), the first in
// the high bits, each XORed with flip first.
void PackLine(const uint8_t *values, size_t count, int bits, uint8_t flip, uint8_t *line, size_t lineSize);

// Row y of a Bilevel image (packed or not) as a white-is-zero scan line of (width + 7) / 8 bytes,
// the bits past the width 0.
void WhiteIsZeroRow(const Image &image, int32_t y, uint8_t *line, size_t lineSize);

}  // namespace zanhost

#endif  // ZANHOST_ROW_PACKING_H
