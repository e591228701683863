// The version-3 built-in functions: ANSI paths converted for the version-4 ones.
#include "io/builtin.h"
#include "io/text_conversion.h"

int32_t ZAN_CALL BuiltinCreateA(const void *path, int32_t formatId, int32_t typeCode, const void *baseUrl,
                                int32_t createFlags) {
  WideHolder widePath(AnsiToWide(static_cast<LPCSTR>(path)));
  if (path && !widePath) return RC_NO_MEMORY;
  // The base URL is only handed on to a module, as it came.
  return BuiltinCreate(widePath.get(), formatId, typeCode, baseUrl, createFlags);
}

int32_t ZAN_CALL BuiltinOpenA(const void *path, int32_t formatId, int32_t typeCode, const void *baseUrl,
                              int32_t openMode) {
  WideHolder widePath(AnsiToWide(static_cast<LPCSTR>(path)));
  if (path && !widePath) return RC_NO_MEMORY;
  WideHolder wideBase(AnsiToWide(static_cast<LPCSTR>(baseUrl)));
  if (baseUrl && !wideBase) return RC_NO_MEMORY;
  return BuiltinOpen(widePath.get(), formatId, typeCode, wideBase.get(), openMode);
}

int32_t ZAN_CALL BuiltinRemoveA(const void *path, int32_t passThrough) {
  WideHolder widePath(AnsiToWide(static_cast<LPCSTR>(path)));
  if (path && !widePath) return RC_NO_MEMORY;
  return BuiltinRemove(widePath.get(), passThrough);
}
