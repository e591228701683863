// write_behind.h: a local file that a built-in handle created, written in few system writes.
//
// After its first write (a DCX file's table, a PCX file's header), which goes straight to the
// file, a created file's writes at or past its end as written so far (the pages appended)
// wait in one run, the tail, and its seeks move the handle's position only. The tail goes to
// the file when a write does not continue it, before a read or a cut, and at the close. A
// write before the file's end (a table word, a final header: what a page close writes last)
// goes straight to the file after the tail, so that every page closed is in the file, listed,
// as without waiting; and no word is written before the bytes it lists. A tail that cannot be
// written is dropped and its failure told by that call and every later write, read and cut, so
// no host takes the file for written; the close tells the failure of its own flush.
#ifndef ZAN_IO_WRITE_BEHIND_H
#define ZAN_IO_WRITE_BEHIND_H

#include "io/stream.h"

// True when the stream's writes wait (see above).
inline bool WritesBehind(const IoStream *stream) { return stream->behind.on != 0; }
// Notes a write made straight to a created stream's file at its known position: the first
// one turns waiting on, when the position was known.
void NoteCreatedWrite(IoStream *stream, DWORD written);
// A write at the stream's position: 0, or the code of the failure.
int32_t WriteBehind(IoStream *stream, const void *buffer, DWORD count);
// A seek from the stream's position; moves no file: the new position, or a negative code.
int32_t SeekBehind(IoStream *stream, LONG offset, DWORD origin);
// Writes what waits and brings the file to the stream's position, before a read or a cut:
// 0, or the code of the failure.
int32_t SettleBehind(IoStream *stream);
// After a read or a cut through the file: the position (and, cut, the end) it left.
void AfterSettledCall(IoStream *stream, bool succeeded, DWORD read, bool cut);
// Writes what waits, before the close: 0, or the code of the failure (also an earlier one).
int32_t FlushBehind(IoStream *stream);
// Frees the runs.
void ReleaseBehind(IoStream *stream);

#endif  // ZAN_IO_WRITE_BEHIND_H
