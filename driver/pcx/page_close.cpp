// Page close: the final header, the palette block and the page's directory entry.
#include "io/dispatch.h"
#include "pcx/directory.h"
#include "pcx/document_format.h"
#include "pcx/header.h"
#include "pcx/page.h"
#include "pcx/table_append.h"
#include "pcx/transfer.h"

namespace {

int32_t PageValue(PcxPage *page, int32_t number) {
  int32_t value = 0;
  TagGetValue(TagListFind(page->tags, number), &value);
  return value;
}

// Ends the close of a written page: the slot check, the release, and the result.
int32_t FinishClose(PcxDocument *doc, PcxPage *page, int32_t format, int32_t rc) {
  if (format == FORMAT_DCX) ReleaseUnwrittenSlot(doc, page->index, page->replacedOffset);
  ReleasePage(page);
  if (rc < 0) doc->lastError = rc;
  return rc;
}

// Ends the file after the page (its data, or a PCX file's header alone) where something
// may lie beyond: the former page of a PCX file written anew, or what a write that failed
// part way left, so that nothing stays between the data and the palette block, or runs on
// the page's extent. A file known to be no longer than that needs nothing.
int32_t EndAfterPage(PcxDocument *doc, PcxPage *page, int32_t format, bool written) {
  int32_t pageEnd = written ? page->writtenEnd : format == FORMAT_DCX ? 0 : kPcxHeaderSize;
  if (pageEnd <= 0) return 0;
  if (!page->state.tornTail && (format == FORMAT_DCX || doc->end <= pageEnd)) return 0;
  return EndFileAt(doc, pageEnd);
}

// Gives up a DCX page that is not whole: its bytes at the file's end are cut off, and its
// slot goes (a replaced or overwritten page comes back to it). Listed, the page would
// read as a header over part of its data, or none. rc: the failure to report.
int32_t GiveUpPage(PcxDocument *doc, PcxPage *page, int32_t rc) {
  if (HeaderPlaced(page)) {
    // The page was put at the file's end: from its header on, every byte is its own.
    int32_t cut = EndFileAt(doc, page->dataStart - kPcxHeaderSize);
    if (rc == 0) rc = cut;
    const int32_t none = 0;
    TagSetValues(doc->pageOffsets, page->index, ZANT_TYPE_LONG, 1, &none);
  }
  return FinishClose(doc, page, FORMAT_DCX, rc);
}

}  // namespace

extern "C" int32_t ZAN_CALL ZanPcxPageClose(PcxPage *page) {
  if (!page) return RC_BAD_PARAMETER;
  PcxDocument *doc = page->doc;
  if ((page->mode & 7) == PAGE_READ) {
    ReleasePage(page);
    return RC_OK;
  }
  int32_t format = DocumentFormat(doc);
  if (format == FORMAT_DCX && page->state.failedWrite != 0) return GiveUpPage(doc, page, page->state.failedWrite);
  bool written = HeaderPlaced(page);
  // A page never written still has the defaults of its open, whatever another page of
  // the document has put in the shared buffer since: compared with that, tags left
  // alone would count as changed and write a page nobody asked for.
  if (!written) InitHeader(doc->header);
  const PcxHeader asWritten = *AsHeader(doc->header);
  // A window the header cannot hold is refused as at the first write: written, its
  // width or height would read back as another number.
  int32_t refusal = WindowRefusal(doc, page);
  if (refusal == 0 && UpdateHeaderFromTags(doc, page) == 0 && !written) return FinishClose(doc, page, format, RC_OK);
  // Tags the reader would refuse are not written: a page never written is not listed.
  if (refusal == 0) refusal = ValidateHeader(doc->header);
  if (refusal != 0 && !written) return FinishClose(doc, page, format, refusal);
  // Data written under the provisional header keeps the window and depth it was written
  // with; left provisional, the page would read back a pixel wider and taller.
  if (refusal != 0) FinishProvisionalHeader(AsHeader(doc->header), asWritten);

  // The header of a written page lies just before its data; a page that was never
  // written gets its place (and a PCX file its page) at the header write below.
  if (page->dataStart > 0) {
    int32_t offset = page->dataStart - kPcxHeaderSize;
    int32_t rc = TagSetValues(doc->pageOffsets, page->index, ZANT_TYPE_LONG, 1, &offset);
    if (rc != 0) return FinishClose(doc, page, format, rc);
  }

  // Only a page whose data was written gets a palette block: the page is then the last
  // thing in the file, so the block follows its data.
  int32_t endRc = EndAfterPage(doc, page, format, written);
  int32_t paletteRc = 0;
  if (written && CarriesPaletteBlock(*AsHeader(doc->header))) {
    doc->position = IoSeek(&doc->io, doc->file, 0, FILE_END);
    // A failed seek leaves the file wherever it stood: the block would go there.
    paletteRc = doc->position < 0 ? (doc->lastError = RC_SEEK_FAILED)
                                  : WritePalette256(PageValue(page, TAG_PHOTOMETRIC), doc, page,
                                                    AsHeader(doc->header)->BitsPerPixel);
  }

  int32_t rc = WritePageHeader(page, doc);
  if (format == FORMAT_DCX) {
    // Whole (its data, its block, its final header), the page is listed; else given up.
    int32_t failure = rc < 0 ? rc : endRc != 0 ? endRc : paletteRc;
    if (failure != 0) return GiveUpPage(doc, page, failure);
    // A table that does not go in is written again whole by the document's close.
    rc = UpdateTableForClosedPage(doc);
    return FinishClose(doc, page, format, refusal != 0 ? refusal : rc);
  }
  if (rc < 0) return FinishClose(doc, page, format, rc);
  if (doc->position > doc->end) doc->end = doc->position;
  // Refused tags, a file not ended after the page, or a lost palette block fail the close.
  return FinishClose(doc, page, format, refusal != 0 ? refusal : endRc != 0 ? endRc : paletteRc);
}
