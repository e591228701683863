// builtin.h: the built-in I/O functions behind the document's default table.
#ifndef ZAN_IO_BUILTIN_H
#define ZAN_IO_BUILTIN_H

#include <cstdint>

#include "platform/win32.h"
#include "znpcx.h"

// Version-4 functions (UTF-16 paths).
int32_t ZAN_CALL BuiltinCreate(const void *path, int32_t formatId, int32_t typeCode, const void *baseUrl,
                               int32_t createFlags);
int32_t ZAN_CALL BuiltinRemove(const void *path, int32_t passThrough);
int32_t ZAN_CALL BuiltinOpen(const void *path, int32_t formatId, int32_t typeCode, const void *baseUrl,
                             int32_t openMode);
int32_t ZAN_CALL BuiltinClose(int32_t handle);
int32_t ZAN_CALL BuiltinWrite(int32_t handle, const void *buffer, int32_t count);
int32_t ZAN_CALL BuiltinRead(int32_t handle, void *buffer, int32_t count);
int32_t ZAN_CALL BuiltinSeek(int32_t handle, int32_t offset, int32_t origin);

// Version-3 functions (ANSI paths), converting and calling the version-4 ones.
int32_t ZAN_CALL BuiltinCreateA(const void *path, int32_t formatId, int32_t typeCode, const void *baseUrl,
                                int32_t createFlags);
int32_t ZAN_CALL BuiltinRemoveA(const void *path, int32_t passThrough);
int32_t ZAN_CALL BuiltinOpenA(const void *path, int32_t formatId, int32_t typeCode, const void *baseUrl,
                              int32_t openMode);

// Cuts the local file of a built-in handle at its current position, for IoSetEnd: 0,
// or a negative code (RC_NOT_AVAILABLE for module and URL streams). The write slot is
// left alone.
int32_t BuiltinSetEnd(int32_t handle);
// Lets small writes to the local file of a built-in handle wait and go in one (on), or writes
// what waits and ends that (off): 0, or the negative code of the write that failed. Any other
// handle has nothing to gather: 0.
int32_t BuiltinGatherWrites(int32_t handle, bool on);
// True when a handle of the built-in table stands for a local file (no module, no URL).
bool BuiltinIsLocalFile(int32_t handle);
// True when a handle of the built-in table stands for a URL read from the Internet library's
// cache, which seeks without reading (not an FTP stream, whose seeks read or start again).
bool BuiltinIsSeekableUrl(int32_t handle);

#endif  // ZAN_IO_BUILTIN_H
