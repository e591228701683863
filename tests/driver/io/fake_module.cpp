// A module library for the tests, shaped by its build:
//   ZM_VERSION  the table's version slot (all 32 bits)
//   ZM_EXPORTS  1 "RIOGetIOFuncsW", 2 "RIOGetIOFuncs", 3 both (the ANSI one hands a version-3 table)
//   ZM_SLOTS    bit n set: slot n is filled (1 create ... 7 seek)
//   ZM_NO_TABLE the exported function returns null
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>

#include "platform/wide_text.h"
#include "fake_module.h"
#include "znpcx.h"

#ifndef ZM_SLOTS
#define ZM_SLOTS 0xFE
#endif

namespace {

FakeProbe probe;

// Paths arrive as UTF-16 for a version-4 table, as ANSI text otherwise.
void RecordPath(const void *path, bool wide) {
  size_t n = 0;
  if (wide) {
    const WCHAR *units = static_cast<const WCHAR *>(path);
    while (units[n] && 2 * (n + 1) <= sizeof probe.path) ++n;
    n *= 2;
  } else {
    const char *bytes = static_cast<const char *>(path);
    while (bytes[n] && n < sizeof probe.path) ++n;
  }
  memcpy(probe.path, path, n);
  probe.pathBytes = static_cast<int32_t>(n);
}

// The low half of the version slot decides the path form.
bool Wide() { return static_cast<uint16_t>(ZM_VERSION) == 4; }

int32_t ZAN_CALL FakeCreate(const void *path, int32_t formatId, int32_t typeCode, const void *baseUrl, int32_t flags) {
  ++probe.calls[kCreate];
  RecordPath(path, Wide());
  probe.formatId = formatId;
  probe.typeCode = typeCode;
  probe.baseUrl = baseUrl;
  probe.flags = flags;
  return probe.result[kCreate];
}

int32_t ZAN_CALL FakeRemove(const void *path, int32_t passThrough) {
  ++probe.calls[kRemove];
  RecordPath(path, Wide());
  probe.passThrough = passThrough;
  return probe.result[kRemove];
}

int32_t ZAN_CALL FakeOpen(const void *path, int32_t formatId, int32_t typeCode, const void *baseUrl, int32_t mode) {
  ++probe.calls[kOpen];
  RecordPath(path, Wide());
  probe.formatId = formatId;
  probe.typeCode = typeCode;
  probe.baseUrl = baseUrl;
  probe.flags = mode;
  return probe.result[kOpen];
}

int32_t ZAN_CALL FakeClose(int32_t handle) {
  ++probe.calls[kClose];
  probe.handle = handle;
  return probe.result[kClose];
}

int32_t ZAN_CALL FakeWrite(int32_t handle, const void *, int32_t count) {
  ++probe.calls[kWrite];
  probe.handle = handle;
  probe.count = count;
  return probe.result[kWrite];
}

// Fills the buffer with 'z' and reports it full, unless told otherwise.
int32_t ZAN_CALL FakeRead(int32_t handle, void *buffer, int32_t count) {
  ++probe.calls[kRead];
  probe.handle = handle;
  probe.count = count;
  if (probe.overrideResult[kRead]) return probe.result[kRead];
  memset(buffer, 'z', static_cast<size_t>(count));
  return count;
}

// Moves to the offset asked, unless told otherwise.
int32_t ZAN_CALL FakeSeek(int32_t handle, int32_t offset, int32_t origin) {
  ++probe.calls[kSeek];
  probe.handle = handle;
  probe.offset = offset;
  probe.origin = origin;
  return probe.overrideResult[kSeek] ? probe.result[kSeek] : offset;
}

template <typename Fn>
Fn Slot(int n, Fn fn) {
  return (ZM_SLOTS >> n) & 1 ? fn : nullptr;
}

IOFns table = {ZM_VERSION,
               Slot(kCreate, FakeCreate),
               Slot(kRemove, FakeRemove),
               Slot(kOpen, FakeOpen),
               Slot(kClose, FakeClose),
               Slot(kWrite, FakeWrite),
               Slot(kRead, FakeRead),
               Slot(kSeek, FakeSeek),
               {0, 0, 0, 0, 0}};
[[maybe_unused]] IOFns ansiTable = {3, FakeCreate, FakeRemove, FakeOpen, FakeClose, FakeWrite, FakeRead, FakeSeek, {0, 0, 0, 0, 0}};

// Create and open hand out handle 7 until a test says otherwise. The error mode the
// loader runs under is read through the test program's own SetErrorMode (on Windows,
// where each DLL exports its own functions only, as the thread's mode).
__attribute__((constructor)) void AtLoad() {
  probe.result[kCreate] = 7;
  probe.result[kOpen] = 7;
  probe.errorModeAtLoad = 0xFFFFFFFFu;
#if defined(_WIN32)
  probe.errorModeAtLoad = GetThreadErrorMode();  // the driver sets the thread's mode
#else
  typedef uint32_t (*SetErrorModeFn)(uint32_t);
  if (void *symbol = dlsym(RTLD_DEFAULT, "SetErrorMode")) {
    SetErrorModeFn set = reinterpret_cast<SetErrorModeFn>(symbol);
    probe.errorModeAtLoad = set(0);
    set(probe.errorModeAtLoad);
  }
#endif
}

[[maybe_unused]] IOFns *Hand(char getter, IOFns *which) {
  probe.getterUsed = getter;
#ifdef ZM_NO_TABLE
  (void)which;
  return nullptr;
#else
  return which;
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) FakeProbe *FakeModuleProbe(void) { return &probe; }

#if ZM_EXPORTS & 1
extern "C" __attribute__((visibility("default"))) const IOFns *RIOGetIOFuncsW(void) { return Hand('W', &table); }
#endif
#if ZM_EXPORTS & 2
extern "C" __attribute__((visibility("default"))) const IOFns *RIOGetIOFuncs(void) {
  return Hand('A', ZM_EXPORTS == 3 ? &ansiTable : &table);
}
#endif
