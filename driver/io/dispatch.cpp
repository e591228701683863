// The document's I/O table: the built-in tables, the host entry points that
// exchange tables, and the dispatch functions that call through a table.
#include "io/dispatch.h"

#include <cstring>
#include <string>

#include "entry/document.h"
#include "io/builtin.h"
#include "io/text_conversion.h"

namespace {

// Only the low-order half of the version slot counts; 4 alone means UTF-16.
bool TakesWide(const IOFns *io) { return (io->version & 0xFFFF) == 4; }

// The path as the table takes it: the driver's UTF-16 text, or an ANSI copy held
// in ansi. False when the copy found no memory; a null path stays null.
bool PathFor(const IOFns *io, LPCWSTR path, std::string &ansi, const void *&out) {
  out = path;
  if (TakesWide(io) || !path) return true;
  if (!CopyAsAnsi(path, ansi)) return false;
  out = ansi.c_str();
  return true;
}

}  // namespace

void InitBuiltinIOFns(IOFns *table) {
  memset(table, 0, sizeof *table);
  table->version = 4;
  table->create = BuiltinCreate;
  table->remove = BuiltinRemove;
  table->open = BuiltinOpen;
  table->close = BuiltinClose;
  table->write = BuiltinWrite;
  table->read = BuiltinRead;
  table->seek = BuiltinSeek;
}

void InitBuiltinIOFnsA(IOFns *table) {
  InitBuiltinIOFns(table);
  table->version = 3;
  table->create = BuiltinCreateA;
  table->remove = BuiltinRemoveA;
  table->open = BuiltinOpenA;
}

int32_t IoCreate(const IOFns *io, LPCWSTR path, int32_t formatId, int32_t typeCode, LPCWSTR baseUrl,
                 int32_t createFlags) {
  std::string ansi;
  const void *slotPath;
  if (!PathFor(io, path, ansi, slotPath)) return RC_NO_MEMORY;
  return io->create(slotPath, formatId, typeCode, baseUrl, createFlags);
}

int32_t IoOpen(const IOFns *io, LPCWSTR path, int32_t formatId, int32_t typeCode, LPCWSTR baseUrl,
               int32_t openMode) {
  std::string ansi;
  const void *slotPath;
  if (!PathFor(io, path, ansi, slotPath)) return RC_NO_MEMORY;
  // A host's ANSI table gets the base URL as the document holds it (UTF-16). The
  // built-in ANSI open reads every string as ANSI, so it gets an ANSI copy: the
  // UTF-16 text would reach it cut to its first letter.
  const void *slotBase = baseUrl;
  std::string ansiBase;
  if (io->open == BuiltinOpenA && !TakesWide(io) && baseUrl) {
    if (!CopyAsAnsi(baseUrl, ansiBase)) return RC_NO_MEMORY;
    slotBase = ansiBase.c_str();
  }
  return io->open(slotPath, formatId, typeCode, slotBase, openMode);
}

int32_t IoRemove(const IOFns *io, LPCWSTR path, int32_t passThrough) {
  std::string ansi;
  const void *slotPath;
  if (!PathFor(io, path, ansi, slotPath)) return RC_NO_MEMORY;
  return io->remove(slotPath, passThrough);
}

int32_t IoClose(const IOFns *io, int32_t handle) { return io->close(handle); }

int32_t IoWrite(const IOFns *io, int32_t handle, const void *buffer, int32_t count) {
  return io->write(handle, buffer, count);
}

int32_t IoRead(const IOFns *io, int32_t handle, void *buffer, int32_t count) {
  return io->read(handle, buffer, count);
}

int32_t IoSeek(const IOFns *io, int32_t handle, int32_t offset, int32_t origin) {
  return io->seek(handle, offset, origin);
}

extern "C" int32_t ZAN_CALL ZanPcxSetIOFns(PcxDocument *doc, const IOFns *table) {
  if (!doc || !table) return RC_OK;
  memcpy(&doc->io, table, sizeof doc->io);
  doc->builtinIO = 0;
  return RC_OK;
}

// One function under two exported names.
#if !defined(_WIN32)
extern "C" int32_t ZAN_CALL ZanPcxSetIOFnsW(PcxDocument *doc, const IOFns *table)
    __attribute__((alias("ZanPcxSetIOFns")));
#else
// GCC has no alias attribute for PE files: the two stdcall symbols are equated instead.
asm(".globl \"_ZanPcxSetIOFnsW@8\"\n.set \"_ZanPcxSetIOFnsW@8\", \"_ZanPcxSetIOFns@8\"");
#endif

extern "C" int32_t ZAN_CALL ZanPcxGetIOFns(PcxDocument *doc, IOFns *table) {
  if (!doc || !table) return RC_OK;
  // While the built-in table serves, a caller of the ANSI entry gets the ANSI table.
  if (doc->builtinIO == 1 && TakesWide(&doc->io)) {
    InitBuiltinIOFnsA(table);
  } else {
    memcpy(table, &doc->io, sizeof *table);
  }
  return RC_OK;
}

extern "C" int32_t ZAN_CALL ZanPcxGetIOFnsW(PcxDocument *doc, IOFns *table) {
  if (!doc || !table) return RC_OK;
  memcpy(table, &doc->io, sizeof *table);
  return RC_OK;
}
