// end_of_file.h: ending a file at a position, the one way every shortening goes.
#ifndef ZAN_IO_END_OF_FILE_H
#define ZAN_IO_END_OF_FILE_H

#include <cstdint>

#include "znpcx.h"

// Ends the file of handle at its current position: every table gets a write of 0
// bytes there, from a valid buffer (host tables and modules take it as the end of the
// file), and a local file of the built-in table is also cut there. 0, or the negative
// result of the write or of the cut; RC_WRITE_FAILED for a write result above 0.
int32_t IoSetEnd(const IOFns *io, int32_t handle);

#endif  // ZAN_IO_END_OF_FILE_H
