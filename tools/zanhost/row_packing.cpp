// Scan lines of bits from the tool's images: the TIFF output and the Group 4 coding of pages.
#include "row_packing.h"

#include <algorithm>
#include <cstring>

#include "image_depth.h"

namespace zanhost {

void PackLine(const uint8_t *values, size_t count, int bits, uint8_t flip, uint8_t *line, size_t lineSize) {
  if (bits == 8) {
    memcpy(line, values, count);
    return;
  }
  memset(line, 0, lineSize);
  size_t i = 0;
  if (bits == 1)  // eight at a time: fax pages are most of what is written
    for (; i + 8 <= count; i += 8) {
      uint8_t byte = 0;
      for (size_t k = 0; k < 8; ++k) byte = uint8_t(byte << 1 | ((values[i + k] ^ flip) & 1));
      line[i / 8] = byte;
    }
  for (; i < count; ++i) {
    const size_t bit = i * size_t(bits);
    line[bit / 8] |= uint8_t(((values[i] ^ flip) & ((1u << bits) - 1)) << (8 - bits - bit % 8));
  }
}

void WhiteIsZeroRow(const Image &image, int32_t y, uint8_t *line, size_t lineSize) {
  if (!image.packed) {
    // A byte a pixel, 1 white: flipped, so that black is the one bits.
    PackLine(image.pixels.data() + size_t(y) * size_t(image.width), size_t(image.width), 1, 1, line, lineSize);
    return;
  }
  const size_t rowBytes = std::min(PackedRowBytes(image), lineSize);
  const uint8_t *row = image.pixels.data() + size_t(y) * PackedRowBytes(image);
  for (size_t i = 0; i < rowBytes; ++i) line[i] = uint8_t(~row[i]);
  if (rowBytes) line[rowBytes - 1] &= uint8_t(0xFF << (rowBytes * 8 - size_t(image.width)));
}

}  // namespace zanhost
