// The I/O table and dispatch. (Not built yet: the built-in table has no functions.)
#include "io/dispatch.h"

#include <cstring>

void InitBuiltinIOFns(IOFns *table) {
  memset(table, 0, sizeof *table);
  table->version = 4;
}

extern "C" int32_t ZAN_CALL ZanPcxSetIOFns(PcxDocument *, const IOFns *) { return RC_OK; }
extern "C" int32_t ZAN_CALL ZanPcxSetIOFnsW(PcxDocument *, const IOFns *) { return RC_OK; }
extern "C" int32_t ZAN_CALL ZanPcxGetIOFns(PcxDocument *, IOFns *) { return RC_OK; }
extern "C" int32_t ZAN_CALL ZanPcxGetIOFnsW(PcxDocument *, IOFns *) { return RC_OK; }
