// page.h: one open page of a document.
#ifndef ZAN_PCX_PAGE_H
#define ZAN_PCX_PAGE_H

#include <cstdint>

#include "entry/document.h"
#include "pcx/header.h"
#include "pcx/page_layouts.h"

// One open page (fields in the interface's order; next and prev come from PageLink).
struct PcxPage : PageLink {
  PcxDocument *doc;       // the document the page belongs to
  int32_t dataEnd;        // file offset just past the page's coded data
  int32_t mode;           // the open mode as the host passed it
  int32_t index;          // the page number after the open's adjustments
  int32_t cursor;         // offset of the next byte to read; 0: no position yet
  int32_t dataStart;      // offset of the first coded byte; 0 until a written page's first write
  int16_t colorCount;     // ColorMap entries of the page's layout, 0 for none
  uint8_t *header;        // the document's header buffer
  ZantTagList *tags;      // the page tag list, owned by the page
  ZantTag *bitsTag;       // BitsPerSample of tags
  ZantTag *widthTag;      // ImageWidth of tags
  ZantTag *lengthTag;     // ImageLength of tags
  ZantTag *colorMapTag;   // ColorMap of tags, or null when colorCount is 0
  int32_t paletteMarker;  // offset of the 256-colour palette block read with the page, 0: none
  int32_t replacedOffset; // header offset of the page a PAGE_REPLACE took out, 0: none
  int32_t writtenEnd;     // offset just past the data written so far, 0: none yet; writes go on there
  PageState state;        // the driver's own states of the page (entry/states.h)
};

// True when a page opened for writing has its header in the file (its first write, or
// a close, placed it): its data begins at dataStart. (The page's states: entry/states.h.)
inline bool HeaderPlaced(const PcxPage *page) { return page->dataStart != 0; }

// True for a page whose layout may have a 256-colour palette block after its data.
inline bool CarriesPaletteBlock(const PcxHeader &h) {
  const PageLayout *layout = LayoutOfHeader(h);
  return layout && layout->carriesBlock;
}

// Unlinks the page when linked, frees its tag list and releases the record.
void ReleasePage(PcxPage *page);
// Reads 128 bytes at the current position into the header buffer: 0 or RC_BAD_FORMAT.
int32_t ReadPageHeader(PcxDocument *doc);
// Reads and checks a PCX file's header, at offset 0, into the header buffer: 0,
// RC_SEEK_FAILED or RC_BAD_FORMAT.
int32_t ReadPcxFileHeader(PcxDocument *doc);
// The number of page tags HeaderToPageTags makes for a page of this colour count.
int32_t PageTagRows(int32_t colorCount);
// Builds the page tags from the header buffer: 0, RC_BAD_FORMAT for a header of no
// accepted layout, RC_NO_MEMORY, or the first failing TagListAdd's code.
int32_t HeaderToPageTags(PcxDocument *doc, PcxPage *page);
// Fills the ColorMap of a page being read or written: 0 or a negative code.
int32_t LoadColorMap(PcxDocument *doc, int32_t mode, PcxPage *page);
// Sets dataEnd from the directory or the file's end, short of a palette block that follows
// the page's coded data (paletteMarker then holds the block's offset): 0, or the code of a
// failed seek or read.
int32_t FindPageDataEnd(PcxDocument *doc, PcxPage *page, int32_t number, int32_t format);
// Replaces an unlikely resolution with one guessed from the page's size: 0.
int32_t GuessResolution(PcxDocument *doc, PcxPage *page);

// RC_X_RANGE or RC_Y_RANGE when the page tags give a window the header cannot hold
// (as the first write tests it), else 0.
int32_t WindowRefusal(PcxDocument *doc, PcxPage *page);
// Builds the provisional header from the page tags: 0, RC_X_RANGE or RC_Y_RANGE.
int32_t BuildHeaderFromTags(PcxDocument *doc, PcxPage *page);
// Makes *h the final form of a provisional header (a window one smaller each way, the
// final BytesPerLine): the header of data written under tags the close refuses.
void FinishProvisionalHeader(PcxHeader *h, const PcxHeader &provisional);
// Brings the header in line with the tags at close: 1 when a compared field changed.
int32_t UpdateHeaderFromTags(PcxDocument *doc, PcxPage *page);
// Writes the header at the page's place: 0 or a negative code.
int32_t WritePageHeader(PcxPage *page, PcxDocument *doc);
// Fills the header's 16-colour palette from the page's ColorMap.
void FillHeaderPalette(PcxDocument *doc, PcxPage *page);
// Appends the 256-colour palette block: 0 or a negative code (also in lastError).
int32_t WritePalette256(int32_t photometric, PcxDocument *doc, PcxPage *page, int32_t bits);

#endif  // ZAN_PCX_PAGE_H
