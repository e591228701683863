// Process heap, local and global memory blocks over malloc.
//
// A global block carries a small prefix so that GlobalHandle can find the block
// from the address GlobalLock handed out, as the Win32 pair does.
#include <cstdlib>
#include <cstring>

#include "fault_injection.h"
#include "win32.h"

namespace {

struct GlobalPrefix {
  uint32_t magic;
  uint32_t lockCount;
  SIZE_T size;
  uint32_t movable;  // also keeps the data 16 bytes from the block's start
};
constexpr uint32_t kGlobalMagic = 0x474C4F42;  // "GLOB"

int processHeap;  // only its address is used: the one heap handle

void *Allocate(SIZE_T bytes, bool zero) {
  if (PlatformFaultHit(PlatformCall::Memory)) return nullptr;
  void *p = zero ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

// A fixed block's handle is its data address; a movable block's handle is its
// prefix address with the low bit set, so that it is never mistaken for data.
GlobalPrefix *PrefixOf(HGLOBAL block) {
  auto bits = reinterpret_cast<uintptr_t>(block);
  if (bits == 0) return nullptr;
  GlobalPrefix *prefix = (bits & 1) ? reinterpret_cast<GlobalPrefix *>(bits & ~uintptr_t(1))
                                    : static_cast<GlobalPrefix *>(block) - 1;
  return prefix->magic == kGlobalMagic ? prefix : nullptr;
}

HGLOBAL HandleOf(GlobalPrefix *prefix) {
  if (prefix->movable) return reinterpret_cast<HGLOBAL>(reinterpret_cast<uintptr_t>(prefix) | 1);
  return prefix + 1;
}

}  // namespace

extern "C" HANDLE WINAPI GetProcessHeap(void) { return &processHeap; }

extern "C" LPVOID WINAPI HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) {
  return Allocate(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
}

extern "C" BOOL WINAPI HeapFree(HANDLE, DWORD, LPVOID block) {
  free(block);
  return TRUE;
}

extern "C" HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
  return Allocate(bytes, (flags & LMEM_ZEROINIT) != 0);
}

extern "C" HLOCAL WINAPI LocalFree(HLOCAL block) {
  free(block);
  return nullptr;
}

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > SIZE_MAX - sizeof(GlobalPrefix)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Always zero-filled underneath: GMEM_ZEROINIT only promises what we give anyway.
  auto *prefix = static_cast<GlobalPrefix *>(Allocate(sizeof(GlobalPrefix) + bytes, true));
  if (!prefix) return nullptr;
  prefix->magic = kGlobalMagic;
  prefix->size = bytes;
  prefix->movable = (flags & GMEM_MOVEABLE) ? 1 : 0;
  return HandleOf(prefix);
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL block) {
  GlobalPrefix *prefix = PrefixOf(block);
  if (!prefix) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (prefix->movable) ++prefix->lockCount;
  return prefix + 1;
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL block) {
  GlobalPrefix *prefix = PrefixOf(block);
  if (!prefix || !prefix->movable || prefix->lockCount == 0) return FALSE;
  return --prefix->lockCount != 0;
}

extern "C" HGLOBAL WINAPI GlobalHandle(LPCVOID memory) {
  if (!memory) return nullptr;
  GlobalPrefix *prefix = PrefixOf(const_cast<void *>(memory));
  return prefix ? HandleOf(prefix) : nullptr;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
  GlobalPrefix *prefix = PrefixOf(block);
  if (!prefix) return block;  // Win32 hands back the handle it could not free
  prefix->magic = 0;
  free(prefix);
  return nullptr;
}
