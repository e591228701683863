// Ending a file at a position: the signal every table receives, and the cut of a local file.
#include "io/end_of_file.h"

#include "io/builtin.h"
#include "io/dispatch.h"

int32_t IoSetEnd(const IOFns *io, int32_t handle) {
  // A real buffer, though no byte of it is moved: a host's slot may refuse a null one,
  // and pages deleted at the tail would then come back after the close.
  static const uint8_t kNothing[1] = {0};
  int32_t written = IoWrite(io, handle, kNothing, 0);
  if (written < 0) return written;
  // 0 is the count of a complete write of nothing; more is no write of 0 bytes.
  if (written > 0) return RC_WRITE_FAILED;
  // Only the built-in write proves the handle one of its streams; a module stream has
  // been ended by the write above, and has nothing to cut.
  if (io->write != BuiltinWrite) return 0;
  int32_t cut = BuiltinSetEnd(handle);
  return cut == RC_NOT_AVAILABLE ? 0 : cut;
}
