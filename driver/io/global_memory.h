// global_memory.h: fixed global-memory blocks for the version check.
#ifndef ZAN_IO_GLOBAL_MEMORY_H
#define ZAN_IO_GLOBAL_MEMORY_H

#include <cstdint>

// A fixed block of size bytes, zero-filled when bit 0 of flags is set; null without memory.
void *GlobalBlockAlloc(uint32_t size, uint32_t flags);
// Frees a block from GlobalBlockAlloc: 0.
int32_t GlobalBlockFree(void *block);

#endif  // ZAN_IO_GLOBAL_MEMORY_H
