// image_depth.h: an image's colours, and the page depth an image is coded at.
#ifndef ZANHOST_IMAGE_DEPTH_H
#define ZANHOST_IMAGE_DEPTH_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster.h"

namespace zanhost {

// Bytes of one row of a packed image.
size_t PackedRowBytes(const Image &image);
// The image with a byte per pixel: a packed one unpacked, any other as it is.
Image Unpacked(Image image);

// The colour of pixel i (counted along the rows) of an image of a byte per pixel.
Rgb PixelColour(const Image &image, size_t i);

// True when every entry is a grey (red, green and blue equal).
bool AllGrey(const std::vector<Rgb> &palette);

// True when the palette is the grey ramp of bits (entry i of 2^bits is i * 255 / (2^bits - 1)),
// so that its indices are grey levels.
bool IsGreyRamp(const std::vector<Rgb> &palette, int32_t bits);

// The depth a page gets by default: 1 for a bi-level image (a Bilevel one, or a palette of black
// and white only), 4 for a palette of up to 16 colours, 8 for other palettes and for greys, 24
// for colour.
int32_t NaturalBits(const Image &image);

// The image in the kind that a page of bits (1, 4, 8 or 24) codes: Bilevel for 1 (a threshold
// at half brightness), Palette of up to 16 colours for 4 (greys take 16 levels), Palette or Grey
// for 8, Colour for 24. Throws a Failure naming where when the image has more colours than the
// depth holds.
Image ConvertToBits(const Image &image, int32_t bits, const std::string &where);

}  // namespace zanhost

#endif  // ZANHOST_IMAGE_DEPTH_H
