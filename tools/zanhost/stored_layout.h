// stored_layout.h: the pages of a PCX or DCX file as its bytes hold them, read without the
// driver: the page table as stored, each page's header, coded data and palette block, and a
// scan for pages that no table lists. check and recover use it beside the driver's own view.
#ifndef ZANHOST_STORED_LAYOUT_H
#define ZANHOST_STORED_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zntiffn_codec.h"

namespace zanhost {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDcxMagic = 0x3ADE68B1;
constexpr size_t kHeaderSize = 128;
constexpr size_t kPaletteBlockSize = 769;  // the marker 12 and 256 colours
constexpr uint8_t kPaletteMarker = 12;

bool IsDcx(const Bytes &file);
int32_t LittleEndian32(const uint8_t *p);

// The fields of a stored 128-byte header that say what its page is.
struct HeaderView {
  uint8_t manufacturer = 0, encoding = 0, bits = 0, planes = 0;
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // signed 16-bit fields
  int32_t bytesPerLine = 0;
  int32_t width() const { return xmax - xmin + 1; }
  int32_t height() const { return ymax - ymin + 1; }
  // A page of a layout whose pages may end with a palette block (one plane of 4 bits or more).
  bool carriesPalette() const;
  // A page whose colours come from that block (8 bits): without it they are the header's 16.
  bool takesColoursFromBlock() const;
  // A page of palette colours or grey levels may be followed by a palette block; an RGB page not.
  bool admitsPalette() const;
};
HeaderView ReadHeaderView(const uint8_t *header);

// Why the driver refuses the header, or "" when it reads it (the encoding, depth and planes).
std::string DriverRefusal(const HeaderView &h);
// Why the header's window and line size cannot describe coded data, or "".
std::string WindowRefusal(const HeaderView &h);
// The codec's layout of the header's scan lines.
PcxRleLayout LineLayoutOf(const HeaderView &h);

// How far a page's coded data decodes. Decoded lines go through one scratch line only.
struct CodedExtent {
  int32_t lines = 0;         // complete scan lines
  size_t bytes = 0;          // coded bytes used, up to the image's end or the data's
  size_t bytesForLines = 0;  // coded bytes that the complete lines used
  bool complete = false;     // every line of the header's window decoded
};
CodedExtent MeasureCodedData(const PcxRleLayout &layout, const uint8_t *in, size_t size);

// One page as stored: its header at offset, its bytes running at most to limit.
struct StoredPage {
  size_t offset = 0;
  size_t limit = 0;
  HeaderView header;
  std::string refusal;   // why the page cannot be read ("" when it can); the rest is then unset
  CodedExtent coded;
  size_t dataEnd = 0;    // just past the coded data
  size_t paletteAt = 0;  // the palette block's marker, 0 for none
  size_t paletteSize = 0;
  size_t end = 0;        // just past the page's own bytes: data and palette block
  // Bytes between the data and a palette block that the reader finds at the limit's end.
  size_t gap() const { return paletteAt > dataEnd ? paletteAt - dataEnd : 0; }
};
StoredPage ExaminePage(const Bytes &file, size_t offset, size_t limit);

// The pages a scan finds in [from, to), in file order: every header that the driver reads, with
// the manufacturer byte 10 and a window that holds pixels, whose coded data decodes from there.
// A page's data ends, cut to its whole lines, where another page begins inside it: one of
// starts (ascending), or a header whose own page decodes whole. A page whose data the end cuts
// short is the last one found. Each page found is skipped whole, so the scan costs about one
// pass over the bytes.
std::vector<StoredPage> ScanForPages(const Bytes &file, size_t from, size_t to, const std::vector<size_t> &starts = {});
// Where the words of a DCX file's table area, a 0 entry's hidden ones included, point at headers
// the driver reads: the starts of pages, ascending, whatever the rest of the table holds.
std::vector<size_t> TablePageStarts(const Bytes &file);

// The page table of a DCX file as stored.
struct StoredTable {
  std::vector<int32_t> entries;  // the list the driver reads: entries 1, 2, ... before the first 0
  bool closed = false;           // a 0 entry ends the list before the table meets page bytes
  bool full = false;             // no 0 entry, but the entries end where a page they list begins
  size_t end = 4;                // just past the list and its closing 0
  size_t limit = 0;              // where the table's area ends: the first page's header
  std::vector<std::pair<size_t, int32_t>> hidden;  // non-zero entries after the 0: number, value
};
// limitHint: the first page the scan found, where the table's area ends at the latest.
StoredTable ReadStoredTable(const Bytes &file, size_t limitHint);

}  // namespace zanhost

#endif  // ZANHOST_STORED_LAYOUT_H
