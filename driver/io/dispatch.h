// dispatch.h: the I/O table of a document and the calls through it.
#ifndef ZAN_IO_DISPATCH_H
#define ZAN_IO_DISPATCH_H

#include <cstdint>

#include "platform/win32.h"
#include "znpcx.h"

// Fills a table with the version-4 built-in functions (UTF-16 paths).
void InitBuiltinIOFns(IOFns *table);
// Fills a table with the version-3 built-in functions (ANSI paths).
void InitBuiltinIOFnsA(IOFns *table);

// The dispatch functions: paths are UTF-16 on the driver's side and are converted
// for tables that take ANSI text; results pass through unchanged.
int32_t IoCreate(const IOFns *io, LPCWSTR path, int32_t formatId, int32_t typeCode,
                 LPCWSTR baseUrl, int32_t createFlags);
int32_t IoOpen(const IOFns *io, LPCWSTR path, int32_t formatId, int32_t typeCode, LPCWSTR baseUrl,
               int32_t openMode);
int32_t IoRemove(const IOFns *io, LPCWSTR path, int32_t passThrough);
int32_t IoClose(const IOFns *io, int32_t handle);
int32_t IoWrite(const IOFns *io, int32_t handle, const void *buffer, int32_t count);
int32_t IoRead(const IOFns *io, int32_t handle, void *buffer, int32_t count);
int32_t IoSeek(const IOFns *io, int32_t handle, int32_t offset, int32_t origin);

#endif  // ZAN_IO_DISPATCH_H
