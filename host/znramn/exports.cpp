// The exported functions: the module's I/O table and the host interface.
//
// Each checks what it can, then calls the store inside a try block, so that no
// exception reaches a C caller; running out of memory becomes RC_NO_MEMORY.
#include <cstdint>
#include <string>

#include "store.h"
#include "znramn.h"

namespace {

using znramn::Store;

// Runs an operation of the store, turning any exception into a result code.
template <typename Operation>
int32_t Guarded(Operation operation) {
  try {
    return operation();
  } catch (...) {
    return RC_NO_MEMORY;
  }
}

// A NUL-terminated UTF-16 name as a key of the store.
std::u16string NameOf(const void *text) {
  return std::u16string(static_cast<const char16_t *>(text));
}

int32_t ZAN_CALL MemCreate(const void *path, int32_t, int32_t, const void *, int32_t createFlags) {
  if (!path) return RC_BAD_PARAMETER;
  return Guarded([&] {
    return Store::Instance().Create(NameOf(path), (createFlags & 0x1) != 0, (createFlags & IO_CREATE_NEW) != 0);
  });
}

int32_t ZAN_CALL MemRemove(const void *path, int32_t) {
  if (!path) return RC_BAD_PARAMETER;
  return Guarded([&] { return Store::Instance().Remove(NameOf(path)); });
}

int32_t ZAN_CALL MemOpen(const void *path, int32_t, int32_t, const void *, int32_t openMode) {
  if (!path) return RC_BAD_PARAMETER;
  return Guarded([&] { return Store::Instance().Open(NameOf(path), openMode); });
}

int32_t ZAN_CALL MemClose(int32_t handle) {
  return Guarded([&] { return Store::Instance().Close(handle); });
}

int32_t ZAN_CALL MemWrite(int32_t handle, const void *buffer, int32_t count) {
  return Guarded([&] { return Store::Instance().Write(handle, buffer, count); });
}

int32_t ZAN_CALL MemRead(int32_t handle, void *buffer, int32_t count) {
  return Guarded([&] { return Store::Instance().Read(handle, buffer, count); });
}

int32_t ZAN_CALL MemSeek(int32_t handle, int32_t offset, int32_t origin) {
  return Guarded([&] { return Store::Instance().Seek(handle, offset, origin); });
}

const IOFns memTable = {4, MemCreate, MemRemove, MemOpen, MemClose, MemWrite, MemRead, MemSeek, {0, 0, 0, 0, 0}};

}  // namespace

extern "C" const IOFns *RIOGetIOFuncsW(void) { return &memTable; }

extern "C" int32_t ZnramnPutFile(const ZnramnChar *name, const void *bytes, int32_t size) {
  if (!name) return RC_BAD_PARAMETER;
  return Guarded([&] { return Store::Instance().Put(NameOf(name), bytes, size); });
}

extern "C" int32_t ZnramnGetFile(const ZnramnChar *name, void *buffer, int32_t capacity) {
  if (!name) return RC_BAD_PARAMETER;
  return Guarded([&] { return Store::Instance().Get(NameOf(name), buffer, capacity); });
}

extern "C" int32_t ZnramnRemoveFile(const ZnramnChar *name) {
  if (!name) return RC_BAD_PARAMETER;
  return Guarded([&] { return Store::Instance().Remove(NameOf(name)); });
}

extern "C" int32_t ZnramnPutFileFrom(const ZnramnChar *name, int32_t sizeHint, ZnramnSource source, void *context) {
  if (!name) return RC_BAD_PARAMETER;
  return Guarded([&] { return Store::Instance().PutFrom(NameOf(name), sizeHint, source, context); });
}

extern "C" int32_t ZnramnGetFileTo(const ZnramnChar *name, ZnramnSink sink, void *context) {
  if (!name) return RC_BAD_PARAMETER;
  return Guarded([&] { return Store::Instance().GetTo(NameOf(name), sink, context); });
}
