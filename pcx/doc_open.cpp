// Document open and close. (Open is not built yet: it reports RC_NOT_AVAILABLE.)
#include "driver/document.h"
#include "pcx/directory.h"
#include "platform/win32.h"

// Close releases the header and deletedOffsets but neither pageOffsets nor the document itself;
// the page check reports the page count.
extern "C" int32_t ZAN_CALL ZanPcxDocOpen(PcxDocument *) { return RC_NOT_AVAILABLE; }

extern "C" int32_t ZAN_CALL ZanPcxDocClose(PcxDocument *doc) {
  if (!doc) return RC_OK;
  if (doc->header) HeapFree(GetProcessHeap(), 0, doc->header);
  // Cleared so that a second close skips the free.
  doc->header = nullptr;
  if (doc->deletedOffsets) TagFree(doc->deletedOffsets);
  doc->deletedOffsets = nullptr;
  return RC_OK;
}

extern "C" int32_t ZAN_CALL ZanPcxDocPageCount(PcxDocument *doc) {
  int32_t count = 0;
  if (!doc || TagGetCount(doc->pageOffsets, &count) != 0) return 0;
  // One entry isn't a page: 5 offsets give 4.
  return count - 1;
}

extern "C" int32_t ZAN_CALL ZanPcxDocPageCheck(PcxDocument *doc, int32_t, int32_t *flag) {
  if (flag) *flag = 1;
  return ZanPcxDocPageCount(doc);
}
