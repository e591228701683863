// A created local file written in few system writes: see write_behind.h.
#include "io/write_behind.h"

#include <cstdint>
#include <cstring>

#include "znpcx.h"

namespace {

constexpr DWORD kTailCapacity = 64 * 1024;  // past it, a page's bytes go straight to the file
constexpr int64_t kLargestPosition = INT32_MAX;  // past it a position would read as a result code

DWORD EndOf(const WaitingRun &run) { return run.start + run.held; }

// Moves the file to at unless it stands there: false when it cannot be moved.
bool FileAt(IoStream *stream, DWORD at) {
  if (stream->filePositionKnown && stream->filePosition == at) return true;
  if (SetFilePointer(stream->fileHandle, static_cast<LONG>(at), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    stream->filePositionKnown = 0;
    return false;
  }
  stream->filePosition = at;
  stream->filePositionKnown = 1;
  return true;
}

// Writes count bytes at at: 0, or the code of the failure, as an unbuffered write tells it.
int32_t WriteAt(IoStream *stream, DWORD at, const void *bytes, DWORD count) {
  if (!FileAt(stream, at)) return MapSystemError(RC_SEEK_FAILED);
  DWORD written = 0;
  const BOOL done = WriteFile(stream->fileHandle, bytes, count, &written, nullptr);
  // A failing write may have written part: the file's end stays known.
  if (at + written > stream->behind.end) stream->behind.end = at + written;
  if (!done) {
    stream->filePositionKnown = 0;
    if (GetLastError() == ERROR_DISK_FULL) return RC_DISK_FULL;
    return MapSystemError(RC_WRITE_FAILED);
  }
  stream->filePosition = at + written;
  return written == count ? 0 : RC_DISK_FULL;
}

// Writes the tail. One that fails is dropped and its code kept for every later call but the
// close, which tells it only when it is the close's own.
int32_t Flush(IoStream *stream) {
  WriteBehindState &b = stream->behind;
  if (b.failure != 0) return b.failure;
  if (b.tail.held == 0) return 0;
  const int32_t result = WriteAt(stream, b.tail.start, b.tail.bytes, b.tail.held);
  b.tail.held = 0;
  b.failure = result;
  return result;
}

// Takes a write at or past the file's end into the tail when it continues or overwrites it
// within its capacity, its memory taken at the first use: false when it does not fit, lies
// before the file's end, or there is no memory.
bool Place(WriteBehindState &b, DWORD at, const uint8_t *bytes, DWORD count) {
  WaitingRun &run = b.tail;
  if (at < b.end || (run.held > 0 && (at < run.start || at > EndOf(run)))) return false;
  const DWORD start = run.held > 0 ? run.start : at;
  const DWORD end = run.held > 0 && EndOf(run) > at + count ? EndOf(run) : at + count;
  if (end - start > kTailCapacity) return false;
  if (!run.bytes) {
    run.bytes = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, kTailCapacity));
    if (!run.bytes) return false;
  }
  memcpy(run.bytes + (at - start), bytes, count);
  run.start = start;
  run.held = end - start;
  return true;
}

}  // namespace

void NoteCreatedWrite(IoStream *stream, DWORD written) {
  WriteBehindState &b = stream->behind;
  if (!b.created || b.on || !stream->filePositionKnown || written == 0) return;
  stream->filePosition += written;
  // The file was empty: it ends where its first write ended.
  b.end = b.position = stream->filePosition;
  b.on = 1;
}

int32_t WriteBehind(IoStream *stream, const void *buffer, DWORD count) {
  WriteBehindState &b = stream->behind;
  if (b.failure != 0) return b.failure;
  if (count == 0) return 0;
  const auto *bytes = static_cast<const uint8_t *>(buffer);
  const DWORD at = b.position;
  if (!Place(b, at, bytes, count)) {
    if (const int32_t result = Flush(stream)) return result;
    // Before the file's end (a table word, a final header: a page close, which leaves the
    // file whole), larger than the tail, or no memory for it: straight to the file.
    if (!Place(b, at, bytes, count)) {
      const int32_t result = WriteAt(stream, at, bytes, count);
      if (result != 0) {
        if (stream->filePositionKnown) b.position = stream->filePosition;
        return result;
      }
    }
  }
  b.position = at + count;
  return 0;
}

int32_t SeekBehind(IoStream *stream, LONG offset, DWORD origin) {
  const WriteBehindState &b = stream->behind;
  int64_t base;
  switch (origin) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = b.position;
      break;
    case FILE_END:
      base = b.tail.held > 0 && EndOf(b.tail) > b.end ? EndOf(b.tail) : b.end;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return RC_BAD_PARAMETER;
  }
  const int64_t target = base + offset;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return RC_SEEK_FAILED;
  }
  if (target > kLargestPosition) return RC_SEEK_FAILED;
  stream->behind.position = static_cast<DWORD>(target);
  return static_cast<int32_t>(target);
}

int32_t SettleBehind(IoStream *stream) {
  if (const int32_t result = Flush(stream)) return result;
  return FileAt(stream, stream->behind.position) ? 0 : MapSystemError(RC_SEEK_FAILED);
}

void AfterSettledCall(IoStream *stream, bool succeeded, DWORD read, bool cut) {
  if (!succeeded) {
    stream->filePositionKnown = 0;
    return;
  }
  stream->filePosition += read;
  stream->behind.position = stream->filePosition;
  if (cut) stream->behind.end = stream->filePosition;
}

int32_t FlushBehind(IoStream *stream) {
  // A failure already told by a write, read or cut is not told again.
  return stream->behind.failure != 0 ? 0 : Flush(stream);
}

void ReleaseBehind(IoStream *stream) {
  if (stream->behind.tail.bytes) HeapFree(GetProcessHeap(), 0, stream->behind.tail.bytes);
  stream->behind.tail.bytes = nullptr;
}
