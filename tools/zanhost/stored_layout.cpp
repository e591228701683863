// Stored pages and tables, from the file's bytes; the codec measures coded data.
#include "stored_layout.h"

#include <algorithm>

#include "codec_layouts.h"

namespace zanhost {

namespace {

int32_t Signed16(const uint8_t *p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

bool DepthRead(uint8_t bits, uint8_t planes) { return LayoutOfFields(bits, planes) != nullptr; }

// The palette block after a page's data, as the reader finds it: right after the data, or, for
// a page of 8 bits, the 769 bytes that end the page's extent.
void FindPaletteBlock(const Bytes &file, StoredPage *page) {
  const size_t d = page->dataEnd, e = page->limit;
  if (d >= e || !page->header.carriesPalette()) {
    // A block that no reader looks for: exactly a marker and 256 colours after a page of fewer
    // bits (ImageMagick writes one after its 1-bit pages) or after an RGB page.
    if (d < e && e - d == kPaletteBlockSize && file[d] == kPaletteMarker) {
      page->paletteAt = d;
      page->paletteSize = kPaletteBlockSize;
    }
    return;
  }
  if (file[d] == kPaletteMarker && e - d >= kPaletteBlockSize) {
    page->paletteAt = d;
    page->paletteSize = kPaletteBlockSize;
  } else if (file[d] == kPaletteMarker && !page->header.takesColoursFromBlock() && (e - d - 1) % 3 == 0) {
    page->paletteAt = d;  // a block that only repeats the header's colours may hold just them (4 bits)
    page->paletteSize = e - d;
  } else if (e - d >= kPaletteBlockSize && file[e - kPaletteBlockSize] == kPaletteMarker) {
    page->paletteAt = e - kPaletteBlockSize;
    page->paletteSize = kPaletteBlockSize;
  }
}

// The header tests of the scan that cost no decoding.
bool LooksLikeHeader(const uint8_t *h) {
  if (h[0] != 10 || h[2] != 1 || !DepthRead(h[3], h[65])) return false;
  return WindowRefusal(ReadHeaderView(h)).empty();
}

}  // namespace

bool HeaderView::carriesPalette() const {
  const PcxPageLayout *row = LayoutOfFields(bits, planes);
  return row && row->carriesBlock;
}

bool HeaderView::takesColoursFromBlock() const {
  const PcxPageLayout *row = LayoutOfFields(bits, planes);
  return row && row->colorsFromBlock;
}

bool HeaderView::admitsPalette() const {
  const PcxPageLayout *row = LayoutOfFields(bits, planes);
  return row && row->colorCount > 0;
}

bool IsDcx(const Bytes &file) {
  return file.size() >= 4 && static_cast<uint32_t>(LittleEndian32(file.data())) == kDcxMagic;
}

int32_t LittleEndian32(const uint8_t *p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

HeaderView ReadHeaderView(const uint8_t *header) {
  HeaderView h;
  h.manufacturer = header[0];
  h.encoding = header[2];
  h.bits = header[3];
  h.xmin = Signed16(header + 4);
  h.ymin = Signed16(header + 6);
  h.xmax = Signed16(header + 8);
  h.ymax = Signed16(header + 10);
  h.planes = header[65];
  h.bytesPerLine = Signed16(header + 66);
  return h;
}

std::string DriverRefusal(const HeaderView &h) {
  if (h.encoding != 1) return "encoding " + std::to_string(h.encoding) + " (only 1, run-length, is read)";
  if (!DepthRead(h.bits, h.planes))
    return std::to_string(h.bits) + " bits per pixel in " + std::to_string(h.planes) + " planes (read: " +
           LayoutList() + ")";
  return "";
}

std::string WindowRefusal(const HeaderView &h) {
  if (h.width() < 1 || h.height() < 1) {
    // As stored: unsigned words; the driver reads them as signed ones.
    auto word = [](int32_t v) { return std::to_string(v & 0xFFFF); };
    const bool unsignedHolds = (h.xmax & 0xFFFF) >= (h.xmin & 0xFFFF) && (h.ymax & 0xFFFF) >= (h.ymin & 0xFFFF);
    return "its window " + word(h.xmin) + "," + word(h.ymin) + " to " + word(h.xmax) + "," + word(h.ymax) +
           (unsignedHolds ? " has a corner above 32767, which the driver reads as a negative number: it holds no pixels"
                          : " holds no pixels");
  }
  const int64_t packed = (int64_t{h.width()} * h.bits + 7) / 8;
  if (h.bytesPerLine < packed)
    return std::to_string(h.bytesPerLine) + " bytes per line are fewer than the " + std::to_string(packed) +
           " its width needs";
  PcxRleLayout layout = LineLayoutOf(h);
  if (PcxRleCheckLayout(&layout) != 0) return "its line layout is one the codec refuses";
  return "";
}

PcxRleLayout LineLayoutOf(const HeaderView &h) {
  return PcxRleLayout{h.width(), h.height(), h.bits, h.planes, h.bytesPerLine};
}

CodedExtent MeasureCodedData(const PcxRleLayout &layout, const uint8_t *in, size_t size) {
  CodedExtent extent;
  const int32_t lineSize = PcxRleLineSize(&layout);
  if (lineSize <= 0) return extent;
  std::vector<uint8_t> line(static_cast<size_t>(lineSize));
  PcxRleDecoder state;
  PcxRleDecoderInit(&state);
  const size_t most = std::min<size_t>(size, 0x7FFFFFFF);
  while (extent.lines < layout.height) {
    int32_t consumed = 0, produced = 0;
    int32_t rc = PcxRleDecode(&state, in + extent.bytes, static_cast<int32_t>(most - extent.bytes), &consumed,
                              line.data(), lineSize, &produced);
    extent.bytes += static_cast<size_t>(consumed);
    if (rc != PCX_RLE_OK) return extent;  // the data ran out inside this line
    ++extent.lines;
    extent.bytesForLines = extent.bytes;
  }
  extent.complete = true;
  return extent;
}

StoredPage ExaminePage(const Bytes &file, size_t offset, size_t limit) {
  StoredPage page;
  page.offset = offset;
  page.limit = limit;
  if (offset + kHeaderSize > limit) {
    page.refusal = "its 128-byte header is cut short by the end of the file";
    return page;
  }
  page.header = ReadHeaderView(file.data() + offset);
  page.refusal = DriverRefusal(page.header);
  if (page.refusal.empty()) page.refusal = WindowRefusal(page.header);
  if (!page.refusal.empty()) return page;
  const size_t start = offset + kHeaderSize;
  page.coded = MeasureCodedData(LineLayoutOf(page.header), file.data() + start, limit - start);
  page.dataEnd = start + page.coded.bytes;
  FindPaletteBlock(file, &page);
  page.end = page.paletteAt ? page.paletteAt + page.paletteSize : page.dataEnd;
  return page;
}

std::vector<size_t> TablePageStarts(const Bytes &file) {
  std::vector<size_t> starts;
  if (!IsDcx(file)) return starts;
  // The table's area ends at the first header at the latest; every word before it counts, those
  // after a 0 entry too, since a 0 written over an entry hides pages that are still whole.
  size_t first = 4;
  while (first + kHeaderSize <= file.size() && !LooksLikeHeader(file.data() + first)) ++first;
  for (size_t at = 4; at + 4 <= first; at += 4) {
    const int32_t v = LittleEndian32(file.data() + at);
    if (v > 0 && size_t(v) + kHeaderSize <= file.size() && LooksLikeHeader(file.data() + v)) starts.push_back(size_t(v));
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

namespace {

// Where another page begins inside the coded data of page (found at its own limit), or 0: the
// first of starts there, or, for a page that starts does not hold, a header there whose own page
// decodes whole. Without this, the data of a damaged page would run on through the next page,
// which would be lost with it. Inside a listed page only listed starts cut it: a header planted
// in its data is no page of its own.
size_t NextPageInside(const Bytes &file, const StoredPage &page, const std::vector<size_t> &starts, size_t to,
                      size_t *budget) {
  const size_t end = page.dataEnd;
  auto listed = std::upper_bound(starts.begin(), starts.end(), page.offset);
  const size_t bound = listed != starts.end() && *listed < end ? *listed : end;
  if (!std::binary_search(starts.begin(), starts.end(), page.offset)) {
    for (size_t h = page.offset + 1; h < bound && h + kHeaderSize <= to; ++h) {
      if (!LooksLikeHeader(file.data() + h)) continue;
      const size_t limit = std::min(bound < end ? bound : to, h + kHeaderSize + *budget);
      const StoredPage inner = ExaminePage(file, h, limit);
      *budget -= std::min(*budget, inner.coded.bytes);
      if (inner.coded.complete) return h;
    }
  }
  return bound < end ? bound : 0;
}

}  // namespace

std::vector<StoredPage> ScanForPages(const Bytes &file, size_t from, size_t to, const std::vector<size_t> &starts) {
  std::vector<StoredPage> found;
  to = std::min(to, file.size());
  if (from >= to) return found;
  // Decoding work is bounded by a few times the range: headers planted in every few bytes,
  // each claiming a page that runs to the end, would otherwise cost time quadratic in the size.
  size_t budget = 4 * (to - from) + (size_t{1} << 20);
  for (size_t p = from; p + kHeaderSize <= to;) {
    if (!LooksLikeHeader(file.data() + p)) {
      ++p;
      continue;
    }
    const size_t cap = std::min(to, p + kHeaderSize + budget);
    StoredPage page = ExaminePage(file, p, cap);
    budget -= std::min(budget, page.coded.bytes);
    if (const size_t next = NextPageInside(file, page, starts, to, &budget)) {
      // A damaged page, cut where the next one begins: its whole lines are kept, if it has any.
      page = ExaminePage(file, p, next);
      if (page.coded.lines > 0) found.push_back(page);
      p = next;
      continue;
    }
    if (page.coded.complete) {
      found.push_back(page);
      p = page.end;
      continue;
    }
    // Cut short by the end, with no page inside what it decoded: the last page there is.
    if (cap == to && page.coded.lines > 0) {
      found.push_back(page);
      break;
    }
    ++p;
  }
  return found;
}

StoredTable ReadStoredTable(const Bytes &file, size_t limitHint) {
  StoredTable table;
  table.limit = std::min(limitHint, file.size());
  size_t k = 1;
  bool byEntry = false;  // the limit is a page that an entry lists
  // An entry pointing beyond the table's current end, inside the file, marks where pages begin.
  // A header there is one the driver reads; an entry pointing at other table words is no bound.
  // An entry at the limit itself (the first page found) bounds the table as well: a full table
  // then runs up to that page.
  auto bound = [&](int32_t v, size_t at) {
    if (v <= 0 || size_t(v) < at + 4 || size_t(v) > table.limit || size_t(v) + kHeaderSize > file.size()) return;
    if (DriverRefusal(ReadHeaderView(file.data() + v)).empty()) table.limit = size_t(v), byEntry = true;
  };
  for (; 4 * k + 4 <= table.limit; ++k) {
    int32_t v = LittleEndian32(file.data() + 4 * k);
    if (v == 0) {
      table.closed = true;
      break;
    }
    table.entries.push_back(v);
    bound(v, 4 * k);
  }
  table.end = table.closed ? 4 * k + 4 : std::min<size_t>(4 * k, table.limit);
  table.full = !table.closed && byEntry && table.end == table.limit;
  if (!table.closed) return table;
  for (++k; 4 * k + 4 <= table.limit; ++k) {
    int32_t v = LittleEndian32(file.data() + 4 * k);
    if (v == 0) continue;
    table.hidden.emplace_back(k, v);
    bound(v, 4 * k);
  }
  return table;
}

}  // namespace zanhost
