// png_io.h: PNG files in and out, through libpng.
#ifndef ZANHOST_PNG_IO_H
#define ZANHOST_PNG_IO_H

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace zanhost {

// Reads a PNG: a 1-bit grey image is Bilevel, other greys Grey, a palette image Palette, the rest
// Colour. 16-bit samples keep their high byte; transparency (an alpha channel or a tRNS chunk) is laid
// over white. Throws a Failure.
Image ReadPng(const std::string &path);

// The PNG of an image. Throws a Failure naming where.
std::vector<uint8_t> EncodePng(const Image &image, const std::string &where);

}  // namespace zanhost

#endif  // ZANHOST_PNG_IO_H
