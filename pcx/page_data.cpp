// Page data transfer. (Not built yet.)
#include "pcx/page.h"

// No call here touches the page or a buffer; failure is RC_NOT_AVAILABLE from reset and get-data,
// null from tags, -1 from read and write.
extern "C" int32_t ZAN_CALL ZanPcxPageReset(PcxPage *) { return RC_NOT_AVAILABLE; }
extern "C" ZantTagList *ZAN_CALL ZanPcxPageTags(PcxPage *) { return nullptr; }
extern "C" int32_t ZAN_CALL ZanPcxPageRead(PcxPage *, void *, int32_t) { return -1; }
extern "C" int32_t ZAN_CALL ZanPcxPageWrite(PcxPage *, const void *, int32_t) { return -1; }
extern "C" int32_t ZAN_CALL ZanPcxPageGetData(PcxPage *, ZantTag *, int32_t, int32_t, int32_t, void *) {
  return RC_NOT_AVAILABLE;
}
