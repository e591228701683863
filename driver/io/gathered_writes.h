// gathered_writes.h: many small writes of one step going to a local file in few system calls.
#ifndef ZAN_IO_GATHERED_WRITES_H
#define ZAN_IO_GATHERED_WRITES_H

#include <cstdint>

#include "znpcx.h"

// Begins (on) or ends (off) a step whose small writes that follow one another may reach the
// file together. Only a stream of the built-in functions gathers; no table receives a call of
// its own for it. Ending writes what waits: 0, or the negative result of that write, which the
// step reports. Between the two the file holds the bytes of a prefix of the writes made.
int32_t IoGatherWrites(const IOFns *io, int32_t handle, bool on);

#endif  // ZAN_IO_GATHERED_WRITES_H
