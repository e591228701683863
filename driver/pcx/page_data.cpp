// Page data transfer: the coded bytes of a page, in and out, and tag data in the file.
#include <cstdint>

#include "io/dispatch.h"
#include "pcx/header.h"
#include "pcx/page.h"
#include "pcx/transfer.h"

namespace {

bool Writing(const PcxPage *page) { return (page->mode & 7) != PAGE_READ; }

// Stores a transfer's failure and gives the entry points' failure result.
int32_t FailTransfer(PcxDocument *doc, int32_t rc) {
  doc->lastError = rc;
  return -1;
}

// The first write of a page builds its header from the tags and writes it: 0 or a code.
int32_t WriteFirstHeader(PcxDocument *doc, PcxPage *page) {
  // From the defaults of the open: a page read since has put its own header in the shared
  // buffer, and built on that the page would carry the other page's palette and fields.
  InitHeader(doc->header);
  int32_t rc = BuildHeaderFromTags(doc, page);
  if (rc < 0) return rc;
  // Tags the reader would refuse never reach the file.
  rc = ValidateHeader(doc->header);
  if (rc != 0) return rc;
  rc = WritePageHeader(page, doc);
  if (rc < 0) return rc;
  doc->headerWritten = 1;
  if (page->dataStart == 0) page->dataStart = doc->position;
  page->cursor = page->writtenEnd = page->dataStart;
  return 0;
}

}  // namespace

extern "C" int32_t ZAN_CALL ZanPcxPageRead(PcxPage *page, void *buffer, int32_t count) {
  if (!page) return -1;
  PcxDocument *doc = page->doc;
  if (count < 0 || Writing(page) || (!buffer && count > 0)) return FailTransfer(doc, RC_BAD_PARAMETER);
  if (page->cursor >= page->dataEnd) return FailTransfer(doc, RC_READ_PAST_END);
  // A cursor of 0 is a page without a place yet: it reads where the file stands.
  if (page->cursor != 0 && !SeekTo(doc, page->cursor)) return FailTransfer(doc, RC_SEEK_FAILED);
  int64_t left = int64_t{page->dataEnd} - page->cursor;  // a cursor of a wrapped offset is negative
  if (count > left) count = static_cast<int32_t>(left);
  int32_t rc = DocReadBytes(doc, buffer, static_cast<uint32_t>(count));
  if (rc != 0) return FailTransfer(doc, rc);
  page->cursor += count;
  return count;
}

extern "C" int32_t ZAN_CALL ZanPcxPageWrite(PcxPage *page, const void *buffer, int32_t count) {
  if (!page) return -1;
  PcxDocument *doc = page->doc;
  // A write to a page being read would put a header over the file.
  if (count < 0 || !Writing(page) || (!buffer && count > 0)) return FailTransfer(doc, RC_BAD_PARAMETER);
  // Until a write goes in whole, the page is not: a host that closes it now gives it up.
  if (!HeaderPlaced(page)) {
    int32_t rc = WriteFirstHeader(doc, page);
    if (rc != 0) return FailTransfer(doc, page->state.failedWrite = rc);
  } else if (page->writtenEnd != 0 && !SeekTo(doc, page->writtenEnd)) {
    // After a failed write the data goes on where the written data ends.
    return FailTransfer(doc, page->state.failedWrite = RC_SEEK_FAILED);
  }
  if (page->dataStart == 0) page->dataStart = doc->position;
  int32_t rc = DocWriteBytes(doc, buffer, static_cast<uint32_t>(count));
  if (rc < 0) {
    page->state.tornTail = 1;  // part of it may be in the file: the close ends the file at writtenEnd
    return FailTransfer(doc, page->state.failedWrite = rc);
  }
  page->state.failedWrite = 0;
  page->cursor = page->writtenEnd = doc->position;
  return count;
}

extern "C" int32_t ZAN_CALL ZanPcxPageReset(PcxPage *page) {
  // Writes always append: a page being written keeps its place, or the next write
  // would go over the data written and the close would end the file there.
  if (page && !Writing(page)) page->cursor = page->dataStart;
  return RC_OK;
}

extern "C" ZantTagList *ZAN_CALL ZanPcxPageTags(PcxPage *page) { return page ? page->tags : nullptr; }

extern "C" int32_t ZAN_CALL ZanPcxPageGetData(PcxPage *page, ZantTag *tag, int32_t index, int32_t type,
                                             int32_t count, void *buffer) {
  if (!page) return RC_BAD_PARAMETER;
  PcxDocument *doc = page->doc;
  int32_t flags = 0;
  if (TagGetFlags(tag, &flags) != 0) flags = 0;
  if ((flags & ZANT_FLAG_IN_FILE) == 0) return TagGetValues(tag, index, type, count, buffer);

  // The tag's value is the file offset of its data; index and count are in bytes.
  if (count < 0 || (!buffer && count > 0)) {
    doc->lastError = RC_BAD_PARAMETER;
    return RC_BAD_PARAMETER;
  }
  int32_t off = 0;
  TagGetValue(tag, &off);
  int64_t target = int64_t{off} + index;
  if (target < 0 || target > INT32_MAX || !SeekTo(doc, static_cast<int32_t>(target))) {
    doc->position = -1;
    doc->lastError = RC_SEEK_FAILED;
    return RC_SEEK_FAILED;
  }
  int32_t rc = DocReadBytes(doc, buffer, static_cast<uint32_t>(count));
  if (rc != 0) {
    doc->lastError = rc;
    return rc;
  }
  return RC_OK;
}
