// The version-4 built-in I/O functions: module streams first, then URL streams,
// then local files through the Win32 file functions.
#include <cstdint>

#include "io/builtin.h"
#include "io/modules.h"
#include "io/read_ahead.h"
#include "io/stream.h"
#include "io/url.h"
#include "io/write_cache.h"
#include "platform/wide_text.h"

namespace {

constexpr DWORD kShareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A zero-filled stream record from the local heap, or null.
IoStream *NewStream() { return static_cast<IoStream *>(LocalAlloc(LMEM_ZEROINIT, sizeof(IoStream))); }

// Access asked by bits 0-1 of an open mode.
DWORD AccessOf(int32_t openMode) {
  switch (openMode & 3) {
    case 0:
      return GENERIC_READ;
    case 1:
      return GENERIC_WRITE;
    default:
      return GENERIC_READ | GENERIC_WRITE;
  }
}

// Share mode from bits 4-7 of an open mode: what the other handles may do.
DWORD ShareOf(int32_t openMode) {
  switch (openMode & 0xF0) {
    case 0x10:
      return 0;
    case 0x20:
      return FILE_SHARE_READ;
    case 0x30:
      return FILE_SHARE_WRITE;
    default:
      return kShareBoth;
  }
}

// The path without a leading "file://" in any letter case.
LPCWSTR WithoutFileScheme(LPCWSTR path) {
  static const char kScheme[] = "file://";
  for (int i = 0; i < 7; ++i) {
    WCHAR c = path[i];
    if (c >= WIDE('A') && c <= WIDE('Z')) c = static_cast<WCHAR>(c - WIDE('A') + WIDE('a'));
    if (c != static_cast<WCHAR>(kScheme[i])) return path;  // also stops at the NUL
  }
  return path + 7;
}

bool HasFile(const IoStream *stream) {
  return stream->fileHandle != nullptr && stream->fileHandle != INVALID_HANDLE_VALUE;
}

// Opens path as the stream's local file with the given rights, OPEN_EXISTING.
HANDLE OpenLocal(IoStream *stream, DWORD access) {
  return CreateFileW(stream->path, access, stream->share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Closes a stream opened for reading only and opens it again with the rights it
// asked for, at the same position. 0 when that worked; RC_WRITE_FAILED when only
// reading was possible (the stream then stays read-only at its position); another
// negative code when a step failed.
int32_t ReopenForWrite(IoStream *stream) {
  DWORD position = SetFilePointer(stream->fileHandle, 0, nullptr, FILE_CURRENT);
  if (position == INVALID_SET_FILE_POINTER) return MapSystemError(RC_SEEK_FAILED);
  position -= UnreadAhead(stream);  // the caller's position, short of the bytes read ahead
  if (!CloseHandle(stream->fileHandle)) return MapSystemError(RC_CLOSE_FAILED);
  stream->fileHandle = INVALID_HANDLE_VALUE;
  ForgetReadAhead(stream);
  bool downgraded = false;
  HANDLE file = OpenLocal(stream, stream->access);
  if (file == INVALID_HANDLE_VALUE) {
    downgraded = true;
    stream->access = GENERIC_READ;
    file = OpenLocal(stream, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) return MapSystemError(RC_OPEN_FAILED);
  }
  // The path may name another file by now (renamed or replaced since the open):
  // writing there would change a file the host never opened.
  FileIdentity reopened;
  if (!GetFileIdentity(file, reopened) || !SameFile(reopened, stream->opened)) {
    CloseHandle(file);
    return RC_OPEN_FAILED;
  }
  stream->fileHandle = file;
  if (SetFilePointer(file, static_cast<LONG>(position), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    return MapSystemError(RC_SEEK_FAILED);
  }
  stream->filePosition = stream->cachePosition = position;
  stream->filePositionKnown = stream->cachePositionKnown = 1;
  return downgraded ? RC_WRITE_FAILED : 0;
}

// Releases a stream whose create or open failed and returns the code to report,
// chosen before the release can touch the thread's last error.
int32_t Abandon(IoStream *stream, int32_t result) {
  ReleaseStream(stream);
  return result;
}

}  // namespace

int32_t ZAN_CALL BuiltinCreate(const void *path, int32_t formatId, int32_t typeCode, const void *baseUrl,
                               int32_t createFlags) {
  auto wide = static_cast<LPCWSTR>(path);
  IoStream *stream = NewStream();
  if (!stream) return MapSystemError(RC_NO_MEMORY);
  if (wide && BindIoModule(stream, wide)) {
    return ModuleCreate(stream, wide, formatId, typeCode, baseUrl, createFlags);
  }
  stream->reopenForWrite = 0;
  const DWORD access = (createFlags & 0x1) ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const DWORD attributes = FILE_ATTRIBUTE_NORMAL | (static_cast<DWORD>(createFlags) &
                                                    (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                     FILE_ATTRIBUTE_SYSTEM));
  const DWORD disposition = (createFlags & IO_CREATE_NEW) ? CREATE_NEW : CREATE_ALWAYS;
  HANDLE file = CreateFileW(wide, access, kShareBoth, nullptr, disposition, attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Abandon(stream, MapSystemError(RC_CREATE_FAILED));
  stream->fileHandle = file;
  stream->filePositionKnown = stream->cachePositionKnown = 1;  // at 0
  // Empty: its end is known, and its appends may wait (io/write_cache.h).
  stream->created = (access & GENERIC_WRITE) ? 1 : 0;
  return StreamHandle(stream);
}

int32_t ZAN_CALL BuiltinOpen(const void *path, int32_t formatId, int32_t typeCode, const void *baseUrl,
                             int32_t openMode) {
  auto wide = static_cast<LPCWSTR>(path);
  const DWORD access = AccessOf(openMode);
  IoStream *stream = NewStream();
  if (!stream) return MapSystemError(RC_NO_MEMORY);
  stream->access = access;
  stream->share = ShareOf(openMode);
  stream->reopenForWrite = 0;
  // Open for reading first: a file that cannot be written can still be read in any mode.
  DWORD openAccess = access;
  if (access & GENERIC_WRITE) {
    openAccess = GENERIC_READ;
    stream->reopenForWrite = 1;
  }
  if (!wide) return Abandon(stream, RC_OPEN_FAILED);
  if (BindIoModule(stream, wide)) return ModuleOpen(stream, wide, formatId, typeCode, baseUrl, openMode);
  if (OpenUrlStream(stream, wide, static_cast<LPCWSTR>(baseUrl))) return StreamHandle(stream);
  // Absolute, so that the reopening for write finds the same file even when the
  // working folder has changed meanwhile; a stream that only reads is never reopened.
  int32_t pathResult = stream->reopenForWrite ? SetStreamFullPath(stream, WithoutFileScheme(wide))
                       : SetStreamPath(stream, WithoutFileScheme(wide)) ? 0 : RC_NO_MEMORY;
  if (pathResult == RC_NO_MEMORY) return Abandon(stream, MapSystemError(RC_NO_MEMORY));
  if (pathResult != 0) return Abandon(stream, RC_OPEN_FAILED);
  HANDLE file = OpenLocal(stream, openAccess);
  if (file == INVALID_HANDLE_VALUE) return Abandon(stream, RC_OPEN_FAILED);
  if (stream->reopenForWrite && !GetFileIdentity(file, stream->opened)) {
    CloseHandle(file);
    return Abandon(stream, RC_OPEN_FAILED);
  }
  stream->fileHandle = file;
  stream->filePositionKnown = 1;  // at 0
  return StreamHandle(stream);
}

int32_t ZAN_CALL BuiltinClose(int32_t handle) {
  if (handle == 0) return 0;
  IoStream *stream = StreamOf(handle);
  if (stream->moduleRow) return ModuleClose(stream);
  // A stream whose reopening lost its file has nothing to close, but is still released.
  if (stream->urlHandle || !HasFile(stream)) {
    ReleaseStream(stream);
    return 0;
  }
  // Bytes that could not reach the file are reported here; the file is closed all the same,
  // as what it misses cannot be written later.
  int32_t result = 0;
  if (CachesWrites(stream) && !FlushCachedWrites(stream)) result = CachedFailure(stream, WriteFailure());
  if (!CloseHandle(stream->fileHandle)) return result != 0 ? result : MapSystemError(RC_CLOSE_FAILED);
  ReleaseStream(stream);
  return result;
}

int32_t ZAN_CALL BuiltinWrite(int32_t handle, const void *buffer, int32_t count) {
  if (handle == 0) return RC_BAD_HANDLE;
  IoStream *stream = StreamOf(handle);
  if (stream->moduleRow) return ModuleWrite(stream, buffer, count);
  if (stream->urlHandle) return RC_ACCESS_DENIED;
  if (count < 0) return RC_BAD_PARAMETER;
  DWORD written = 0;
  BOOL done;
  if (stream->reopenForWrite) {
    int32_t result = ReopenForWrite(stream);
    if (result != 0) return result;
    done = CachedWrite(stream, buffer, static_cast<DWORD>(count), &written);
  } else if (CachesWrites(stream)) {
    done = CachedWrite(stream, buffer, static_cast<DWORD>(count), &written);
  } else {
    if (!SettleReadAhead(stream)) return MapSystemError(RC_SEEK_FAILED);
    done = WriteFile(stream->fileHandle, buffer, static_cast<DWORD>(count), &written, nullptr);
  }
  if (!done) return CachedFailure(stream, WriteFailure());
  if (written != static_cast<DWORD>(count)) return RC_DISK_FULL;
  stream->reopenForWrite = 0;
  return 0;
}

int32_t ZAN_CALL BuiltinRead(int32_t handle, void *buffer, int32_t count) {
  if (handle == 0) return RC_BAD_HANDLE;
  IoStream *stream = StreamOf(handle);
  if (stream->moduleRow) return ModuleRead(stream, buffer, count);
  if (stream->urlHandle) return UrlRead(stream, buffer, count);
  if (count < 0) return RC_BAD_PARAMETER;
  DWORD read = 0;
  const BOOL done = ReadsAhead(stream) ? ReadLocal(stream, buffer, static_cast<DWORD>(count), &read)
                                       : CachedRead(stream, buffer, static_cast<DWORD>(count), &read);
  if (!done) return CachedFailure(stream, MapSystemError(RC_READ_FAILED));
  return static_cast<int32_t>(read);
}

int32_t ZAN_CALL BuiltinSeek(int32_t handle, int32_t offset, int32_t origin) {
  if (handle == 0) return RC_BAD_HANDLE;
  IoStream *stream = StreamOf(handle);
  if (stream->moduleRow) return ModuleSeek(stream, offset, origin);
  if (stream->urlHandle) return UrlSeek(stream, offset, origin);
  DWORD position = ReadsAhead(stream) ? SeekLocal(stream, offset, static_cast<DWORD>(origin))
                                      : CachedSeek(stream, offset, static_cast<DWORD>(origin));
  if (position == INVALID_SET_FILE_POINTER) return MapSystemError(RC_SEEK_FAILED);
  // Past 2^31 - 1 a position would read as a result code.
  if (position > static_cast<DWORD>(INT32_MAX)) return RC_SEEK_FAILED;
  return static_cast<int32_t>(position);
}

int32_t ZAN_CALL BuiltinRemove(const void *path, int32_t passThrough) {
  auto wide = static_cast<LPCWSTR>(path);
  if (wide) {
    if (IoModuleEntry *row = BindIoModule(nullptr, wide)) return ModuleRemove(row, wide, passThrough);
  }
  // The path is used as it stands: no "file://" removal, no URL.
  if (!DeleteFileW(wide)) return MapSystemError(RC_DELETE_FAILED);
  return 0;
}

int32_t BuiltinSetEnd(int32_t handle) {
  if (handle == 0) return RC_BAD_HANDLE;
  IoStream *stream = StreamOf(handle);
  if (stream->moduleRow || stream->urlHandle) return RC_NOT_AVAILABLE;
  // Cutting writes: a stream still open for reading only gets its asked rights first.
  if (stream->reopenForWrite) {
    int32_t result = ReopenForWrite(stream);
    if (result != 0) return result;
    stream->reopenForWrite = 0;
  }
  if (CachesWrites(stream)) {
    if (!CachedSetEnd(stream)) return CachedFailure(stream, MapSystemError(RC_WRITE_FAILED));
    return 0;
  }
  if (!SettleReadAhead(stream)) return MapSystemError(RC_SEEK_FAILED);
  if (!SetEndOfFile(stream->fileHandle)) return MapSystemError(RC_WRITE_FAILED);
  return 0;
}

int32_t BuiltinGatherWrites(int32_t handle, bool on) {
  if (handle <= 0 || !BuiltinIsLocalFile(handle)) return 0;
  IoStream *stream = StreamOf(handle);
  // A stream still open for reading only gathers from its reopening on; it has nothing waiting.
  if (!CachesWrites(stream)) {
    stream->gatherWrites = on ? 1 : 0;
    return 0;
  }
  return GatherCachedWrites(stream, on) ? 0 : CachedFailure(stream, WriteFailure());
}
