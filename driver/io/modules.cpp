// Alternate I/O modules: paths with a registered prefix go to a library's own table.
#include "io/modules.h"

#include <mutex>

#include "io/dispatch.h"
#include "io/io_prefixes.h"
#include "platform/wide_text.h"

// The built-in rows, from their one list, in place at load; RegisterIoModule fills the zero
// rows after them, and the last stays zero.
#define ZAN_IO_TABLE_ROW(prefix, library) {WIDE(prefix), WIDE(library), 0, nullptr, nullptr},
IoModuleEntry ioModules[kBuiltinIoModules + kIoModuleCapacity + 1] = {ZAN_IO_MODULES(ZAN_IO_TABLE_ROW)};
#undef ZAN_IO_TABLE_ROW

namespace {

// The function a module library exports to hand over its table (include/znramn.h); a call
// through a pointer of another type fails clang's -fsanitize=function.
typedef const IOFns *(ZAN_CALL *GetIOFuncsFn)(void);

// Serialises registrations and the first binding of a row: a second thread must not
// call through a table that the first is about to refuse and unload. Once bound, a row
// no longer changes.
std::mutex bindLock;

LPCWSTR PrefixOf(const IoModuleEntry *row) { return __atomic_load_n(&row->prefix, __ATOMIC_ACQUIRE); }

bool SameText(LPCWSTR a, LPCWSTR b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// Tables below this version predate the slot results the driver relies on.
constexpr uint16_t kMinModuleVersion = 3;

bool BeginsWith(LPCWSTR path, LPCWSTR prefix) {
  for (; *prefix; ++path, ++prefix) {
    // A path shorter than the prefix ends in a NUL that differs from the prefix's unit.
    if (*path != *prefix) return false;
  }
  return true;
}

// Loads the row's library and takes its table; a failure marks the row for good.
void LoadModule(IoModuleEntry *row) {
  // A missing library must not stop the host with a system error box.
  UINT formerMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  row->library = LoadLibraryW(row->libraryName);
  SetErrorMode(formerMode);
  if (!row->library) {
    row->loadFailed = 1;
    return;
  }
  if (!row->table) {
    FARPROC get = GetProcAddress(row->library, "RIOGetIOFuncsW");
    if (!get) get = GetProcAddress(row->library, "RIOGetIOFuncs");
    // Through a plain function type: the export's real type is known only here.
    if (get) row->table = reinterpret_cast<GetIOFuncsFn>(reinterpret_cast<void (*)()>(get))();
  }
  if (row->table && static_cast<uint16_t>(row->table->version & 0xFFFF) < kMinModuleVersion) {
    FreeLibrary(row->library);
    row->loadFailed = 1;
    row->library = nullptr;
    row->table = nullptr;
  }
}

const IOFns *TableOf(const IoStream *stream) { return stream->moduleRow->table; }

}  // namespace

IoModuleEntry *RegisterIoModule(LPCWSTR prefix, LPCWSTR libraryName) {
  if (!prefix || !*prefix || !libraryName || !*libraryName) return nullptr;
  std::lock_guard<std::mutex> hold(bindLock);
  IoModuleEntry *row = ioModules;
  for (; row->prefix; ++row) {
    if (SameText(row->prefix, prefix)) return nullptr;
  }
  // The last row stays zero: it ends the table.
  if (row == &ioModules[sizeof ioModules / sizeof ioModules[0] - 1]) return nullptr;
  row->libraryName = libraryName;
  // Published last: FindIoModule on another thread sees the row only once it is whole.
  __atomic_store_n(&row->prefix, prefix, __ATOMIC_RELEASE);
  return row;
}

IoModuleEntry *FindIoModule(LPCWSTR path) {
  if (!path) return nullptr;
  for (IoModuleEntry *row = ioModules; LPCWSTR prefix = PrefixOf(row); ++row) {
    if (BeginsWith(path, prefix)) return row;
  }
  return nullptr;
}

IoModuleEntry *BindIoModule(IoStream *stream, LPCWSTR path) {
  IoModuleEntry *row = FindIoModule(path);
  if (!row) return nullptr;
  {
    std::lock_guard<std::mutex> hold(bindLock);
    if (!row->library && !row->loadFailed) LoadModule(row);
    if (!row->table) return nullptr;
  }
  if (stream) stream->moduleRow = row;
  return row;
}

int32_t ModuleCreate(IoStream *stream, LPCWSTR path, int32_t formatId, int32_t typeCode,
                     const void *baseUrl, int32_t createFlags) {
  const IOFns *table = TableOf(stream);
  if (table->create) {
    int32_t handle = IoCreate(table, path, formatId, typeCode, static_cast<LPCWSTR>(baseUrl), createFlags);
    if (handle > 0) {
      stream->moduleHandle = handle;
      if (SetStreamPath(stream, path)) return StreamHandle(stream);
      // Without memory for the path the stream cannot be kept: give the module its handle back.
      if (table->close) IoClose(table, handle);
      ReleaseStream(stream);
      return RC_NO_MEMORY;
    }
  }
  // The mapping reads the error the failed call left, before the release can touch it.
  int32_t result = MapSystemError(RC_CREATE_FAILED);
  ReleaseStream(stream);
  return result;
}

int32_t ModuleOpen(IoStream *stream, LPCWSTR path, int32_t formatId, int32_t typeCode,
                   const void *baseUrl, int32_t openMode) {
  const IOFns *table = TableOf(stream);
  if (table->open) {
    int32_t handle = IoOpen(table, path, formatId, typeCode, static_cast<LPCWSTR>(baseUrl), openMode);
    if (handle > 0) {
      stream->moduleHandle = handle;
      if (SetStreamPath(stream, path)) return StreamHandle(stream);
      if (table->close) IoClose(table, handle);
    }
  }
  ReleaseStream(stream);
  return RC_OPEN_FAILED;
}

int32_t ModuleClose(IoStream *stream) {
  const IOFns *table = TableOf(stream);
  // Without a close slot the module's handle cannot be given back, so the stream stays.
  if (!table->close) return MapSystemError(RC_NOT_AVAILABLE);
  int32_t result = IoClose(table, stream->moduleHandle);
  ReleaseStream(stream);
  return result;
}

int32_t ModuleWrite(IoStream *stream, const void *buffer, int32_t count) {
  const IOFns *table = TableOf(stream);
  if (!table->write) return MapSystemError(RC_NOT_AVAILABLE);
  return IoWrite(table, stream->moduleHandle, buffer, count);
}

int32_t ModuleRead(IoStream *stream, void *buffer, int32_t count) {
  const IOFns *table = TableOf(stream);
  if (!table->read) return MapSystemError(RC_NOT_AVAILABLE);
  return IoRead(table, stream->moduleHandle, buffer, count);
}

int32_t ModuleSeek(IoStream *stream, int32_t offset, int32_t origin) {
  const IOFns *table = TableOf(stream);
  if (!table->seek) return MapSystemError(RC_NOT_AVAILABLE);
  return IoSeek(table, stream->moduleHandle, offset, origin);
}

int32_t ModuleRemove(IoModuleEntry *row, LPCWSTR path, int32_t passThrough) {
  if (!row->table->remove) return MapSystemError(RC_NOT_AVAILABLE);
  return IoRemove(row->table, path, passThrough);
}
