// write_cache.h: a local file written through its stream, in few system calls.
//
// A seek only notes the caller's position; small reads come from a block of the file that the
// stream's own writes keep current. While the driver gathers writes (one compaction), small
// writes that follow one another wait in a second block and reach the file in one write. They
// reach it, in the order they were made, before any read of the file over their bytes, before
// a larger write, a write elsewhere, a write of 0 bytes, a cut, a seek from the end, the end of
// the gathering and the close; a failure to write them is reported by that call, and they wait
// for the next one. So the file always holds the bytes of a prefix of the writes made, as
// when the process ends between two of them. Each function answers as the Win32 call it stands
// for, the last error set on a failure.
#ifndef ZAN_IO_WRITE_CACHE_H
#define ZAN_IO_WRITE_CACHE_H

#include "io/stream.h"

// True when the stream's calls go through the functions below: a local file open with the
// rights it asked for (a stream still open for reading only is read ahead instead).
bool CachesWrites(const IoStream *stream);
// ReadFile at the stream's position.
BOOL CachedRead(IoStream *stream, void *buffer, DWORD count, DWORD *read);
// WriteFile at the stream's position.
BOOL CachedWrite(IoStream *stream, const void *buffer, DWORD count, DWORD *written);
// SetFilePointer from the stream's position.
DWORD CachedSeek(IoStream *stream, LONG offset, DWORD origin);
// SetEndOfFile at the stream's position.
BOOL CachedSetEnd(IoStream *stream);
// Writes what waits, for the close: FALSE when that failed.
BOOL FlushCachedWrites(IoStream *stream);
// Lets small writes wait from now on, or (on false) writes what waits and lets none wait any
// more: FALSE when that write failed.
BOOL GatherCachedWrites(IoStream *stream, bool on);

#endif  // ZAN_IO_WRITE_CACHE_H
