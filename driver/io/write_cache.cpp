// A local file written through its stream: a compaction's small pieces (seek, read, seek, write)
// cost a system call for every block of them, not four for each, and a created file's pages
// (provisional header, data, final header) one write, not three and their seeks.
#include "io/write_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "io/read_ahead.h"
#include "znpcx.h"

namespace {

// 256 KiB: a host table's 1 KiB pieces of a large compaction reach the disk in few system calls
// (at 64 KiB the kernel's per-call cost grew with the file past the processor's cache).
constexpr DWORD kReadBlock = 256 * 1024;  // reads smaller than this come from a block
constexpr DWORD kWaiting = 256 * 1024;    // bytes that may wait to be written
// Writes this large or larger go at once and report their own failure: a DCX file's table, the
// pieces of a local compaction, a page's data written whole.
constexpr DWORD kSmallWrite = 4 * 1024;

// True when [a, a + aLength) and [b, b + bLength) share a byte.
bool Overlaps(int64_t a, int64_t aLength, int64_t b, int64_t bLength) {
  return aLength > 0 && bLength > 0 && a < b + bLength && b < a + aLength;
}

// A block of the heap for *block, taken at its first need: false without memory, and the
// stream then does without it.
bool HaveBlock(uint8_t **block, DWORD size) {
  if (!*block) *block = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, size));
  return *block != nullptr;
}

// The caller's position, asked of the file when not noted yet.
bool KnowPosition(IoStream *stream) {
  if (stream->cachePositionKnown) return true;
  DWORD at = SetFilePointer(stream->fileHandle, 0, nullptr, FILE_CURRENT);
  if (at == INVALID_SET_FILE_POINTER) return false;
  stream->cachePosition = stream->filePosition = at;
  stream->cachePositionKnown = stream->filePositionKnown = 1;
  return true;
}

// Brings the file's own position to at, where the next system read or write goes.
bool MoveFileTo(IoStream *stream, DWORD at) {
  if (stream->filePositionKnown && stream->filePosition == at) return true;
  LONG high = 0;
  SetLastError(ERROR_SUCCESS);
  if (SetFilePointer(stream->fileHandle, static_cast<LONG>(at), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != ERROR_SUCCESS) {
    stream->filePositionKnown = 0;
    return false;
  }
  stream->filePosition = at;
  stream->filePositionKnown = 1;
  return true;
}

// ReadFile or WriteFile of count bytes at the file offset at, keeping the file's position known.
template <typename Call>
BOOL FileCall(IoStream *stream, DWORD at, DWORD count, DWORD *moved, Call call) {
  *moved = 0;
  if (!MoveFileTo(stream, at)) return FALSE;
  if (!call(count, moved)) {
    stream->filePositionKnown = 0;
    return FALSE;
  }
  stream->filePosition += *moved;
  return TRUE;
}

BOOL FileRead(IoStream *stream, DWORD at, void *buffer, DWORD count, DWORD *read) {
  return FileCall(stream, at, count, read, [&](DWORD n, DWORD *done) {
    return ReadFile(stream->fileHandle, buffer, n, done, nullptr);
  });
}

BOOL FileWrite(IoStream *stream, DWORD at, const void *buffer, DWORD count, DWORD *written) {
  const BOOL ok = FileCall(stream, at, count, written, [&](DWORD n, DWORD *done) {
    return WriteFile(stream->fileHandle, buffer, n, done, nullptr);
  });
  // A write that failed may have written part: the end stays known.
  if (int64_t{at} + *written > stream->fileEnd) stream->fileEnd = at + *written;
  return ok;
}

// The end of the file with the bytes waiting, where the stream knows it (it created the file).
int64_t KnownEnd(const IoStream *stream) {
  const int64_t waitingEnd = int64_t{stream->waitingStart} + stream->waitingHeld;
  return stream->waitingHeld > 0 && waitingEnd > stream->fileEnd ? waitingEnd : stream->fileEnd;
}

// Writes the waiting bytes. On an opened file, what a failed write left over keeps waiting,
// for the next call that needs it in the file: every byte reported written gets there or a
// failure is reported. On a created file the bytes are dropped and the failure kept, for every
// later write, read and cut to tell.
bool Flush(IoStream *stream) {
  if (stream->cacheFailure != 0) return false;
  if (stream->waitingHeld == 0) return true;
  DWORD done = 0;
  const BOOL ok = FileWrite(stream, stream->waitingStart, stream->waiting, stream->waitingHeld, &done);
  if (done > stream->waitingHeld) done = stream->waitingHeld;
  if (ok && done == stream->waitingHeld) {
    stream->waitingHeld = 0;
    return true;
  }
  if (stream->created) {
    stream->cacheFailure = ok ? RC_DISK_FULL : WriteFailure();
    stream->waitingHeld = 0;
    return false;
  }
  memmove(stream->waiting, stream->waiting + done, stream->waitingHeld - done);
  stream->waitingStart += done;
  stream->waitingHeld -= done;
  if (ok) SetLastError(ERROR_DISK_FULL);  // a short write that says nothing more
  return false;
}

// Writes the waiting bytes when [at, at + count) of the file is about to be read.
bool FlushOver(IoStream *stream, DWORD at, DWORD count) {
  return !Overlaps(at, count, stream->waitingStart, stream->waitingHeld) || Flush(stream);
}

// True when a write of count bytes at the file offset at may wait with the bytes waiting: once
// a write has shown that the handle can write, and while the position stays where a result can
// tell it.
bool MayWait(const IoStream *stream, DWORD at, DWORD count) {
  if (count == 0 || !stream->cacheWrites || int64_t{at} + count > INT32_MAX) return false;
  const bool none = stream->waitingHeld == 0;
  const int64_t start = stream->waitingStart, end = start + stream->waitingHeld;
  // A created file's appends: at or past its end in the file, over or right after what waits.
  if (stream->created && at >= stream->fileEnd && (none || (at >= start && at <= end))) {
    const int64_t from = none ? at : start;
    const int64_t to = std::max(none ? 0 : end, int64_t{at} + count);
    if (to - from <= kWaiting) return true;
  }
  // While the driver gathers: small writes that follow one another.
  return stream->gatherWrites && count < kSmallWrite && (none || at == end) && stream->waitingHeld + count <= kWaiting;
}

// True when a write of count bytes at the file offset at, before a created file's waiting
// bytes, ends where they begin or over them (a PCX page's final header, in front of its data):
// it goes to the file with them, in one write.
bool JoinsWaitingFront(const IoStream *stream, DWORD at, DWORD count) {
  if (!stream->created || stream->waitingHeld == 0 || count == 0 || at >= stream->waitingStart) return false;
  const int64_t end = std::max(int64_t{stream->waitingStart} + stream->waitingHeld, int64_t{at} + count);
  return int64_t{at} + count >= stream->waitingStart && end - at <= kWaiting;
}

// Copies bytes written at the file offset at into the read block where it holds them.
void Patch(IoStream *stream, DWORD at, const void *buffer, DWORD count) {
  const int64_t from = at, to = int64_t{at} + count;
  const int64_t low = stream->readStart, high = int64_t{stream->readStart} + stream->readHeld;
  if (!Overlaps(from, count, low, stream->readHeld)) return;
  const int64_t start = from > low ? from : low, end = to < high ? to : high;
  memcpy(stream->readBlock + (start - low), static_cast<const uint8_t *>(buffer) + (start - from),
         static_cast<size_t>(end - start));
}

}  // namespace

bool CachesWrites(const IoStream *stream) { return !ReadsAhead(stream); }

BOOL CachedRead(IoStream *stream, void *buffer, DWORD count, DWORD *read) {
  *read = 0;
  if (stream->cacheFailure != 0 || !KnowPosition(stream)) return FALSE;
  const DWORD at = stream->cachePosition;
  const int64_t blockEnd = int64_t{stream->readStart} + stream->readHeld;
  if (count > 0 && at >= stream->readStart && int64_t{at} + count <= blockEnd) {
    memcpy(buffer, stream->readBlock + (at - stream->readStart), count);
    stream->cachePosition = at + count;
    *read = count;
    return TRUE;
  }
  if (count == 0 || count >= kReadBlock || !HaveBlock(&stream->readBlock, kReadBlock)) {
    if (!FlushOver(stream, at, count)) return FALSE;
    const BOOL ok = FileRead(stream, at, buffer, count, read);
    stream->cachePosition = at + *read;
    return ok;
  }
  // A new block from here: the bytes waiting over it go first, then the block is the file.
  stream->readHeld = 0;
  if (!FlushOver(stream, at, kReadBlock)) return FALSE;
  DWORD got = 0;
  if (!FileRead(stream, at, stream->readBlock, kReadBlock, &got)) return FALSE;
  stream->readStart = at;
  stream->readHeld = got;
  *read = got < count ? got : count;
  memcpy(buffer, stream->readBlock, *read);
  stream->cachePosition = at + *read;
  return TRUE;
}

BOOL CachedWrite(IoStream *stream, const void *buffer, DWORD count, DWORD *written) {
  *written = 0;
  if (stream->cacheFailure != 0 || !KnowPosition(stream)) return FALSE;
  const DWORD at = stream->cachePosition;
  if (JoinsWaitingFront(stream, at, count)) {
    const DWORD end = std::max(stream->waitingStart + stream->waitingHeld, at + count);
    memmove(stream->waiting + (stream->waitingStart - at), stream->waiting, stream->waitingHeld);
    memcpy(stream->waiting, buffer, count);
    stream->waitingStart = at;
    stream->waitingHeld = end - at;
    Patch(stream, at, buffer, count);
    stream->cachePosition = at + count;
    if (!Flush(stream)) return FALSE;
    *written = count;
    return TRUE;
  }
  if (!MayWait(stream, at, count) || !HaveBlock(&stream->waiting, kWaiting)) {
    // It goes after what waits, never before it.
    if (!Flush(stream)) return FALSE;
    const BOOL ok = FileWrite(stream, at, buffer, count, written);
    Patch(stream, at, buffer, *written);
    stream->cachePosition = at + *written;
    if (!ok) return FALSE;
    if (*written > 0) stream->cacheWrites = 1;
    return TRUE;
  }
  if (stream->waitingHeld == 0) stream->waitingStart = at;
  const DWORD end = std::max(stream->waitingStart + stream->waitingHeld, at + count);
  memcpy(stream->waiting + (at - stream->waitingStart), buffer, count);
  stream->waitingHeld = end - stream->waitingStart;
  Patch(stream, at, buffer, count);
  stream->cachePosition = at + count;
  *written = count;
  return TRUE;
}

DWORD CachedSeek(IoStream *stream, LONG offset, DWORD origin) {
  if (!KnowPosition(stream)) return INVALID_SET_FILE_POINTER;
  int64_t target = -1;
  if (origin == FILE_BEGIN) target = offset;
  if (origin == FILE_CURRENT) target = int64_t{stream->cachePosition} + offset;
  if (origin == FILE_END && stream->created) target = KnownEnd(stream) + offset;
  if (target >= 0 && target <= INT32_MAX) {
    stream->cachePosition = static_cast<DWORD>(target);
    return stream->cachePosition;
  }
  // The file answers the rest: a seek from its end (with the waiting bytes in it), one out of
  // range or of an unknown origin.
  if (origin == FILE_END && !Flush(stream)) return INVALID_SET_FILE_POINTER;
  if (origin == FILE_CURRENT && !MoveFileTo(stream, stream->cachePosition)) return INVALID_SET_FILE_POINTER;
  const DWORD at = SetFilePointer(stream->fileHandle, offset, nullptr, origin);
  if (at == INVALID_SET_FILE_POINTER) return at;  // the file did not move
  stream->cachePosition = stream->filePosition = at;
  stream->filePositionKnown = 1;
  return at;
}

BOOL CachedSetEnd(IoStream *stream) {
  if (!KnowPosition(stream) || !Flush(stream) || !MoveFileTo(stream, stream->cachePosition)) return FALSE;
  if (!SetEndOfFile(stream->fileHandle)) return FALSE;
  // The block holds no byte past the new end.
  const DWORD end = stream->cachePosition;
  stream->fileEnd = end;
  if (int64_t{stream->readStart} + stream->readHeld > end) {
    stream->readHeld = end > stream->readStart ? end - stream->readStart : 0;
  }
  return TRUE;
}

BOOL FlushCachedWrites(IoStream *stream) {
  // A failure already told by a write, read or cut is not told again.
  return stream->cacheFailure != 0 || Flush(stream) ? TRUE : FALSE;
}

BOOL GatherCachedWrites(IoStream *stream, bool on) {
  stream->gatherWrites = on ? 1 : 0;
  return on || Flush(stream) ? TRUE : FALSE;
}
