// Page open: the page record, its header and tags, and the extent of its data.
#include <cstring>

#include "io/dispatch.h"
#include "pcx/coded_data_end.h"
#include "pcx/directory.h"
#include "pcx/document_format.h"
#include "pcx/header.h"
#include "pcx/page.h"
#include "pcx/page_index.h"
#include "pcx/transfer.h"

namespace {

void LinkPage(PcxDocument *doc, PcxPage *page) {
  page->prev = &doc->pages;
  page->next = doc->pages.next;
  doc->pages.next->prev = page;
  doc->pages.next = page;
}

// Releases the page of a failed open and records the code.
int32_t FailOpen(PcxDocument *doc, PcxPage *page, int32_t rc) {
  // A writing open that fails after making room leaves no empty slot and gives a
  // replaced page back.
  if ((page->mode & 7) != PAGE_READ && page->index > 0 && DocumentFormat(doc) == FORMAT_DCX) {
    ReleaseUnwrittenSlot(doc, page->index, page->replacedOffset);
  }
  ReleasePage(page);
  doc->lastError = rc;
  return rc;
}

// Reads the page's header from directory offset off (a DCX page): 0 or a negative code.
int32_t ReadDcxPageHeader(PcxDocument *doc, PcxPage *page, int32_t off) {
  int32_t rc = 0;
  // A host's table sees the seek to every header; the built-in table's local file is
  // moved only when it stands elsewhere (reading pages in turn, it stands there already).
  if (LocalBuiltinFile(doc)) {
    SeekTo(doc, off);
  } else {
    doc->position = IoSeek(&doc->io, doc->file, off, FILE_BEGIN);
  }
  if (doc->position != off) {
    rc = RC_SEEK_FAILED;
  } else {
    rc = ReadPageHeader(doc);
  }
  if (rc != 0) return rc;
  page->dataStart = doc->position;  // just after the header
  return ValidateHeader(doc->header);
}

// Opens room in the directory for a page to be written: 0 or a negative code. n is
// the page number, adjusted in place; m the mode, turned from replace into insert.
int32_t PrepareWrittenPage(PcxDocument *doc, PcxPage *page, int32_t format, int32_t *n, int32_t *m) {
  bool slotMade = false;
  if ((*m & 7) == PAGE_REPLACE) {
    int32_t rc = 0;
    if (format == FORMAT_DCX && *n < DirectorySize(doc->pageOffsets)) {
      // Remembered so that a replacement that never comes gives the page back. The slot
      // comes before the deletion of the page it pushes up: either can fail for lack of
      // memory, and neither may leave the page deleted without a slot for the new one.
      page->replacedOffset = DirectoryEntry(doc->pageOffsets, *n);
      rc = InsertPageSlot(doc, *n);
      if (rc == 0) {
        rc = ZanPcxDocPageDelete(doc, *n + 1, *n + 1);
        if (rc != 0) ReleaseUnwrittenSlot(doc, *n, 0);
      }
      if (rc != 0) page->replacedOffset = 0;
      slotMade = true;
    } else {
      rc = ZanPcxDocPageDelete(doc, *n, *n);
    }
    if (rc != 0) return rc;
    *m = (*m & ~6) | PAGE_INSERT;
  }
  int32_t count = DirectorySize(doc->pageOffsets);
  if (*n > count) *n = count;  // a number beyond the end is the page after the last
  if (*n > doc->tableCapacity) return RC_BAD_PARAMETER;
  bool inserting = (*m & 7) == PAGE_INSERT;
  if (format == FORMAT_DCX && inserting && !slotMade) {
    if (count - 1 >= doc->tableCapacity) return RC_BAD_PARAMETER;  // the table is full
    int32_t rc = InsertPageSlot(doc, *n);
    if (rc != 0) return rc;
  }
  InitHeader(doc->header);
  doc->state.headerFromFile = 0;
  doc->headerWritten = 0;
  return 0;
}

// True when a page of the document is open for writing: its writes and its close may
// change the header buffer at any time.
bool WritingPageOpen(const PcxDocument *doc) {
  for (const PageLink *link = doc->pages.next; link != &doc->pages; link = link->next) {
    if ((static_cast<const PcxPage *>(link)->mode & 7) != PAGE_READ) return true;
  }
  return false;
}

// Brings a PCX file's header into the buffer for its page's read: 0 or a negative code.
// A page opened for writing leaves its defaults there, or a header refused or never written:
// read through, the page would describe those (a 1 x 0 window over the file's data). Read
// again only then, so that a session that only reads makes no more calls than the open's.
int32_t PcxHeaderForRead(PcxDocument *doc) {
  if (doc->state.headerFromFile) return 0;
  int32_t rc = ReadPcxFileHeader(doc);
  if (rc != 0) return rc;
  doc->state.headerFromFile = WritingPageOpen(doc) ? 0 : 1;
  return 0;
}

// Reads the byte at offset into *byte: 1 when read, 0 past the end, or RC_SEEK_FAILED
// or RC_SHORT_READ (a read slot's own negative value, -1 from a host, is no result code).
int32_t ByteAt(PcxDocument *doc, int32_t offset, uint8_t *byte) {
  if (!SeekTo(doc, offset)) return RC_SEEK_FAILED;
  int32_t rc = DocReadBytes(doc, byte, 1);
  if (rc == RC_OK) return 1;
  // A failed read leaves no position; a short one met the end.
  return ReadMetTheEnd(doc, rc) ? 0 : RC_SHORT_READ;
}

// True when a whole 256-colour block starting at offset fits in the extent.
bool BlockFits(int32_t offset, int32_t extent) { return int64_t{offset} + kPalette256Size <= extent; }

// The offset of the 256-colour block after the page's coded data (from dataStart), 0 for
// none, or a negative code. The block is where the run-length stream of the header's scan
// lines ends, so that no bytes after it (a gap the compaction left, the tail of a failed
// write) change what the page reads. The 769 bytes that end the extent are taken only for
// data that does not end cleanly with a marker (damaged or incomplete data, writers that pad
// before the block), and never from data that fills the extent exactly: a page without a
// block would lose its last bytes to colours.
int32_t FindPaletteBlock(PcxDocument *doc, int32_t dataStart, int32_t extent) {
  CodedDataEnd data;
  int32_t rc = FindCodedDataEnd(doc, *AsHeader(doc->header), dataStart, extent, &data);
  if (rc == RC_SEEK_FAILED) return rc;
  if (rc < 0) return RC_SHORT_READ;  // as ByteAt: a host's own negative value is no code
  if (data.end > 0 && BlockFits(data.end, extent)) {
    uint8_t next = static_cast<uint8_t>(data.next);
    if (data.next < 0) {
      int32_t r = ByteAt(doc, data.end, &next);
      if (r < 0) return r;
      if (r == 0) return 0;  // the file ends with the data
    }
    if (next == kPalette256Marker) return data.end;
  }
  int64_t tail = int64_t{extent} - kPalette256Size;
  if (tail < dataStart || data.end == extent) return 0;
  uint8_t byte = 0;
  int32_t r = ByteAt(doc, static_cast<int32_t>(tail), &byte);
  if (r < 0) return r;  // an extent taken on a failed read would count the block as data
  return r == 1 && byte == kPalette256Marker ? static_cast<int32_t>(tail) : 0;
}

}  // namespace

void ReleasePage(PcxPage *page) {
  if (!page) return;
  if (page->next && page->next != page) {
    page->prev->next = page->next;
    page->next->prev = page->prev;
  }
  page->next = page->prev = page;
  // The list goes to the document for its next page when it holds only the page's own tags
  // (a host may have added its own), and no list is kept there already.
  if (page->tags && page->doc && !page->doc->spareTags && TagListCount(page->tags) >= 0 &&
      TagListCount(page->tags) <= PageTagRows(page->colorCount)) {
    page->doc->spareTags = page->tags;
  } else if (page->tags) {
    TagListFree(page->tags);
  }
  // The record too, for the next page's open.
  if (page->doc && !page->doc->spareRecord) {
    page->doc->spareRecord = page;
  } else {
    HeapFree(GetProcessHeap(), 0, page);
  }
}

int32_t ReadPageHeader(PcxDocument *doc) {
  // A header ending past the last 32-bit offset leaves its page no offset to start at.
  if (int64_t{doc->position} + kPcxHeaderSize > INT32_MAX) return RC_BAD_FORMAT;
  return DocReadBytes(doc, doc->header, kPcxHeaderSize) == RC_OK ? 0 : RC_BAD_FORMAT;
}

int32_t ReadPcxFileHeader(PcxDocument *doc) {
  if (!SeekTo(doc, 0)) return RC_SEEK_FAILED;
  int32_t rc = ReadPageHeader(doc);
  return rc != 0 ? rc : ValidateHeader(doc->header);
}

int32_t FindPageDataEnd(PcxDocument *doc, PcxPage *page, int32_t number, int32_t format) {
  int32_t start = CurrentPosition(doc);
  if (start < 0) return RC_SEEK_FAILED;
  int32_t extent = 0;
  if (format == FORMAT_DCX) {
    int32_t off = number < DirectorySize(doc->pageOffsets) ? DirectoryEntry(doc->pageOffsets, number) : 0;
    if (off == 0) off = start;
    extent = NextPageStart(doc, off);
  }
  if (extent == 0) {
    // The last page of a DCX file, and a PCX file's only page, run to the file's end.
    doc->position = IoSeek(&doc->io, doc->file, 0, FILE_END);
    extent = doc->position;
    if (extent < 0) return RC_SEEK_FAILED;
  }
  page->dataEnd = extent;
  page->paletteMarker = 0;

  // Only one-plane pages of 4 or more bits carry the block: for the others a data byte
  // of 12 after their data is data.
  if (page->dataStart > 0 && CarriesPaletteBlock(*AsHeader(doc->header))) {
    int32_t marker = FindPaletteBlock(doc, page->dataStart, extent);
    if (marker < 0) return marker;
    if (marker > 0) {
      page->dataEnd = marker;
      page->paletteMarker = marker;
    }
  }
  SeekTo(doc, start);  // reads and writes seek for themselves; nothing to report here
  return 0;
}

extern "C" int32_t ZAN_CALL ZanPcxPageOpen(PcxDocument *doc, PcxPage **out, int32_t n, int32_t mode) {
  if (!doc || !out) return RC_BAD_PARAMETER;
  int32_t format = DocumentFormat(doc);
  if (format == FORMAT_PCX && n > 1) return RC_PAGE_RANGE;
  bool reading = (mode & 7) == PAGE_READ;
  if (n < 1) {
    // A PCX file's single page is page 1 whatever it is called; entry 0 is not a page.
    if (!(reading && format == FORMAT_PCX && n == 0)) {
      doc->lastError = RC_BAD_PARAMETER;
      return RC_BAD_PARAMETER;
    }
    n = 1;
  }
  if (!doc->header || doc->file < 0) {  // the document has been closed, or never opened
    doc->lastError = RC_BAD_PARAMETER;
    return RC_BAD_PARAMETER;
  }

  PcxPage *page = doc->spareRecord;
  if (page) {
    doc->spareRecord = nullptr;
    memset(page, 0, sizeof *page);  // as a new record comes: every field 0
  } else {
    page = static_cast<PcxPage *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PcxPage)));
  }
  if (!page) {
    doc->lastError = RC_NO_MEMORY;
    return RC_NO_MEMORY;
  }
  page->next = page->prev = page;
  page->doc = doc;
  page->cursor = 0;
  page->header = doc->header;
  page->mode = mode;
  doc->lastMode = mode;
  int32_t rc = 0;
  if (doc->spareTags) {
    // A closed page's list, whose tags HeaderToPageTags makes again as new ones.
    page->tags = doc->spareTags;
    doc->spareTags = nullptr;
  } else {
    rc = TagListCreate(&page->tags);
  }
  if (rc != 0) {
    page->tags = nullptr;
    return FailOpen(doc, page, rc);
  }

  int32_t m = mode;
  if (reading) {
    int32_t off = 0;
    rc = TagGetValues(doc->pageOffsets, n, ZANT_TYPE_LONG, 1, &off);
    if (rc != 0) return FailOpen(doc, page, rc);
    if (format != FORMAT_DCX) {
      rc = PcxHeaderForRead(doc);
      if (rc != 0) return FailOpen(doc, page, rc);
      page->dataStart = kPcxHeaderSize;
    } else {
      rc = ReadDcxPageHeader(doc, page, off);
      if (rc != 0) return FailOpen(doc, page, rc);
    }
  } else {
    rc = PrepareWrittenPage(doc, page, format, &n, &m);
    page->index = n;
    if (rc != 0) return FailOpen(doc, page, rc);
    page->dataStart = 0;
  }

  rc = HeaderToPageTags(doc, page);
  if (rc != 0) return FailOpen(doc, page, rc);
  // The extent comes first: a DCX page's 256 colours lie at its end, when anywhere. A
  // page being written has none yet; only a host's table or a module sees the look.
  if (reading || !LocalBuiltinFile(doc)) {
    rc = FindPageDataEnd(doc, page, n, format);
    if (rc != 0 && reading) return FailOpen(doc, page, rc);
  }
  if (page->colorCount != 0) {
    rc = LoadColorMap(doc, m, page);
    if (rc != 0) return FailOpen(doc, page, rc);
  }
  GuessResolution(doc, page);

  page->index = n;
  page->cursor = page->dataStart;
  LinkPage(doc, page);
  *out = page;
  return 0;
}
