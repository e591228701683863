// Page tags made from the header: the tag table, the colour map and the resolution guess.
#include <cstdlib>

#include "io/dispatch.h"
#include "pcx/document_format.h"
#include "pcx/header.h"
#include "pcx/page.h"
#include "pcx/transfer.h"

namespace {

// The header's values as the tag table needs them, with the row of the header's layout.
int32_t BitsPerSample(const PcxHeader &, const PageLayout &l) { return l.bitsPerSample; }
int32_t SamplesPerPixel(const PcxHeader &, const PageLayout &l) { return l.samplesPerPixel; }
int32_t XPosition(const PcxHeader &h, const PageLayout &) { return h.Xmin; }
int32_t YPosition(const PcxHeader &h, const PageLayout &) { return h.Ymin; }
int32_t Width(const PcxHeader &h, const PageLayout &) { return int32_t{h.Xmax} - h.Xmin + 1; }
int32_t Length(const PcxHeader &h, const PageLayout &) { return int32_t{h.Ymax} - h.Ymin + 1; }
int32_t BytesPerLine(const PcxHeader &h, const PageLayout &) { return h.BytesPerLine; }
int32_t Compression(const PcxHeader &, const PageLayout &) { return COMPRESSION_PCX_RLE; }
int32_t HorizontalDpi(const PcxHeader &h, const PageLayout &) { return h.HDpi; }
int32_t VerticalDpi(const PcxHeader &h, const PageLayout &) { return h.VDpi; }
int32_t Version(const PcxHeader &h, const PageLayout &) { return h.Version; }
int32_t PlanarConfig(const PcxHeader &, const PageLayout &l) { return l.planarConfig; }

// White as the first colour of the 16-colour palette marks a white-is-zero image.
int32_t Photometric(const PcxHeader &h, const PageLayout &l) {
  if (l.photometric != kPhotometricByPalette) return l.photometric;
  const uint8_t *first = h.Palette16;
  return first[0] == 255 && first[1] == 255 && first[2] == 255 ? 0 : 1;
}

// One row of the page tags made from a header, in creation order.
struct PageTagRow {
  int32_t number;                      // tag number
  int32_t type;                        // field type the tag is created with
  int32_t (*value)(const PcxHeader &, const PageLayout &);  // its value, or null for none here
  ZantTag *PcxPage::*keep;             // the page field that keeps the tag, or null
  bool paletteOnly;                    // made only for a page with a colour map
};

constexpr PageTagRow kPageTags[] = {
    {TAG_BITS_PER_SAMPLE, ZANT_TYPE_LONG, BitsPerSample, &PcxPage::bitsTag, false},
    {TAG_SAMPLES_PER_PIXEL, ZANT_TYPE_LONG, SamplesPerPixel, nullptr, false},
    {TAG_X_POSITION, ZANT_TYPE_LONG, XPosition, nullptr, false},
    {TAG_Y_POSITION, ZANT_TYPE_LONG, YPosition, nullptr, false},
    {TAG_IMAGE_WIDTH, ZANT_TYPE_LONG, Width, &PcxPage::widthTag, false},
    {TAG_IMAGE_LENGTH, ZANT_TYPE_LONG, Length, &PcxPage::lengthTag, false},
    {TAG_BYTES_PER_LINE, ZANT_TYPE_LONG, BytesPerLine, nullptr, false},
    {TAG_COMPRESSION, ZANT_TYPE_LONG, Compression, nullptr, false},
    {TAG_X_RESOLUTION, ZANT_TYPE_RATIONAL, HorizontalDpi, nullptr, false},
    {TAG_Y_RESOLUTION, ZANT_TYPE_RATIONAL, VerticalDpi, nullptr, false},
    {TAG_PCX_VERSION, ZANT_TYPE_SHORT, Version, nullptr, false},
    {TAG_PHOTOMETRIC, ZANT_TYPE_SHORT, Photometric, nullptr, false},
    {TAG_PLANAR_CONFIG, ZANT_TYPE_SHORT, PlanarConfig, nullptr, false},
    {TAG_COLOR_MAP, ZANT_TYPE_SHORT, nullptr, &PcxPage::colorMapTag, true},
    {TAG_PALETTE_AUX, ZANT_TYPE_LONG, nullptr, nullptr, true},
};

// One row of the resolution guess: a page 8.5 inches wide at dpi has this width.
struct DpiByWidthRow {
  int32_t width;  // image width in pixels
  int32_t dpi;    // horizontal resolution it suggests
};

constexpr DpiByWidthRow DPI_BY_WIDTH[] = {
    {1700, 200}, {2040, 240}, {2550, 300}, {3400, 400}, {5100, 600},
};

// Resolution pairs that fax and scanner software write and that are taken as they are.
struct DpiPair {
  int32_t x, y;
};
constexpr DpiPair kTrustedResolutions[] = {{200, 200}, {204, 196}, {204, 198}, {100, 100}};

constexpr int32_t kDefaultDpi = 300;
constexpr int32_t kColorMapValues = 768;  // 256 entries of red, green and blue

bool Trusted(int32_t x, int32_t xd, int32_t y, int32_t yd) {
  if (xd != 1 || yd != 1) return false;
  for (const DpiPair &pair : kTrustedResolutions) {
    if (pair.x == x && pair.y == y) return true;
  }
  return false;
}

int32_t HorizontalGuess(int32_t width) {
  for (const DpiByWidthRow &row : DPI_BY_WIDTH) {
    if (std::abs(width - row.width) <= 32) return row.dpi;
  }
  return kDefaultDpi;
}

// Fax pages at 200 dpi across are often scanned at half that down: 5.5 or 7 inches at 100 lines.
int32_t VerticalGuess(int32_t horizontal, int32_t height) {
  if (horizontal == 200 && (std::abs(height - 1100) < 110 || std::abs(height - 1400) < 140)) return 100;
  return horizontal;
}

void ReadRational(ZantTagList *tags, int32_t number, int32_t pair[2]) {
  pair[0] = 0;
  pair[1] = 0;
  TagGetValues(TagListFind(tags, number), 0, ZANT_TYPE_RATIONAL, 1, pair);
}

void WriteRational(ZantTagList *tags, int32_t number, int32_t numerator) {
  const int32_t pair[2] = {numerator, 1};
  TagSetValues(TagListFind(tags, number), 0, ZANT_TYPE_RATIONAL, 1, pair);
}

// Fills the ColorMap from palette bytes laid out as entries of red, green, blue.
int32_t SetColorMap(ZantTag *colorMap, const uint8_t *entries, int32_t count) {
  int32_t rc = TagSetCount(colorMap, 3 * count);
  if (rc != 0) return rc;
  uint16_t values[kColorMapValues];
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t c = 0; c < 3; ++c) values[c * count + i] = PaletteByteToColor(entries[3 * i + c]);
  }
  TagSetValues(colorMap, 0, ZANT_TYPE_SHORT, 3 * count, values);
  return 0;
}

// Reads the 768 colour bytes at offset into buffer: 0 or a negative code.
int32_t ReadPaletteAt(PcxDocument *doc, int32_t offset, uint8_t *buffer) {
  if (!SeekTo(doc, offset)) return RC_SEEK_FAILED;
  return DocReadBytes(doc, buffer, kColorMapValues);
}

// A taken tag made as TagCreate makes one (one value, 0, no flags) before its row sets it; a row
// that sets one value with TagSetValue leaves it nothing to make: 0 or the core library's code.
int32_t RemakeTag(ZantTag *tag, const PageTagRow &row) {
  int32_t rc = row.value && row.type != ZANT_TYPE_RATIONAL ? 0 : TagSetValue(tag, 0);
  return rc == 0 ? TagSetFlags(tag, 0) : rc;
}

// True when the held tags of list are, in turn, the tags of the first held rows, so that each
// can be made again as its row's. The rows' numbers differ, so a list that holds no other tag
// is one whose search finds each of them at its own place.
bool HoldsRowsInOrder(ZantTagList *list, int32_t held) {
  int32_t i = 0;
  for (const PageTagRow &row : kPageTags) {
    if (i == held) break;
    int32_t number = 0;
    if (TagGetNumber(TagListAt(list, i), &number) != 0 || number != row.number) return false;
    ++i;
  }
  return true;
}

}  // namespace

int32_t PageTagRows(int32_t colorCount) {
  int32_t rows = 0;
  for (const PageTagRow &row : kPageTags) rows += row.paletteOnly && colorCount == 0 ? 0 : 1;
  return rows;
}

int32_t HeaderToPageTags(PcxDocument *doc, PcxPage *page) {
  const PcxHeader &h = *AsHeader(doc->header);
  // Every header here was validated when read, or is a new page's default.
  const PageLayout *layout = LayoutOfHeader(h);
  if (!layout) return RC_BAD_FORMAT;
  page->colorCount = layout->colorCount;
  // A list taken over from a closed page holds the first tags of that page's rows (ReleasePage
  // keeps no other): the first of this page's rows too, unless that page had a colour map and
  // this one has none, or a host's core library let it remove or reorder tags. Then it goes,
  // and a new list is made.
  int32_t held = TagListCount(page->tags);
  if (held > PageTagRows(page->colorCount) || !HoldsRowsInOrder(page->tags, held)) {
    TagListFree(page->tags);
    page->tags = nullptr;
    held = 0;
    int32_t rc = TagListCreate(&page->tags);
    if (rc != 0) {
      page->tags = nullptr;
      return rc;
    }
  }
  int32_t i = 0;
  for (const PageTagRow &row : kPageTags) {
    if (row.paletteOnly && page->colorCount == 0) continue;
    ZantTag *tag = nullptr;
    int32_t rc = 0;
    if (i < held) {
      tag = TagListAt(page->tags, i);
      rc = RemakeTag(tag, row);
    } else {
      tag = TagCreate(row.number, row.type, 0);
      if (!tag) return RC_NO_MEMORY;
      rc = TagListAdd(page->tags, tag);
    }
    ++i;
    if (rc != 0) return rc;
    if (row.keep) page->*row.keep = tag;
    if (!row.value) continue;
    if (row.type == ZANT_TYPE_RATIONAL) {
      const int32_t pair[2] = {row.value(h, *layout), 1};
      TagSetValues(tag, 0, ZANT_TYPE_RATIONAL, 1, pair);
    } else {
      TagSetValue(tag, row.value(h, *layout));
    }
  }
  return 0;
}

int32_t LoadColorMap(PcxDocument *doc, int32_t mode, PcxPage *page) {
  if ((mode & 7) != 0) return TagSetCount(page->colorMapTag, kColorMapValues);

  const PcxHeader &h = *AsHeader(doc->header);
  int32_t format = DocumentFormat(doc);
  // The colours of an 8-bit image follow the block's marker, which the open has found by
  // now; a PCX file without one still keeps them in its last 768 bytes, a DCX page not.
  // A PCX file without the block whose last 768 bytes would reach into the header (a page
  // closed without data) has the header's 16 colours, as such a DCX page has.
  bool marked = page->paletteMarker > 0;
  int32_t paletteAt = marked ? page->paletteMarker + 1 : doc->end - kColorMapValues;
  bool inFile = marked || (format != FORMAT_DCX && paletteAt >= page->dataStart);
  const PageLayout *layout = LayoutOfHeader(h);
  if (!layout || !layout->colorsFromBlock || !inFile) return SetColorMap(page->colorMapTag, h.Palette16, 16);

  auto *buffer = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, kColorMapValues));
  if (!buffer) return RC_NO_MEMORY;
  int32_t rc = ReadPaletteAt(doc, paletteAt, buffer);
  if (rc == 0) rc = SetColorMap(page->colorMapTag, buffer, 256);
  HeapFree(GetProcessHeap(), 0, buffer);
  return rc;
}

int32_t GuessResolution(PcxDocument *, PcxPage *page) {
  if ((page->mode & PAGE_KEEP_RESOLUTION) == 0) {
    const PcxHeader &h = *AsHeader(page->header);
    // Width and height are taken as signed 16-bit numbers, like the window fields they come from.
    int32_t width = static_cast<int16_t>(int32_t{h.Xmax} - h.Xmin + 1);
    int32_t height = static_cast<int16_t>(int32_t{h.Ymax} - h.Ymin + 1);
    int32_t x[2], y[2];
    ReadRational(page->tags, TAG_X_RESOLUTION, x);
    ReadRational(page->tags, TAG_Y_RESOLUTION, y);
    if (!Trusted(x[0], x[1], y[0], y[1])) {
      int32_t horizontal = HorizontalGuess(width);
      WriteRational(page->tags, TAG_X_RESOLUTION, horizontal);
      WriteRational(page->tags, TAG_Y_RESOLUTION, VerticalGuess(horizontal, height));
    }
  }
  if ((page->mode & 7) == 0) {
    // The tags of a page read describe the file as it is: none of them counts as changed.
    for (int32_t i = TagListCount(page->tags) - 1; i >= 0; --i) {
      ZantTag *tag = TagListAt(page->tags, i);
      int32_t flags = 0;
      if (TagGetFlags(tag, &flags) == 0) TagSetFlags(tag, flags & ~ZANT_FLAG_CHANGED);
    }
  }
  return 0;
}
