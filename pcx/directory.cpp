// The page directory. (Not built yet.)
#include "pcx/directory.h"

extern "C" int32_t ZAN_CALL ZanPcxDocPageMove(PcxDocument *, int32_t, int32_t, int32_t) { return RC_OK; }

extern "C" int32_t ZAN_CALL ZanPcxDocPageDelete(PcxDocument *, int32_t, int32_t) { return RC_OK; }
