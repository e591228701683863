// Gathering a step's small writes, on streams of the built-in functions only.
#include "io/gathered_writes.h"

#include "io/builtin.h"

int32_t IoGatherWrites(const IOFns *io, int32_t handle, bool on) {
  // Only the built-in write proves the handle one of its streams, as for the end of a file.
  if (io->write != BuiltinWrite) return 0;
  return BuiltinGatherWrites(handle, on);
}
