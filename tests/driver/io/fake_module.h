// fake_module.h: what the small test module libraries record of the driver's calls.
//
// fake_module.cpp is built into several libraries (libzanmod_*.so), each with a
// different table version, exports and filled slots. Each records the arguments
// of its last calls in a probe that the tests fetch with "FakeModuleProbe".
#ifndef ZAN_TESTS_MEM_FAKE_MODULE_H
#define ZAN_TESTS_MEM_FAKE_MODULE_H

#include <cstdint>

// Slot numbers of the I/O table, as the probe counts them.
enum FakeSlot { kCreate = 1, kRemove = 2, kOpen = 3, kClose = 4, kWrite = 5, kRead = 6, kSeek = 7 };

// The record shared by a fake module and the test that loaded it.
struct FakeProbe {
  int32_t calls[8];          // calls per slot
  int32_t result[8];         // what each slot returns (read and seek: when override is set)
  int32_t overrideResult[8]; // non-zero: read and seek return result[] instead of their own answer
  char getterUsed;           // 'W' or 'A': which export handed over the table
  uint32_t errorModeAtLoad;  // the process error mode while the library was being loaded
  uint8_t path[512];         // the last path, as the bytes received, terminator excluded
  int32_t pathBytes;
  int32_t formatId;          // last create or open arguments
  int32_t typeCode;
  const void *baseUrl;
  int32_t flags;             // create flags or open mode
  int32_t passThrough;       // last remove argument
  int32_t handle;            // last handle passed to close, write, read or seek
  int32_t count;             // last write or read count
  int32_t offset;            // last seek arguments
  int32_t origin;
};

// The export each fake module offers to reach its probe.
typedef FakeProbe *(*FakeProbeFn)(void);

#endif  // ZAN_TESTS_MEM_FAKE_MODULE_H
