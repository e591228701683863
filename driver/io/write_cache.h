// write_cache.h: a local file written through its stream, in few system calls.
//
// A seek only notes the caller's position; small reads come from a block of the file that the
// stream's own writes keep current. Writes may wait in a second block and reach the file in
// one write:
// - while the driver gathers writes (one compaction), small writes that follow one another;
// - on a file the stream created, after its first write (a DCX file's table, a PCX file's
//   header), which goes straight to the file, every write at or past the file's end that
//   continues or overwrites what waits (the pages appended), from call to call. A write before
//   the file's end (a table word, a final header: what a page close writes last) goes to the
//   file after what waits, or with it in one write where it ends at or over their start (a
//   PCX page's final header before its data), so every page closed is in the file, listed,
//   and no word reaches it before the bytes it lists. Its end is known, so a seek from the end
//   moves no file.
// Waiting bytes reach the file, in the order they were made, before any read of the file over
// them, before a write that may not wait, a cut, a seek from the end the stream cannot answer,
// the end of the gathering and the close. A failure to write them is reported by that call.
// On an opened file they wait for the next such call, so the file always holds the bytes of a
// prefix of the writes made, as when the process ends between two of them. On a created file
// they are dropped and the failure is told by every later write, read and cut too, so that no
// host takes the file for written; the close tells it only when the close's own write failed.
// Each function answers as the Win32 call it stands for, the last error set on a failure.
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
// Writes what waits, for the close: FALSE when that failed (not when a failure was told before).
BOOL FlushCachedWrites(IoStream *stream);
// For a call that failed: the code a created file's failed write of waiting bytes left, which
// every later write, read and cut tells, else otherwise.
inline int32_t CachedFailure(const IoStream *stream, int32_t otherwise) {
  return stream->cacheFailure != 0 ? stream->cacheFailure : otherwise;
}
// Lets small writes wait from now on, or (on false) writes what waits and lets none wait any
// more: FALSE when that write failed.
BOOL GatherCachedWrites(IoStream *stream, bool on);

#endif  // ZAN_IO_WRITE_CACHE_H
