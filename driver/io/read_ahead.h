// read_ahead.h: a local file opened for reading only, read in blocks.
#ifndef ZAN_IO_READ_AHEAD_H
#define ZAN_IO_READ_AHEAD_H

#include "io/stream.h"

// True when the stream's reads may go through a block: a local file whose handle is open
// for reading only (until its first write reopens it), which nothing written through this
// handle can make stale.
bool ReadsAhead(const IoStream *stream);
// ReadFile at the stream's position: small reads are served from a block read once.
BOOL ReadLocal(IoStream *stream, void *buffer, DWORD count, DWORD *read);
// SetFilePointer from the stream's position; a position inside the block moves no file.
DWORD SeekLocal(IoStream *stream, LONG offset, DWORD origin);
// Bytes of the block not yet delivered: the file's own position stands that far ahead.
DWORD UnreadAhead(const IoStream *stream);
// Forgets the block, for a handle closed or reopened at the caller's position.
void ForgetReadAhead(IoStream *stream);
// Brings the file to the stream's position and forgets the block, before any call that
// does not go through the two above: false when the file could not be moved back.
bool SettleReadAhead(IoStream *stream);

#endif  // ZAN_IO_READ_AHEAD_H
