// raster.h: pixels of a page, decoded from its coded bytes and coded from an image.
#ifndef ZANHOST_RASTER_H
#define ZANHOST_RASTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "page_tags.h"

namespace zanhost {

// How an image's pixel values are read.
enum class PixelKind {
  Bilevel,  // one value per pixel: 0 black, 1 white
  Grey,     // one value per pixel, 0 black to 255 white
  Palette,  // one index per pixel into palette
  Colour,   // three values per pixel: red, green, blue
};

// A decoded image.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  PixelKind kind = PixelKind::Colour;
  int32_t bits = 8;             // bits of a palette index (1, 2, 4 or 8); 1 for Bilevel, else 8
  std::vector<uint8_t> pixels;  // rows top to bottom, no padding
  // Bilevel only, when set: pixels holds rows of (width + 7) / 8 bytes, 8 pixels a byte from the
  // high bit, 1 white, the bits past the width 0: the form of a 1-bit PCX line, PNG and TIFF row.
  bool packed = false;
  std::vector<Rgb> palette;     // Palette images only
  int32_t xDpi = 0, yDpi = 0;   // 0 when not known
  // The image says it has no absolute size (a page of 0 x 0 dpi; a TIFF or PNG whose resolution
  // has no unit): its page gets no resolution, where an image that says nothing gets 300 dpi.
  bool unitless = false;
};

// The palette of a one-plane page of 2 bits or more: its ColorMap, one entry per pixel value
// (missing entries black); a page without a ColorMap gets a grey ramp.
std::vector<Rgb> PagePalette(const PageInfo &info);

// Decodes a page; 1-bit pages follow the polarity of their PhotometricInterpretation, and come
// packed when packBilevel is set. Throws a Failure naming where when the layout is refused or
// the data ends early.
Image DecodePage(const PageInfo &info, const std::vector<uint8_t> &data, const std::string &where,
                 bool packBilevel = false);
// The same into image, whose pixel buffer is reused: a caller decoding many pages of one size
// then allocates nothing after the first.
void DecodePageInto(const PageInfo &info, const std::vector<uint8_t> &data, const std::string &where, bool packBilevel,
                    Image *image);

// The largest resolution a page can carry: the header keeps it in a signed 16-bit field.
constexpr int32_t kLargestDpi = 32767;

// The page tags and coded bytes that carry an image as a page of bits (1, 4, 8 or 24; see
// ConvertToBits): 1 bit, 4 or 8 bits with the image's palette (a grey image of 8 bits with the
// grey ramp), 8 bits in three planes. The driver writes the palette block of pages of 4 bits or
// more. An image without a resolution gets 300 dpi. Throws a Failure naming where.
struct CodedPage {
  PageInfo info;
  std::vector<uint8_t> data;
};
CodedPage EncodeImage(const Image &image, int32_t bits, const std::string &where);

// Makes a page read from one document fit to be written into another, its coded bytes unchanged
// where the driver can carry them. Returns an empty reason when the bytes stay as they are;
// otherwise recodes them and says why (a BytesPerLine the driver would not write back, or a
// white-is-zero 1-bit page, whose polarity the driver's writer cannot keep).
std::string PrepareCarriedPage(PageInfo *info, std::vector<uint8_t> *data, const std::string &where);

}  // namespace zanhost

#endif  // ZANHOST_RASTER_H
