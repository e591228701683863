// Document close and the page count.
#include "entry/document.h"
#include "io/dispatch.h"
#include "pcx/compaction.h"
#include "pcx/directory.h"
#include "pcx/document_format.h"
#include "pcx/document_files.h"
#include "pcx/page.h"
#include "pcx/page_index.h"
#include "platform/win32.h"

extern "C" int32_t ZAN_CALL ZanPcxDocClose(PcxDocument *doc) {
  if (!doc) return RC_OK;
  bool noPages = ZanPcxDocPageCount(doc) == 0;

  // Most recently opened first; each may write its header and palette.
  while (doc->pages.next != &doc->pages) {
    PageLink *first = doc->pages.next;
    ZanPcxPageClose(static_cast<PcxPage *>(first));
    if (doc->pages.next == first) {  // a page close must unlink; never loop on one that did not
      first->prev->next = first->next;
      first->next->prev = first->prev;
      first->next = first->prev = first;
    }
  }

  if (doc->file >= 0) {
    int32_t format = DocumentFormat(doc);
    // A DCX file gets its table up to date whenever it lists other pages than the
    // directory, whatever page was opened last: a page placed at its close, or a
    // deletion alone, must reach the file, or pages would be lost or come back.
    if (format == FORMAT_DCX) {
      int32_t result = CompactDcx(doc);
      // Also after a failure: a table write that failed is written again whole from
      // the directory, which names a whole copy of every page.
      int32_t tableRc = UpdateDcxTable(doc);
      if (result == 0) result = tableRc;
      // The close itself always succeeds; the host learns of a file left behind
      // unfinished from ZanPcxError.
      if (result < 0) doc->lastError = result;
    }
    int32_t closed = IoClose(&doc->io, doc->file);
    if (closed < 0) doc->lastError = closed;
    doc->file = -1;
  }

  if (noPages && doc->createdHere) {
    // A pageless file left behind is no document: the host learns of it.
    int32_t removed = RemoveDocumentFile(&doc->io, doc->docTags);
    if (removed < 0) doc->lastError = removed;
    doc->createdHere = 0;
  }
  if (doc->header) HeapFree(GetProcessHeap(), 0, doc->header);
  doc->header = nullptr;
  if (doc->deletedOffsets) TagFree(doc->deletedOffsets);
  doc->deletedOffsets = nullptr;
  ReleaseListedTable(doc);
  ReleasePageIndex(doc);
  return RC_OK;
}

extern "C" int32_t ZAN_CALL ZanPcxDocPageCount(PcxDocument *doc) {
  int32_t values = doc ? DirectorySize(doc->pageOffsets) : 0;
  return values > 0 ? values - 1 : 0;
}

extern "C" int32_t ZAN_CALL ZanPcxDocPageCheck(PcxDocument *doc, int32_t, int32_t *flag) {
  if (flag) *flag = 1;
  return ZanPcxDocPageCount(doc);
}
