// Decoding pages into images and coding images into pages, with the core library's codec.
#include "raster.h"

#include <algorithm>

#include "codec_layouts.h"
#include "failure.h"
#include "image_depth.h"
#include "zntiffn.h"
#include "zntiffn_codec.h"

namespace zanhost {

namespace {

// Converts between a page's run-length coded scan lines and an Image with one byte per pixel
// value. Decoding goes from PageInfo through a checked PcxRleLayout to whole scan lines, then to
// unpadded rows, and finally to a pixel kind chosen from planes and bits. Encoding first converts
// the image to the requested depth, then fills the page tags, derives the layout from them and
// codes row by row. PrepareCarriedPage joins both directions, but only for a page whose line size
// or polarity has to change.
constexpr uint64_t kLargestImage = uint64_t{1} << 30;  // decoded bytes the tool takes on at once

// Decoded bytes of a checked layout, in 64 bits: a 32-bit size_t could wrap.
uint64_t DecodedBytes(const PcxRleLayout &layout) {
  return uint64_t(PcxRleLineSize(&layout)) * uint64_t(layout.height);
}

// The row of the page's tags; a page of no row keeps its tags' values, for the codec to refuse.
PcxPageLayout RowOf(const PageInfo &info) {
  const PcxPageLayout *row = LayoutOfTags(info.bits, info.planes, info.planarConfig);
  return row ? *row : PcxPageLayout{info.bits, info.planes, info.bits, info.planes, info.planarConfig, 0, 0, 0, 0, 0, 0};
}

PcxRleLayout LineLayoutOf(const PageInfo &info) {
  const PcxPageLayout row = RowOf(info);
  return {info.width, info.height, row.bitsPerPixel, row.planes, info.bytesPerLine};
}

PcxRleLayout CheckedLayout(const PageInfo &info, const std::string &where) {
  PcxRleLayout layout = LineLayoutOf(info);
  int32_t rc = PcxRleCheckLayout(&layout);
  if (rc != 0)
    Fail("cannot decode a page of " + std::to_string(info.bits) + " bits in " + std::to_string(info.planes) +
             " planes, " + std::to_string(info.width) + " pixels and " + std::to_string(info.bytesPerLine) +
             " bytes per line",
         rc, where);
  return layout;
}

// Every scan line of the page, decoded into lines.
void DecodeLines(const PcxRleLayout &layout, const std::vector<uint8_t> &data, const std::string &where,
                 std::vector<uint8_t> *lines) {
  if (DecodedBytes(layout) > kLargestImage) FailPlain("the page is too large to decode", where);
  const size_t total = size_t(DecodedBytes(layout));
  lines->resize(total);
  int32_t done = 0;
  int32_t rc = PcxRleDecodeImage(&layout, data.data(), static_cast<int32_t>(data.size()), lines->data(),
                                 static_cast<int32_t>(total), &done, nullptr);
  if (rc == PCX_RLE_E_TRUNCATED)
    Fail("the coded data ends after " + std::to_string(done) + " of " + std::to_string(layout.height) +
             " scan lines",
         rc, where);
  if (rc != 0) Fail("cannot decode the page", rc, where);
}

// The packed rows of a bi-level page from its decoded lines, in place: each line's first
// bytes, the bits past the width cleared, inverted for a white-is-zero page.
void PackedRows(const PcxRleLayout &layout, bool whiteIsZero, std::vector<uint8_t> *lines) {
  const size_t rowBytes = (size_t(layout.width) + 7) / 8, lineSize = size_t(layout.bytesPerLine);
  const uint8_t flip = whiteIsZero ? 0xFF : 0x00;
  const uint8_t last = uint8_t(0xFF << (rowBytes * 8 - size_t(layout.width)));
  uint8_t *out = lines->data();
  for (int32_t y = 0; y < layout.height; ++y) {
    const uint8_t *in = lines->data() + size_t(y) * lineSize;
    uint8_t *row = out + size_t(y) * rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(in[i] ^ flip);  // forward: row never passes in
    if (rowBytes) row[rowBytes - 1] &= last;
  }
  lines->resize(rowBytes * size_t(layout.height));
}

// Rows of pixels from decoded scan lines, into pixels.
void UnpackRows(const PcxRleLayout &layout, const std::vector<uint8_t> &lines, std::vector<uint8_t> *pixels) {
  const int32_t lineSize = PcxRleLineSize(&layout), rowSize = PcxRleRowSize(&layout);
  if (uint64_t(rowSize) * uint64_t(layout.height) > kLargestImage) FailPlain("the page is too large to decode");
  pixels->resize(size_t(rowSize) * size_t(layout.height));
  for (int32_t y = 0; y < layout.height; ++y)
    PcxRleUnpackRow(&layout, lines.data() + size_t(y) * size_t(lineSize), lineSize,
                    pixels->data() + size_t(y) * size_t(rowSize), rowSize);
}

// Coded scan lines from rows of pixels.
std::vector<uint8_t> EncodeRows(const PcxRleLayout &layout, const std::vector<uint8_t> &pixels) {
  const int32_t lineSize = PcxRleLineSize(&layout), rowSize = PcxRleRowSize(&layout);
  // Both buffers are reused for each row. The coded one has the size PcxRleEncodeBound gives for a
  // line, and only the written part of it is appended.
  std::vector<uint8_t> line(static_cast<size_t>(lineSize)), coded(static_cast<size_t>(PcxRleEncodeBound(&layout))), data;
  // Each scan line is coded by its own call, so no run continues from one line into the next.
  for (int32_t y = 0; y < layout.height; ++y) {
    int32_t written = 0;
    PcxRlePackRow(&layout, pixels.data() + size_t(y) * size_t(rowSize), rowSize, line.data(), lineSize);
    PcxRleEncodeLine(&layout, line.data(), lineSize, coded.data(), static_cast<int32_t>(coded.size()), &written);
    data.insert(data.end(), coded.begin(), coded.begin() + written);
  }
  return data;
}

std::vector<Rgb> GreyRamp(int32_t entries) {
  std::vector<Rgb> ramp(static_cast<size_t>(entries));
  for (int32_t i = 0; i < entries; ++i) {
    // Needs at least two entries, or the divisor is zero. Four entries give 0, 85, 170 and 255.
    uint8_t v = static_cast<uint8_t>(255 * i / (entries - 1));
    ramp[size_t(i)] = {v, v, v};
  }
  return ramp;
}

// The fraction is dropped, so 2001/10 gives 200; a denominator of zero or less gives 0, meaning
// not known.
int32_t Dpi(const int32_t *rational) { return rational[1] > 0 ? rational[0] / rational[1] : 0; }

}  // namespace

std::vector<Rgb> PagePalette(const PageInfo &info) {
  const size_t entries = size_t(1) << info.bits;
  if (info.palette.empty()) return GreyRamp(int32_t(entries));
  std::vector<Rgb> palette = info.palette;
  // Sets the length to exactly one entry per pixel value, so a longer ColorMap is cut as well as a
  // shorter one filled.
  palette.resize(entries, Rgb{0, 0, 0});
  return palette;
}

void DecodePageInto(const PageInfo &info, const std::vector<uint8_t> &data, const std::string &where, bool packBilevel,
                    Image *out) {
  const PcxRleLayout layout = CheckedLayout(info, where);
  Image &image = *out;
  // Every field comes from this page; only the pixel buffer's memory is kept.
  std::vector<uint8_t> pixels = std::move(image.pixels);
  image = Image();
  image.pixels = std::move(pixels);
  image.width = info.width;
  image.height = info.height;
  image.xDpi = Dpi(info.xResolution);
  image.yDpi = Dpi(info.yResolution);
  image.unitless = image.xDpi <= 0 || image.yDpi <= 0;
  const PcxPageLayout row = RowOf(info);
  // A bi-level page's scan line of one plane is its packed row already.
  if (packBilevel && row.colorCount == 2 && row.planes == 1) {
    image.kind = PixelKind::Bilevel;
    image.bits = 1;
    image.packed = true;
    DecodeLines(layout, data, where, &image.pixels);
    PackedRows(layout, info.photometric == 0, &image.pixels);
    return;
  }
  std::vector<uint8_t> lines;
  DecodeLines(layout, data, where, &lines);
  UnpackRows(layout, lines, &image.pixels);
  if (row.colorCount == 0) {
    image.kind = PixelKind::Colour;
  } else if (row.colorCount == 2) {
    image.kind = PixelKind::Bilevel;
    image.bits = 1;
    if (info.photometric == 0)  // white is zero
      for (uint8_t &p : image.pixels) p ^= 1;
  } else {
    image.kind = PixelKind::Palette;
    image.bits = info.bits;
    image.palette = PagePalette(info);
  }
}

Image DecodePage(const PageInfo &info, const std::vector<uint8_t> &data, const std::string &where, bool packBilevel) {
  Image image;
  DecodePageInto(info, data, where, packBilevel, &image);
  return image;
}

// Coded scan lines from the packed rows of a bi-level image: each row is a 1-bit line.
std::vector<uint8_t> EncodePackedRows(const PcxRleLayout &layout, const Image &image) {
  const int32_t lineSize = PcxRleLineSize(&layout);
  const size_t rowBytes = PackedRowBytes(image);
  std::vector<uint8_t> line(static_cast<size_t>(lineSize), 0), coded(static_cast<size_t>(PcxRleEncodeBound(&layout))), data;
  for (int32_t y = 0; y < layout.height; ++y) {
    int32_t written = 0;
    std::copy_n(image.pixels.begin() + std::ptrdiff_t(size_t(y) * rowBytes), rowBytes, line.begin());
    PcxRleEncodeLine(&layout, line.data(), lineSize, coded.data(), static_cast<int32_t>(coded.size()), &written);
    data.insert(data.end(), coded.begin(), coded.begin() + written);
  }
  return data;
}

CodedPage EncodeImage(const Image &source, int32_t bits, const std::string &where) {
  // Packed rows are coded as they are; other depths take a byte per pixel.
  const Image image = !source.packed ? ConvertToBits(source, bits, where)
                      : bits == 1     ? source
                                      : ConvertToBits(Unpacked(source), bits, where);
  CodedPage page;
  PageInfo &info = page.info;
  info.width = image.width;
  info.height = image.height;
  const int32_t fallback = image.unitless ? 0 : 300;
  const int32_t xDpi = image.xDpi > 0 ? image.xDpi : fallback, yDpi = image.yDpi > 0 ? image.yDpi : fallback;
  if (xDpi > kLargestDpi || yDpi > kLargestDpi)
    FailPlain("a resolution of " + std::to_string(xDpi) + "x" + std::to_string(yDpi) +
                  " dpi does not fit a PCX header; give one with --dpi",
              where);
  info.xResolution[0] = xDpi;
  info.yResolution[0] = yDpi;
  if (image.kind == PixelKind::Bilevel) {
    info.bits = 1;
    info.photometric = 1;  // the driver writes 1-bit pages with black at 0
    info.palette = {{0, 0, 0}, {255, 255, 255}};
  } else if (image.kind == PixelKind::Palette) {
    info.bits = bits;
    info.photometric = 3;
    info.palette = image.palette;
  } else if (image.kind == PixelKind::Grey) {
    info.bits = 8;
    info.photometric = 1;
    info.palette = GreyRamp(256);
  } else {
    info.bits = 8;
    info.planes = 3;
    info.photometric = 2;
  }
  const PcxPageLayout row = RowOf(info);
  info.planarConfig = row.planarConfig;
  info.bytesPerLine = PcxRleBytesPerLine(info.width, row.bitsPerPixel);
  PcxRleLayout layout = LineLayoutOf(info);
  if (PcxRleCheckLayout(&layout) != 0)
    FailPlain("an image " + std::to_string(image.width) + " pixels wide does not fit a PCX scan line");
  page.data = image.packed ? EncodePackedRows(layout, image) : EncodeRows(layout, image.pixels);
  return page;
}

std::string PrepareCarriedPage(PageInfo *info, std::vector<uint8_t> *data, const std::string &where) {
  const PcxRleLayout layout = CheckedLayout(*info, where);
  const PcxPageLayout row = RowOf(*info);
  const int32_t written = PcxRleBytesPerLine(info->width, row.bitsPerPixel);
  const bool whiteIsZero = row.colorCount == 2 && info->photometric == 0;
  std::string reason;
  // A page's ColorMap travels whole (the header's 16 colours of a 2-bit page among them).
  if (row.colorCount > 2 && info->palette.empty()) info->palette = PagePalette(*info);
  if (written != info->bytesPerLine || whiteIsZero) {
    reason = whiteIsZero ? "it is a white-is-zero 1-bit page, which the driver writes black at 0"
                         : "its " + std::to_string(info->bytesPerLine) + " bytes per line differ from the " +
                               std::to_string(written) + " the driver writes";
    std::vector<uint8_t> lines, pixels;
    DecodeLines(layout, *data, where, &lines);
    UnpackRows(layout, lines, &pixels);
    if (whiteIsZero) {
      for (uint8_t &p : pixels) p ^= 1;
      info->photometric = 1;
    }
    info->bytesPerLine = written;
    *data = EncodeRows(LineLayoutOf(*info), pixels);
  }
  return reason;
}

}  // namespace zanhost
