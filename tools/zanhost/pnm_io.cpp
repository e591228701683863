// PBM, PGM and PPM reading and writing, after netpbm's format descriptions.
#include "pnm_io.h"

#include <cctype>

#include "failure.h"
#include "image_depth.h"

namespace zanhost {

namespace {

// Turns a stream of one or more netpbm images into Image values, and an Image into one raw netpbm
// file. For reading, DecodePnm moves a single PnmReader through the bytes, and the reader's cursor
// carries over from header to samples to the next image. Each header is checked against the size
// limit and the bytes left before pixels are allocated, and the raw sample loops rely on that
// check. For writing, EncodePnm first compares the requested kind with NaturalPnmKind, then emits
// a header and packed bits or whole bytes.
constexpr uint64_t kLargestImage = uint64_t{1} << 30;  // decoded bytes the tool takes on at once

// A cursor over the bytes of a stream of images.
class PnmReader {
 public:
  PnmReader(const std::vector<uint8_t> &bytes, const std::string &where) : b_(bytes), where_(where) {}

  // True when only white space is left.
  bool AtEnd() {
    // Skipping here also leaves the cursor on the next image's P, which ReadImage needs because it
    // skips nothing before the magic.
    SkipSpaceAndComments();
    return at_ >= b_.size();
  }

  Image ReadImage() {
    if (at_ + 2 > b_.size() || b_[at_] != 'P' || b_[at_ + 1] < '1' || b_[at_ + 1] > '6')
      Bad("not a PBM, PGM or PPM image");
    const char type = char(b_[at_ + 1]);
    at_ += 2;
    const bool plain = type <= '3', bitmap = type == '1' || type == '4', pixmap = type == '3' || type == '6';
    Image image;
    image.width = ReadHeaderNumber("width");
    image.height = ReadHeaderNumber("height");
    const uint32_t maxval = bitmap ? 1 : ReadHeaderNumber("maxval");
    if (image.width < 1 || image.height < 1) Bad("an image without pixels");
    if (maxval < 1 || maxval > 65535) Bad("a maxval of " + std::to_string(maxval));
    const int channels = pixmap ? 3 : 1;
    // Both sides are at most 0x7FFFFFFF here, so even with three channels the product stays below
    // 3 * 2^62 and cannot wrap 64 bits.
    if (uint64_t(image.width) * uint64_t(image.height) * uint64_t(channels) > kLargestImage)
      Bad("an image too large to read");
    if (at_ >= b_.size() || !isspace(b_[at_])) Bad("no white space after the header");
    ++at_;  // the single white-space byte before the samples
    // Every sample takes at least a byte (a raw PBM's an eighth), so a short stream fails before
    // a header's claimed size is allocated.
    const uint64_t samples = uint64_t(image.width) * uint64_t(image.height) * uint64_t(channels);
    // A raw PBM row is padded to whole bytes, so 10 x 3 pixels need 6 bytes, and raw samples with
    // a maxval above 255 take two bytes each. The raw branches below index the stream without
    // checks of their own and depend on this bound; the plain ones check as they go.
    const uint64_t least = bitmap && !plain ? (uint64_t(image.width) + 7) / 8 * uint64_t(image.height)
                                            : samples * (maxval > 255 && !plain ? 2 : 1);
    if (b_.size() - at_ < least) Bad("the pixels end early");
    // A PPM stays Colour even with a maxval of 1, so its samples are scaled to 0 and 255 rather
    // than kept.
    image.kind = pixmap ? PixelKind::Colour : bitmap || maxval == 1 ? PixelKind::Bilevel : PixelKind::Grey;
    image.bits = image.kind == PixelKind::Bilevel ? 1 : 8;
    image.pixels.resize(size_t(image.width) * size_t(image.height) * size_t(channels));
    if (bitmap && !plain)
      ReadRawBitmap(&image);
    else
      ReadSamples(&image, plain, bitmap, maxval);
    // Flipped to the Image rule of 0 for black. A PGM with a maxval of 1 already has 1 as white
    // and must not be flipped.
    if (bitmap)  // a PBM's 1 is black
      for (uint8_t &p : image.pixels) p ^= 1;
    return image;
  }

 private:
  [[noreturn]] void Bad(const std::string &what) const { FailPlain("cannot read the netpbm image: " + what, where_); }

  void SkipSpaceAndComments() {
    while (at_ < b_.size() && (isspace(b_[at_]) || b_[at_] == '#')) {
      // The comment's line end is left in place; the next turn of the outer loop skips it as white
      // space.
      if (b_[at_] == '#')
        while (at_ < b_.size() && b_[at_] != '\n' && b_[at_] != '\r') ++at_;
      else
        ++at_;
    }
  }

  uint32_t ReadDecimal(const char *what) {
    if (at_ >= b_.size() || !isdigit(b_[at_])) Bad(std::string("no ") + what);
    uint64_t value = 0;
    while (at_ < b_.size() && isdigit(b_[at_])) {
      value = value * 10 + uint64_t(b_[at_++] - '0');
      // Tested after each digit, so value never grows far enough to wrap, and the result also fits
      // the int32_t that ReadHeaderNumber returns.
      if (value > 0x7FFFFFFF) Bad(std::string("a ") + what + " out of range");
    }
    return uint32_t(value);
  }

  int32_t ReadHeaderNumber(const char *what) {
    SkipSpaceAndComments();
    return int32_t(ReadDecimal(what));
  }

  // Raw PBM rows: 8 pixels a byte, the first in the high bit, each row starting on a byte.
  void ReadRawBitmap(Image *image) {
    const size_t rowBytes = (size_t(image->width) + 7) / 8;
    // For x = 10 this reads the row's second byte and shifts it right by 5, since that pixel is
    // the third from the high bit.
    for (int32_t y = 0; y < image->height; ++y)
      for (int32_t x = 0; x < image->width; ++x)
        image->pixels[size_t(y) * size_t(image->width) + size_t(x)] =
            (b_[at_ + size_t(y) * rowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1;
    at_ += rowBytes * size_t(image->height);
  }

  // Samples of every other kind, scaled from maxval to 8 bits (a Bilevel image keeps 0 and 1).
  void ReadSamples(Image *image, bool plain, bool bitmap, uint32_t maxval) {
    const bool wide = maxval > 255, keep = image->kind == PixelKind::Bilevel;
    for (uint8_t &p : image->pixels) {
      uint32_t v;
      if (plain && bitmap) {
        SkipSpaceAndComments();  // a plain PBM's digits need no white space between them
        if (at_ >= b_.size() || (b_[at_] != '0' && b_[at_] != '1')) Bad("the pixels end early");
        v = b_[at_++] - '0';
      } else if (plain) {
        SkipSpaceAndComments();
        v = ReadDecimal("sample");
      } else if (wide) {
        // Two-byte samples come high byte first.
        v = uint32_t(b_[at_]) << 8 | b_[at_ + 1];
        at_ += 2;
      } else {
        v = b_[at_++];
      }
      if (v > maxval) Bad("a sample above its maxval");
      // Adding half of maxval rounds to the nearest value: 512 of 1023 gives (130560 + 511) / 1023
      // = 128, where plain division would give 127.
      p = keep ? uint8_t(v) : uint8_t((v * 255 + maxval / 2) / maxval);
    }
  }

  // Both are references, so the bytes and the name must outlive the reader.
  const std::vector<uint8_t> &b_;
  const std::string &where_;
  size_t at_ = 0;
};

const char *KindName(PnmKind kind) {
  return kind == PnmKind::Bitmap ? "PBM" : kind == PnmKind::Greymap ? "PGM" : "PPM";
}

}  // namespace

std::vector<Image> DecodePnm(const std::vector<uint8_t> &bytes, const std::string &where) {
  PnmReader reader(bytes, where);
  std::vector<Image> images;
  // The body runs before the first test, so an empty stream fails in ReadImage instead of giving
  // an empty list.
  do images.push_back(reader.ReadImage());
  while (!reader.AtEnd());
  return images;
}

PnmKind NaturalPnmKind(const Image &image) {
  if (image.kind == PixelKind::Bilevel) return PnmKind::Bitmap;
  // The test looks at the palette alone, not at which entries the pixels use.
  if (image.kind == PixelKind::Grey || (image.kind == PixelKind::Palette && AllGrey(image.palette)))
    return PnmKind::Greymap;
  return PnmKind::Pixmap;
}

std::vector<uint8_t> EncodePnm(const Image &image, PnmKind kind, const std::string &where) {
  // Relies on PnmKind being declared from narrowest to widest. A refused kind is below the natural
  // one, so the natural one is PGM or PPM here and the message need not consider PBM.
  if (int(kind) < int(NaturalPnmKind(image)))
    FailPlain(std::string("a ") + KindName(kind) + " cannot hold this page's pixels; name the output ." +
                  (NaturalPnmKind(image) == PnmKind::Greymap ? "pgm" : "ppm") + " or .pnm",
              where);
  const std::string header = std::string("P") + (kind == PnmKind::Bitmap ? "4" : kind == PnmKind::Greymap ? "5" : "6") +
                             "\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n" +
                             (kind == PnmKind::Bitmap ? "" : "255\n");
  std::vector<uint8_t> out(header.begin(), header.end());
  const size_t width = size_t(image.width), height = size_t(image.height);
  if (kind == PnmKind::Bitmap) {
    const size_t rowBytes = (width + 7) / 8;
    // The added bytes are zero, which is white in a PBM, so the loop sets bits only for black
    // pixels and the row padding stays 0.
    out.resize(out.size() + rowBytes * height);
    uint8_t *rows = out.data() + header.size();
    for (size_t y = 0; y < height; ++y)
      for (size_t x = 0; x < width; ++x)
        if (image.pixels[y * width + x] == 0) rows[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    return out;
  }
  out.reserve(out.size() + width * height * (kind == PnmKind::Pixmap ? 3 : 1));
  for (size_t i = 0; i < width * height; ++i) {
    // One channel is enough for a PGM, because the check at the top lets through only images whose
    // natural kind is PGM or PBM.
    const Rgb c = PixelColour(image, i);
    if (kind == PnmKind::Greymap)
      out.push_back(c[0]);
    else
      out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

}  // namespace zanhost
