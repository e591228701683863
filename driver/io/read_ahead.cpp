// Reading ahead on a local file opened for reading only: a page's header and data, and
// the next pages', come in one system read.
#include "io/read_ahead.h"

#include <cstring>

namespace {

constexpr DWORD kBlock = 32 * 1024;  // reads this large or larger go straight to the caller
// The first block of a stream: a small file whole, or a large one's magic and header without
// reading far into data that the next reads may take from elsewhere.
constexpr DWORD kFirstBlock = 4 * 1024;

// The position the caller sees.
DWORD Position(const IoStream *stream) { return stream->aheadStart + stream->aheadUsed; }

void Forget(IoStream *stream) {
  stream->aheadStart = stream->aheadHeld = stream->aheadUsed = 0;
  stream->aheadToEnd = 0;
}

// The file's own position, asked once when not known: false when it cannot be had.
bool KnowPosition(IoStream *stream) {
  if (stream->filePositionKnown) return true;
  DWORD at = SetFilePointer(stream->fileHandle, 0, nullptr, FILE_CURRENT);
  if (at == INVALID_SET_FILE_POINTER) return false;
  stream->filePosition = at;
  stream->filePositionKnown = 1;
  return true;
}

// A read straight from the file, keeping the known position.
BOOL ReadFromFile(IoStream *stream, void *buffer, DWORD count, DWORD *read) {
  if (!ReadFile(stream->fileHandle, buffer, count, read, nullptr)) {
    stream->filePositionKnown = 0;
    return FALSE;
  }
  stream->filePosition += *read;
  return TRUE;
}

}  // namespace

bool ReadsAhead(const IoStream *stream) { return stream->access == GENERIC_READ || stream->reopenForWrite; }

DWORD UnreadAhead(const IoStream *stream) { return stream->aheadHeld - stream->aheadUsed; }

void ForgetReadAhead(IoStream *stream) {
  Forget(stream);
  stream->filePositionKnown = 0;
}

BOOL ReadLocal(IoStream *stream, void *buffer, DWORD count, DWORD *read) {
  auto *out = static_cast<uint8_t *>(buffer);
  DWORD served = stream->aheadHeld - stream->aheadUsed;
  if (served > count) served = count;
  if (served > 0) memcpy(out, stream->ahead + stream->aheadUsed, served);
  stream->aheadUsed += served;
  *read = served;
  if (served == count) return TRUE;
  // The block is spent: what remains comes from the file, in a block when it is small.
  const DWORD rest = count - served;
  const DWORD want = stream->aheadCapacity > 0 || rest > kFirstBlock ? kBlock : kFirstBlock;
  if (rest < kBlock && stream->aheadCapacity < want) {
    // A stream that reads only its first bytes (a file's magic and table) keeps a small block.
    if (stream->ahead) HeapFree(GetProcessHeap(), 0, stream->ahead);
    stream->ahead = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, want));
    stream->aheadCapacity = stream->ahead ? want : 0;
  }
  if (rest >= kBlock || !stream->ahead || !KnowPosition(stream)) {
    Forget(stream);
    DWORD got = 0;
    // Bytes already served make a short read; the failure comes again at the next call.
    if (!ReadFromFile(stream, out + served, rest, &got)) return served > 0;
    *read = served + got;
    return TRUE;
  }
  DWORD got = 0;
  const DWORD start = stream->filePosition;
  if (!ReadFromFile(stream, stream->ahead, want, &got)) {
    Forget(stream);
    return served > 0;
  }
  stream->aheadStart = start;
  stream->aheadHeld = got;
  stream->aheadToEnd = got < want;
  stream->aheadUsed = got < rest ? got : rest;
  memcpy(out + served, stream->ahead, stream->aheadUsed);
  *read = served + stream->aheadUsed;
  return TRUE;
}

DWORD SeekLocal(IoStream *stream, LONG offset, DWORD origin) {
  // The block stands for the file as its read found it, until a seek leaves it: a file read
  // whole (a PCX file's magic, header, extent and data) costs one read.
  const int64_t blockEnd = int64_t{stream->aheadStart} + stream->aheadHeld;
  if (stream->aheadHeld > 0 && (origin != FILE_END || stream->aheadToEnd)) {
    int64_t target = offset;
    if (origin == FILE_CURRENT) target += Position(stream);
    if (origin == FILE_END) target += blockEnd;
    if (target >= stream->aheadStart && target <= blockEnd) {
      stream->aheadUsed = static_cast<DWORD>(target - stream->aheadStart);
      return static_cast<DWORD>(target);
    }
    if (origin == FILE_CURRENT) {
      // From the file's own position, which stands past the caller's.
      offset = static_cast<LONG>(offset - static_cast<LONG>(stream->aheadHeld - stream->aheadUsed));
    }
  }
  const DWORD before = stream->aheadHeld - stream->aheadUsed;
  DWORD at = SetFilePointer(stream->fileHandle, offset, nullptr, origin);
  if (at == INVALID_SET_FILE_POINTER) {
    // The file did not move: the caller's position is still the block's.
    if (before == 0) Forget(stream);
    return at;
  }
  Forget(stream);
  stream->filePosition = at;
  stream->filePositionKnown = 1;
  return at;
}

bool SettleReadAhead(IoStream *stream) {
  const DWORD ahead = stream->aheadHeld - stream->aheadUsed;
  if (ahead > 0) {
    DWORD at = SetFilePointer(stream->fileHandle, -static_cast<LONG>(ahead), nullptr, FILE_CURRENT);
    if (at == INVALID_SET_FILE_POINTER) return false;
  }
  ForgetReadAhead(stream);
  return true;
}
