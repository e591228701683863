// TIFF reading and writing with libtiff. Each file gets open options of its own, so that libtiff's
// messages land in that file's failure instead of on the standard error.
#include "tiff_io.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "failure.h"
#include "group4_page.h"
#include "image_depth.h"
#include "row_packing.h"

namespace zanhost {

namespace {

// Turns TIFF files into Image values page by page, and Images back into a TIFF held in memory. A
// read walks the file's directories, passes over reduced images and masks, and unpacks a page
// either scan line by scan line or through libtiff's RGBA interface; both ways lay transparent
// pixels over white. A write goes through callbacks that act on a byte vector in place of a file.
// In both directions one TiffErrors collects libtiff's first message; it must outlive the TIFF
// handle, and it is looked at once more at the end, because an error can be reported without a
// failed return.
constexpr uint64_t kLargestImage = uint64_t{1} << 30;  // decoded bytes the tool takes on at once

// The first error libtiff reported on one file; warnings are dropped.
struct TiffErrors {
  // Empty until libtiff reports an error. ReadTiff, CountTiffPages and EncodeTiff take any text
  // here as a failure, even when the calls they checked succeeded.
  std::string message;
};

int OnTiffError(TIFF *, void *user, const char *, const char *format, va_list args) {
  auto *errors = static_cast<TiffErrors *>(user);
  // Later messages are dropped, so the failure tells the error that came first. A text longer than
  // 255 characters is cut.
  if (errors->message.empty()) {
    char text[256];
    vsnprintf(text, sizeof text, format, args);
    errors->message = text;
  }
  return 1;  // handled: libtiff's global handler stays silent
}

int OnTiffWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

using OptionsPtr = std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)>;
using TiffPtr = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

// Null when the options cannot be allocated; the callers then open nothing and end as they do for
// a file that does not open. The handlers keep the address of errors, so callers declare it before
// the TIFF handle, which is then closed first.
OptionsPtr OptionsFor(TiffErrors *errors) {
  OptionsPtr options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, errors);
  }
  return options;
}

[[noreturn]] void FailTiff(const char *what, const TiffErrors &errors, const std::string &where) {
  FailPlain(std::string(what) + " (" + (errors.message.empty() ? "libtiff gave no reason" : errors.message) + ")",
            where);
}

// Adding 127 before the division rounds to the nearest value: 100 at alpha 128 gives (12800 +
// 32385 + 127) / 255 = 177. Alpha 255 leaves the value as it is, and alpha 0 gives 255.
uint8_t OverWhite(uint8_t value, uint8_t alpha) { return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255); }

// A premultiplied colour laid over white.
uint8_t AssociatedOverWhite(uint8_t value, uint8_t alpha) { return uint8_t(std::min(255, value + 255 - alpha)); }

// --- Reading --------------------------------------------------------------------------------

// What a page's tags say about its samples.
struct TiffPageShape {
  // Zero stays when the tag is absent, and ReadTiff refuses such a page.
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
  uint16_t format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
  uint16_t extras = 0;
  // True when the colours are already multiplied by alpha, which decides between
  // AssociatedOverWhite and OverWhite.
  bool associatedAlpha = false;
};

// The Defaulted calls fill in the standard's value for an absent tag; photometric has no such
// default and is chosen from the sample count.
TiffPageShape ShapeOf(TIFF *tif) {
  TiffPageShape p;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &p.orientation);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric))  // as libtiff's own tools assume
    p.photometric = p.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
  uint16_t *types = nullptr;
  // Only the first extra sample's type is kept: ReadsNatively turns away pages with more than one.
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &p.extras, &types) && p.extras > 0)
    p.associatedAlpha = types[0] == EXTRASAMPLE_ASSOCALPHA;
  return p;
}

bool IsGrey(const TiffPageShape &p) {
  return p.photometric == PHOTOMETRIC_MINISWHITE || p.photometric == PHOTOMETRIC_MINISBLACK;
}

// Pages whose scan lines this reader takes apart itself; libtiff's RGBA interface reads the rest.
bool ReadsNatively(TIFF *tif, const TiffPageShape &p) {
  // Tiled pages have no scan lines to read, and ReadNatively copies rows from the top left without
  // turning them.
  if (TIFFIsTiled(tif) || p.format != SAMPLEFORMAT_UINT || p.orientation != ORIENTATION_TOPLEFT) return false;
  // With separate planes a scan line holds one sample of each pixel, while ReadNatively expects a
  // pixel's samples side by side.
  if (p.samples > 1 && p.planar != PLANARCONFIG_CONTIG) return false;
  const int colours = p.samples - p.extras;
  if (p.extras > 1) return false;
  if (IsGrey(p) && colours == 1)
    return p.bits == 1 ? p.extras == 0 : p.bits == 2 || p.bits == 4 || p.bits == 8 || p.bits == 16;
  if (p.photometric == PHOTOMETRIC_PALETTE) return p.samples == 1 && (p.bits == 1 || p.bits == 2 || p.bits == 4 || p.bits == 8);
  if (p.photometric == PHOTOMETRIC_RGB) return colours == 3 && (p.bits == 8 || p.bits == 16);
  return false;
}

// Sample i of a scan line, as stored.
uint32_t SampleOf(const uint8_t *line, size_t i, uint16_t bits) {
  if (bits == 16) {  // libtiff gives host order
    uint16_t v;
    memcpy(&v, line + i * 2, 2);
    return v;
  }
  if (bits == 8) return line[i];
  const size_t bit = i * bits;
  // Samples are packed from the high bit down. Sample 5 at 2 bits starts at bit 10: byte 1,
  // shifted right by 8 - 2 - 2 = 4, masked with 3.
  return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

uint8_t To8Bits(uint32_t value, uint16_t bits) {
  // Low depths are stretched so that the largest value becomes 255: a 4-bit 5 gives 5 * 255 / 15 =
  // 85. 16-bit samples keep their high byte.
  return bits == 16 ? uint8_t(value >> 8) : bits == 8 ? uint8_t(value) : uint8_t(value * 255 / ((1u << bits) - 1));
}

std::vector<Rgb> ColourMapOf(TIFF *tif, uint16_t bits, const TiffErrors &errors, const std::string &where) {
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) FailTiff("a palette page has no colour map", errors, where);
  // libtiff hands out three arrays of 2^bits entries each, which bounds both loops below.
  const size_t entries = size_t(1) << bits;
  // Some writers put 8-bit values in the 16-bit fields; libtiff's own tools read them so too.
  bool eightBit = true;
  for (size_t i = 0; i < entries; ++i)
    if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
  std::vector<Rgb> palette(entries);
  for (size_t i = 0; i < entries; ++i)
    palette[i] = eightBit ? Rgb{uint8_t(r[i]), uint8_t(g[i]), uint8_t(b[i])}
                          : Rgb{uint8_t(r[i] >> 8), uint8_t(g[i] >> 8), uint8_t(b[i] >> 8)};
  return palette;
}

// A bi-level page's scan lines as the packed rows of image: 1 white, the bits past the width 0.
void ReadPackedRows(TIFF *tif, const TiffPageShape &p, Image *image, const TiffErrors &errors, const std::string &where) {
  const size_t rowBytes = PackedRowBytes(*image);
  const uint8_t flip = p.photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0x00;
  // Keeps the bits of the last byte that belong to the page. With 10 pixels in 2 bytes the shift
  // is 6 and the mask 0xC0, so two pixels stay.
  const uint8_t last = uint8_t(0xFF << (rowBytes * 8 - p.width));
  image->packed = true;
  image->pixels.resize(rowBytes * p.height);
  // At least rowBytes long, because the copy below reads that many bytes whatever libtiff's own
  // line size is.
  std::vector<uint8_t> line(std::max(size_t(TIFFScanlineSize(tif)), rowBytes));
  for (uint32_t y = 0; y < p.height; ++y) {
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) FailTiff("cannot read a scan line of the TIFF", errors, where);
    uint8_t *row = image->pixels.data() + size_t(y) * rowBytes;
    // Min-is-white pages store white as 0, so flipping every bit gives 1 for white; min-is-black
    // pages pass unchanged.
    for (size_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(line[i] ^ flip);
    // Must follow the flip, which would otherwise leave ones in the padding.
    row[rowBytes - 1] &= last;
  }
}

void ReadNatively(TIFF *tif, const TiffPageShape &p, Image *image, const TiffErrors &errors, const std::string &where,
                  bool packBilevel) {
  const bool bilevel = IsGrey(p) && p.bits == 1, invert = p.photometric == PHOTOMETRIC_MINISWHITE;
  const int colours = p.samples - p.extras, wanted = colours == 3 ? 3 : 1;
  if (p.photometric == PHOTOMETRIC_PALETTE) {
    image->kind = PixelKind::Palette;
    image->bits = p.bits;
    image->palette = ColourMapOf(tif, p.bits, errors, where);
  } else {
    image->kind = bilevel ? PixelKind::Bilevel : colours == 3 ? PixelKind::Colour : PixelKind::Grey;
    image->bits = bilevel ? 1 : 8;
  }
  // The kind and depth are set by now, so the packed path has only the rows left to fill.
  if (bilevel && packBilevel) return ReadPackedRows(tif, p, image, errors, where);
  // One byte for each value whatever the stored depth: a palette index, a bilevel 0 or 1, a grey,
  // or three colour bytes.
  image->pixels.resize(size_t(p.width) * p.height * size_t(wanted));
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
  uint8_t *out = image->pixels.data();
  for (uint32_t y = 0; y < p.height; ++y) {
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) FailTiff("cannot read a scan line of the TIFF", errors, where);
    for (uint32_t x = 0; x < p.width; ++x) {
      const size_t first = size_t(x) * p.samples;
      // Indices and bilevel values are copied unscaled; To8Bits would turn palette index 1 of a
      // 2-bit page into 85.
      if (bilevel || image->kind == PixelKind::Palette) {
        const uint32_t v = SampleOf(line.data(), first, p.bits);
        *out++ = uint8_t(bilevel && invert ? v ^ 1 : v);
        continue;
      }
      // The extra sample comes after the pixel's colours. Without one the pixel counts as opaque.
      const uint8_t alpha = p.extras ? To8Bits(SampleOf(line.data(), first + size_t(colours), p.bits), p.bits) : 255;
      for (int c = 0; c < colours; ++c) {
        uint8_t v = To8Bits(SampleOf(line.data(), first + size_t(c), p.bits), p.bits);
        // Comes before the blend, which takes 255 as white.
        if (invert) v = uint8_t(255 - v);
        *out++ = alpha == 255 ? v : p.associatedAlpha ? AssociatedOverWhite(v, alpha) : OverWhite(v, alpha);
      }
    }
  }
}

// Any other page, through libtiff's RGBA interface, which premultiplies alpha.
void ReadAsRgba(TIFF *tif, const TiffPageShape &p, Image *image, const TiffErrors &errors, const std::string &where) {
  char reason[1024] = "";
  // libtiff writes this reason into the buffer and not through the error handler, hence FailPlain
  // with the buffer's text.
  if (!TIFFRGBAImageOK(tif, reason)) FailPlain(std::string("cannot read a page of the TIFF (") + reason + ")", where);
  std::vector<uint32_t> rgba(size_t(p.width) * p.height);
  // The last argument lets libtiff go on past damaged data. Its message still lands in errors, so
  // ReadTiff fails after the walk although this page was handed on.
  if (!TIFFReadRGBAImageOriented(tif, p.width, p.height, rgba.data(), ORIENTATION_TOPLEFT, 0))
    FailTiff("cannot read a page of the TIFF", errors, where);
  image->kind = IsGrey(p) ? PixelKind::Grey : PixelKind::Colour;
  image->bits = 8;
  const size_t wanted = image->kind == PixelKind::Grey ? 1 : 3;
  image->pixels.resize(rgba.size() * wanted);
  for (size_t i = 0; i < rgba.size(); ++i) {
    const uint8_t alpha = uint8_t(TIFFGetA(rgba[i]));
    const uint8_t rgb[3] = {uint8_t(TIFFGetR(rgba[i])), uint8_t(TIFFGetG(rgba[i])), uint8_t(TIFFGetB(rgba[i]))};
    // A grey page comes back with red, green and blue equal, so the first of them is enough.
    for (size_t c = 0; c < wanted; ++c) image->pixels[i * wanted + c] = AssociatedOverWhite(rgb[c], alpha);
  }
}

// The page's resolution in dots per inch, 0 when the file gives none.
void ResolutionOf(TIFF *tif, Image *image) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Dots per centimetre times 2.54 give dots per inch: 118.11 becomes 300 after rounding. Without
  // a unit the factor is 0, so both values come out 0 and only unitless tells that the file had a
  // resolution.
  const double perInch = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
  const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && x > 0,
             hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) && y > 0;
  if (!hasX && !hasY) return;
  image->unitless = unit == RESUNIT_NONE;
  // A page that gives one direction only is taken to have square pixels.
  const double xDpi = (hasX ? x : y) * perInch, yDpi = (hasY ? y : x) * perInch;
  // Also keeps the rounded values within int32_t.
  if (xDpi > 1e6 || yDpi > 1e6) return;  // no resolution a page can carry
  image->xDpi = int32_t(std::lround(xDpi));
  image->yDpi = int32_t(std::lround(yDpi));
}

bool IsPage(TIFF *tif) {
  // A directory without the tag counts as a page. Reduced images and transparency masks belong to
  // another page and are not counted.
  uint32_t type = 0;
  return !TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &type) || (type & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) == 0;
}

// --- Writing --------------------------------------------------------------------------------

// The in-memory file libtiff writes into.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t at = 0;
};

tmsize_t MemoryRead(thandle_t handle, void *buffer, tmsize_t size) {
  auto *f = static_cast<MemoryFile *>(handle);
  // A position at or past the end reads 0 bytes, and a read across the end is cut short.
  const uint64_t n = f->at >= f->bytes.size() ? 0 : std::min<uint64_t>(uint64_t(size), f->bytes.size() - f->at);
  memcpy(buffer, f->bytes.data() + f->at, size_t(n));
  f->at += n;
  return tmsize_t(n);
}

tmsize_t MemoryWrite(thandle_t handle, void *buffer, tmsize_t size) {
  auto *f = static_cast<MemoryFile *>(handle);
  // The output in memory is held to the same limit as a decoded page; -1 makes libtiff report a
  // failed write.
  if (f->at + uint64_t(size) > kLargestImage) return -1;
  // Grows only when the write goes past the end: libtiff also seeks back to patch offsets inside
  // the bytes it has written. A gap left by a seek is filled with zeros.
  if (f->at + uint64_t(size) > f->bytes.size()) f->bytes.resize(size_t(f->at) + size_t(size));
  memcpy(f->bytes.data() + f->at, buffer, size_t(size));
  f->at += uint64_t(size);
  return size;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
  auto *f = static_cast<MemoryFile *>(handle);
  const uint64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->bytes.size() : 0;
  // The position may lie past the end; the vector grows at the next write, not here.
  f->at = base + offset;
  return f->at;
}

// Nothing to release: the bytes belong to EncodeTiff's MemoryFile and are still needed after the
// close.
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile *>(handle)->bytes.size(); }
// 0 says that the file cannot be mapped, so libtiff uses the read callback.
int MemoryMap(thandle_t, void **, toff_t *) { return 0; }
void MemoryUnmap(thandle_t, void *, toff_t) {}

// TIFFSetField takes variable arguments and cannot convert them, so the casts give each tag the
// exact type libtiff reads back. The page index counts from 0.
void SetPageFields(TIFF *tif, const Image &image, size_t index, size_t count) {
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tif, TIFFTAG_PAGENUMBER, int(index), int(count));
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (image.xDpi > 0 && image.yDpi > 0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(image.xDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(image.yDpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  } else if (image.unitless) {
    // A page of unknown resolution: square pixels and no unit, so that it comes back as it was.
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 1.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
  }
}

// A page's fields and scan lines, its directory not yet written; codes, when given, are a Bilevel
// page's Group 4 codes.
bool WritePageData(TIFF *tif, const Image &image, size_t index, size_t count, std::vector<uint8_t> *codes) {
  SetPageFields(tif, image, index, count);
  const int bits = image.kind == PixelKind::Bilevel ? 1 : image.kind == PixelKind::Palette ? image.bits : 8;
  const int samples = image.kind == PixelKind::Colour ? 3 : 1;
  // The colour map's length follows BitsPerSample, so that goes first.
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  if (image.kind == PixelKind::Bilevel) {
    // White is zero, as fax pages are.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // All rows go in one strip, because the Group 4 codes are written as a single block.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(image.height));
  } else {
    if (image.kind == PixelKind::Colour) {
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    } else if (image.kind == PixelKind::Grey || IsGreyRamp(image.palette, image.bits)) {
      // A palette that is a grey ramp needs no colour map: its indices are written as the grey
      // samples, at the palette's own depth.
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else {
      // All reds, then all greens, then all blues. Entries the palette does not fill stay 0,
      // black.
      std::vector<uint16_t> map(size_t(3) << bits, 0);
      const size_t entries = size_t(1) << bits;
      // Times 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896, whose high byte
      // is 128 again. The smallest value above 0 is 257, so ColourMapOf does not take the map for
      // one of 8-bit values.
      for (size_t i = 0; i < entries && i < image.palette.size(); ++i)
        for (size_t c = 0; c < 3; ++c) map[c * entries + i] = uint16_t(image.palette[i][c] * 257);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Set after the compression, since the tag belongs to the LZW coder. Differences between
    // neighbours help smooth tones; palette indices need not be close where colours are.
    if (bits == 8 && image.kind != PixelKind::Palette) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  }
  if (image.kind == PixelKind::Bilevel) {
    // The page's one strip, coded here and handed over whole: the same codes libtiff's coder
    // makes, in a fraction of its time.
    std::vector<uint8_t> made;
    if (!codes) EncodeGroup4(image, &made);
    std::vector<uint8_t> &strip = codes ? *codes : made;
    // The raw call bypasses libtiff's coder, so the compression tag set above must match these
    // codes.
    return TIFFWriteRawStrip(tif, 0, strip.data(), tmsize_t(strip.size())) >= 0;
  }
  // The default strip size and the scan line size are worked out from the width, depth and
  // samples, so those fields must be set first.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
  const size_t rowValues = size_t(image.width) * size_t(samples);
  for (int32_t y = 0; y < image.height; ++y) {
    // Packs a row of one-byte values into bits-wide samples, the reverse of SampleOf.
    PackLine(image.pixels.data() + size_t(y) * rowValues, rowValues, bits, 0, line.data(), line.size());
    if (TIFFWriteScanline(tif, line.data(), uint32_t(y), 0) < 0) return false;
  }
  return true;
}

// One page: its fields, then its scan lines.
bool WritePage(TIFF *tif, const Image &image, size_t index, size_t count, std::vector<uint8_t> *codes) {
  // The directory is written only after the data succeeded; writing it also ends this page, so the
  // next fields start a new one.
  return WritePageData(tif, image, index, count, codes) && TIFFWriteDirectory(tif) != 0;
}

}  // namespace

// Pages are handed to take one at a time as they are read, so a failure on a later page comes
// after take has had the earlier ones.
void ReadTiff(const std::string &path, const std::function<void(Image)> &take, bool packBilevel) {
  TiffErrors errors;
  OptionsPtr options = OptionsFor(&errors);
  // "m": strips are read, not mapped; a mapped file of many pages would stay in memory whole.
  TiffPtr tif(options ? TIFFOpenExt(path.c_str(), "rm", options.get()) : nullptr, TIFFClose);
  if (!tif) FailTiff("cannot open the TIFF", errors, path);
  size_t pages = 0;
  do {
    // In a do-while loop, continue goes to the condition, so the next directory is still read.
    // Page numbers in failures count only real pages.
    if (!IsPage(tif.get())) continue;
    const std::string where = path + " (page " + std::to_string(++pages) + ")";
    const TiffPageShape p = ShapeOf(tif.get());
    if (p.width < 1 || p.height < 1) FailPlain("a page of the TIFF has no pixels", where);
    if (uint64_t(p.width) * p.height * 4 > kLargestImage) FailPlain("a page of the TIFF is too large to read", where);
    Image image;
    image.width = int32_t(p.width);
    image.height = int32_t(p.height);
    ResolutionOf(tif.get(), &image);
    if (ReadsNatively(tif.get(), p))
      ReadNatively(tif.get(), p, &image, errors, where, packBilevel);
    else
      ReadAsRgba(tif.get(), p, &image, errors, where);
    take(std::move(image));
  } while (TIFFReadDirectory(tif.get()));
  // A damaged link to the next page ends the walk too; its pages would be lost without a word.
  if (!errors.message.empty()) FailTiff("cannot read every page of the TIFF", errors, path);
  if (pages == 0) FailPlain("the TIFF has no pages", path);
}

// Walks the directories without decoding pixels. When it returns false, *pages is either untouched
// (the file did not open) or holds what was counted before the error.
bool CountTiffPages(const std::string &path, size_t *pages) {
  TiffErrors errors;
  OptionsPtr options = OptionsFor(&errors);
  TiffPtr tif(options ? TIFFOpenExt(path.c_str(), "rm", options.get()) : nullptr, TIFFClose);
  if (!tif) return false;
  *pages = 0;
  do {
    if (IsPage(tif.get())) ++*pages;
  } while (TIFFReadDirectory(tif.get()));
  // The walk also stops at a damaged directory, and only the recorded message tells that from the
  // true end.
  return errors.message.empty() && *pages > 0;
}

// Linked with these functions (the module itself, a test), a program has them already.
void LoadTiffModule() {}

// imageAt is called once for each page in order, and its Image is dropped once written, so one
// page at a time is held. firstCodes serves page 0 alone and is used only if that page is Bilevel.
std::vector<uint8_t> EncodeTiff(size_t count, const std::function<Image(size_t)> &imageAt, const std::string &where,
                                std::vector<uint8_t> *firstCodes) {
  TiffErrors errors;
  OptionsPtr options = OptionsFor(&errors);
  MemoryFile file;
  TiffPtr tif(options ? TIFFClientOpenExt(where.c_str(), "w", &file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                                          MemorySize, MemoryMap, MemoryUnmap, options.get())
                      : nullptr,
              TIFFClose);
  if (!tif) FailTiff("cannot start the TIFF", errors, where);
  for (size_t i = 0; i < count; ++i)
    if (!WritePage(tif.get(), imageAt(i), i, count, i == 0 ? firstCodes : nullptr))
      FailTiff("cannot write the TIFF", errors, where);
  // Closing writes out what libtiff still holds and may report an error, so it comes before the
  // check and before the bytes are moved out.
  tif.reset();
  if (!errors.message.empty()) FailTiff("cannot write the TIFF", errors, where);
  return std::move(file.bytes);
}

}  // namespace zanhost
