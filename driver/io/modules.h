// modules.h: alternate I/O modules chosen by a path prefix ("mem:").
#ifndef ZAN_IO_MODULES_H
#define ZAN_IO_MODULES_H

#include <cstdint>

#include "io/io_prefixes.h"
#include "io/stream.h"
#include "znpcx.h"

// One row of the process-wide module table.
struct IoModuleEntry {
  LPCWSTR prefix;       // path prefix; null ends the table
  LPCWSTR libraryName;  // module library, passed to LoadLibraryW
  int32_t loadFailed;   // loading failed or the table was refused: never tried again
  HMODULE library;      // the loaded library, or null
  const IOFns *table;   // the module's own table (not copied), or null
};

// The built-in rows (io/io_prefixes.h: "mem:" and those the build adds).
#define ZAN_IO_COUNT_ROW(prefix, library) +1
constexpr int32_t kBuiltinIoModules = 0 ZAN_IO_MODULES(ZAN_IO_COUNT_ROW);
#undef ZAN_IO_COUNT_ROW
// Rows RegisterIoModule can add beside the built-in rows.
constexpr int32_t kIoModuleCapacity = 8;

// The process-wide module table, ended by a row with a null prefix. A row is
// written only at its registration and its first binding, which the module code
// serialises; its prefix is published last, so a reader sees whole rows only.
extern IoModuleEntry ioModules[];

// Adds a row: paths that begin with prefix go to the library libraryName, loaded on
// first use. Both texts must live as long as the process. The new row, or null for
// an empty or null text, a prefix already registered, or a full table.
IoModuleEntry *RegisterIoModule(LPCWSTR prefix, LPCWSTR libraryName);
// The first row whose prefix begins path, or null.
IoModuleEntry *FindIoModule(LPCWSTR path);
// The row serving path once its library and table are at hand (loading it on first
// use), or null; sets the stream's moduleRow when a stream is given.
IoModuleEntry *BindIoModule(IoStream *stream, LPCWSTR path);

// Forwarding of the built-in functions to a stream's module. Create and open keep
// the module's handle in the stream and return the stream's handle, or release the
// stream and return a negative code.
int32_t ModuleCreate(IoStream *stream, LPCWSTR path, int32_t formatId, int32_t typeCode,
                     const void *baseUrl, int32_t createFlags);
int32_t ModuleOpen(IoStream *stream, LPCWSTR path, int32_t formatId, int32_t typeCode,
                   const void *baseUrl, int32_t openMode);
int32_t ModuleClose(IoStream *stream);
int32_t ModuleWrite(IoStream *stream, const void *buffer, int32_t count);
int32_t ModuleRead(IoStream *stream, void *buffer, int32_t count);
int32_t ModuleSeek(IoStream *stream, int32_t offset, int32_t origin);
int32_t ModuleRemove(IoModuleEntry *row, LPCWSTR path, int32_t passThrough);

#endif  // ZAN_IO_MODULES_H
