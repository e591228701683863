// png_io.h: PNG files in and out, through libpng.
#ifndef ZANHOST_PNG_IO_H
#define ZANHOST_PNG_IO_H

#include <string>

#include "raster.h"

namespace zanhost {

// Reads a PNG: a 1-bit grey image is Bilevel, other greys Grey, a palette image Palette, the rest
// Colour. 16-bit samples keep their high byte; transparency is laid over white. Throws a Failure.
Image ReadPng(const std::string &path);

// Writes an image as a PNG, through a temporary name and a rename. Throws a Failure.
void WritePng(const std::string &path, const Image &image);

}  // namespace zanhost

#endif  // ZANHOST_PNG_IO_H
