// Fixed global-memory blocks, as the version check asks for them.
#include "io/global_memory.h"

#include "platform/win32.h"

void *GlobalBlockAlloc(uint32_t size, uint32_t flags) {
  // A fixed block's handle is its address.
  return GlobalAlloc((flags & 1) ? GMEM_ZEROINIT : GMEM_FIXED, size);
}

int32_t GlobalBlockFree(void *block) {
  GlobalFree(block);
  return 0;
}
