// transfer.h: byte transfer at the document's position.
#ifndef ZAN_PCX_TRANSFER_H
#define ZAN_PCX_TRANSFER_H

#include <cstdint>

#include "entry/document.h"

// position + count with the wrap of 32-bit offsets: a file position near 2^31 that a
// host's table reports plus a transfer must not be a signed overflow.
inline int32_t AdvancePosition(int32_t position, uint32_t count) {
  return static_cast<int32_t>(static_cast<uint32_t>(position) + count);
}

// True when the built-in table serves the document from a local file: no host table or
// module sees its calls, so they may be fewer and larger, and position is the file's.
bool LocalBuiltinFile(const PcxDocument *doc);

// The file position, which the document's position then takes: asked of the I/O table,
// or for a local file of the built-in table the driver's own record once it has one.
int32_t CurrentPosition(PcxDocument *doc);

// Brings the file to offset (from the start) unless the tracked position is there
// already: true when the file stands at offset.
bool SeekTo(PcxDocument *doc, int32_t offset);
// Ends the file at offset (IoSetEnd there) and makes offset the document's end: 0, or
// a negative code with end unchanged.
int32_t EndFileAt(PcxDocument *doc, int32_t offset);

// Reads count bytes at position, asking again after a read that brings fewer: 0,
// RC_SHORT_READ when a read brings nothing first (the end), RC_READ_FAILED when a slot
// claims more than asked, or the read slot's negative result.
int32_t DocReadBytes(PcxDocument *doc, void *buffer, uint32_t count);
// True when rc, from DocReadBytes, says the read met the file's end: RC_SHORT_READ with a
// position. Without one, a slot failed and its own result happened to be that code.
inline bool ReadMetTheEnd(const PcxDocument *doc, int32_t rc) { return rc == RC_SHORT_READ && doc->position != -1; }
// Writes count bytes at position, raising end; a slot result of 0 or the count is a
// complete write, a smaller one progress, and the rest is written again: 0,
// RC_WRITE_FAILED when a slot claims more than asked, or the write slot's negative result.
int32_t DocWriteBytes(PcxDocument *doc, const void *buffer, uint32_t count);

#endif  // ZAN_PCX_TRANSFER_H
