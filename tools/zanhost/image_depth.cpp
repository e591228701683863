// Colours of images, and their conversion to the depth of a page.
#include "image_depth.h"

#include <map>

#include "failure.h"

namespace zanhost {

namespace {

constexpr Rgb kBlack = {0, 0, 0}, kWhite = {255, 255, 255};

// Brightness after ITU-R BT.601, 0 to 255.
uint8_t Luma(const Rgb &c) { return uint8_t((299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000); }

// Carries over the size and resolution but not the palette, which a caller making a Palette image
// must fill. The pixels start at zero, three bytes each for Colour and one for the other kinds.
Image Shaped(const Image &from, PixelKind kind, int32_t bits) {
  Image image;
  image.width = from.width;
  image.height = from.height;
  image.xDpi = from.xDpi;
  image.yDpi = from.yDpi;
  image.unitless = from.unitless;
  image.kind = kind;
  image.bits = bits;
  image.pixels.resize(size_t(from.width) * size_t(from.height) * (kind == PixelKind::Colour ? 3 : 1));
  return image;
}

// Pixels, not bytes: a Colour image holds three times as many bytes. Widening before the
// multiplication keeps a large page from overflowing 32 bits.
size_t PixelCount(const Image &image) { return size_t(image.width) * size_t(image.height); }

// The image as indices into a palette of its own colours, when it has at most `most` of them.
bool ToOwnPalette(const Image &from, size_t most, Image *out) {
  *out = Shaped(from, PixelKind::Palette, most <= 16 ? 4 : 8);
  std::map<Rgb, uint8_t> index;
  for (size_t i = 0; i < PixelCount(from); ++i) {
    const Rgb c = PixelColour(from, i);
    auto it = index.find(c);
    if (it == index.end()) {
      // Tested before a colour is added, so with most at 16 the seventeenth distinct colour ends
      // the search, and with 256 the last index is 255, which still fits a byte. On false, out is
      // left partly filled.
      if (index.size() == most) return false;
      // The index is the palette's size before push_back, which is the place the colour then
      // takes; colours are therefore numbered in the order they first appear.
      it = index.emplace(c, uint8_t(out->palette.size())).first;
      out->palette.push_back(c);
    }
    out->pixels[i] = it->second;
  }
  return true;
}

Image ToBilevel(const Image &from) {
  if (from.kind == PixelKind::Bilevel) return from;
  Image image = Shaped(from, PixelKind::Bilevel, 1);
  // A one is white and a zero black, as PixelColour reads them back. Pure red has brightness 76
  // and turns black, pure green has 150 and turns white.
  for (size_t i = 0; i < PixelCount(from); ++i) image.pixels[i] = Luma(PixelColour(from, i)) >= 128 ? 1 : 0;
  return image;
}

Image ToColour(const Image &from) {
  if (from.kind == PixelKind::Colour) return from;
  Image image = Shaped(from, PixelKind::Colour, 8);
  for (size_t i = 0; i < PixelCount(from); ++i) {
    const Rgb c = PixelColour(from, i);
    std::copy(c.begin(), c.end(), image.pixels.begin() + std::ptrdiff_t(i * 3));
  }
  return image;
}

Image ToPalette(const Image &from, size_t most, const std::string &where) {
  // A palette that already fits keeps its order and its indices.
  if (from.kind == PixelKind::Palette && from.palette.size() <= most) return from;
  Image image;
  if (from.kind == PixelKind::Grey && most == 16) {  // sixteen grey levels
    image = Shaped(from, PixelKind::Palette, 4);
    for (int v = 0; v < 16; ++v) image.palette.push_back({uint8_t(v * 17), uint8_t(v * 17), uint8_t(v * 17)});
    // Rounds to the nearest of the levels 0, 17, ... 255: grey 8 gives 16 / 17 = 0, grey 9 gives
    // 1, and 255 gives 263 / 17 = 15.
    for (size_t i = 0; i < PixelCount(from); ++i) image.pixels[i] = uint8_t((from.pixels[i] + 8) / 17);
    return image;
  }
  if (from.kind == PixelKind::Grey) return from;  // an 8-bit grey page
  // Only colours that pixels use are counted, and equal entries merge, so a palette with more than
  // `most` entries can still fit here.
  if (!ToOwnPalette(from, most, &image))
    FailPlain("the image has more than " + std::to_string(most) + " colours, more than a page of " +
                  (most <= 16 ? "4" : "8") + " bits holds; reduce them first (pnmquant " + std::to_string(most) +
                  ", or convert -colors " + std::to_string(most) + ") or choose more bits",
              where);
  return image;
}

}  // namespace

// Rounds up to whole bytes: a width of 10 takes 17 / 8 = 2 bytes, the last 6 bits being padding.
size_t PackedRowBytes(const Image &image) { return (size_t(image.width) + 7) / 8; }

Image Unpacked(Image image) {
  if (!image.packed) return image;
  const size_t rowBytes = PackedRowBytes(image), width = size_t(image.width);
  std::vector<uint8_t> pixels(width * size_t(image.height));
  for (size_t y = 0; y < size_t(image.height); ++y) {
    const uint8_t *row = image.pixels.data() + y * rowBytes;
    // The leftmost pixel is the high bit: x = 10 reads byte 1 shifted right by 5. The bit's value
    // is kept, so its meaning as black or white does not change.
    for (size_t x = 0; x < width; ++x) pixels[y * width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
  }
  image.pixels = std::move(pixels);
  // Must change together with the pixels, since the flag tells readers which layout they hold.
  image.packed = false;
  return image;
}

// Needs an unpacked image and i below width * height; neither is checked. An index past the end of
// the palette gives black instead of a read outside it.
Rgb PixelColour(const Image &image, size_t i) {
  switch (image.kind) {
    case PixelKind::Bilevel:
      return image.pixels[i] ? kWhite : kBlack;
    case PixelKind::Grey:
      return {image.pixels[i], image.pixels[i], image.pixels[i]};
    case PixelKind::Palette:
      return image.pixels[i] < image.palette.size() ? image.palette[image.pixels[i]] : kBlack;
    case PixelKind::Colour:
      break;
  }
  return {image.pixels[i * 3], image.pixels[i * 3 + 1], image.pixels[i * 3 + 2]};
}

// An empty palette counts as grey.
bool AllGrey(const std::vector<Rgb> &palette) {
  for (const Rgb &c : palette)
    if (c[0] != c[1] || c[1] != c[2]) return false;
  return true;
}

bool IsGreyRamp(const std::vector<Rgb> &palette, int32_t bits) {
  const size_t entries = size_t(1) << bits;
  if (bits < 1 || bits > 8 || palette.size() != entries) return false;
  for (size_t i = 0; i < entries; ++i) {
    // The division truncates, so a ramp must be rounded down to match: for 3 bits the levels are
    // 0, 36, 72, 109, 145, 182, 218 and 255.
    const uint8_t v = uint8_t(255 * i / (entries - 1));
    if (palette[i] != Rgb{v, v, v}) return false;
  }
  return true;
}

int32_t NaturalBits(const Image &image) {
  switch (image.kind) {
    case PixelKind::Bilevel:
      return 1;
    case PixelKind::Grey:
      return 8;
    case PixelKind::Colour:
      return 24;
    case PixelKind::Palette:
      break;
  }
  // Judged by the palette's entries, not by the pixels: black and white give 1, but red and white
  // give 4, as does a palette of three entries that are all black or white.
  bool blackAndWhite = image.palette.size() <= 2;
  for (const Rgb &c : image.palette)
    if (c != kBlack && c != kWhite) blackAndWhite = false;
  return blackAndWhite ? 1 : image.palette.size() <= 16 ? 4 : 8;
}

// Takes a byte per pixel, except that a Bilevel image asked for at 1 bit is returned before its
// pixels are read. Depths other than 1, 4 and 8 give Colour.
Image ConvertToBits(const Image &image, int32_t bits, const std::string &where) {
  switch (bits) {
    case 1:
      return ToBilevel(image);
    case 4:
      return ToPalette(image, 16, where);
    case 8:
      return ToPalette(image, 256, where);
    default:
      return ToColour(image);
  }
}

}  // namespace zanhost
