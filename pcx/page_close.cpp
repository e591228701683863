// Page close. (Not built yet.)
#include "pcx/page.h"

extern "C" int32_t ZAN_CALL ZanPcxPageClose(PcxPage *) { return RC_NOT_AVAILABLE; }
