// Alternate I/O modules. (Not built yet: no prefix is served.)
#include "io/modules.h"

// Both lookups give null for any path, and every Module function returns RC_NOT_AVAILABLE without
// touching its arguments, so a caller meets the same code from create or open through close, and a
// read leaves its buffer as it was.
IoModuleEntry *FindIoModule(LPCWSTR) { return nullptr; }
IoModuleEntry *BindIoModule(IoStream *, LPCWSTR) { return nullptr; }
int32_t ModuleCreate(IoStream *, LPCWSTR, int32_t, int32_t, const void *, int32_t) { return RC_NOT_AVAILABLE; }
int32_t ModuleOpen(IoStream *, LPCWSTR, int32_t, int32_t, const void *, int32_t) { return RC_NOT_AVAILABLE; }
int32_t ModuleClose(IoStream *) { return RC_NOT_AVAILABLE; }
int32_t ModuleWrite(IoStream *, const void *, int32_t) { return RC_NOT_AVAILABLE; }
int32_t ModuleRead(IoStream *, void *, int32_t) { return RC_NOT_AVAILABLE; }
int32_t ModuleSeek(IoStream *, int32_t, int32_t) { return RC_NOT_AVAILABLE; }
int32_t ModuleRemove(IoModuleEntry *, LPCWSTR, int32_t) { return RC_NOT_AVAILABLE; }
