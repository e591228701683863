// Page open. (Not built yet.)
#include "pcx/page.h"

extern "C" int32_t ZAN_CALL ZanPcxPageOpen(PcxDocument *, PcxPage **, int32_t, int32_t) {
  return RC_NOT_AVAILABLE;
}
