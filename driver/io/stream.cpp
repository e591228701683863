// The stream record behind built-in handles: release, path text and error mapping.
#include "io/stream.h"

#include "io/url.h"
#include "znpcx.h"

namespace {

// One row of the Win32 error mapping.
struct SystemErrorRow {
  DWORD error;
  int32_t result;
};

// Win32 errors with a result code of their own; every other error takes the
// caller's default.
const SystemErrorRow kSystemErrors[] = {
    {ERROR_INVALID_FUNCTION, RC_BAD_PARAMETER},
    {ERROR_INVALID_PARAMETER, RC_BAD_PARAMETER},
    {ERROR_FILE_NOT_FOUND, RC_FILE_NOT_FOUND},
    {ERROR_PATH_NOT_FOUND, RC_FILE_NOT_FOUND},
    {ERROR_NO_MORE_FILES, RC_FILE_NOT_FOUND},
    {ERROR_TOO_MANY_OPEN_FILES, RC_TOO_MANY_FILES},
    {ERROR_NOT_ENOUGH_MEMORY, RC_TOO_MANY_FILES},
    {ERROR_CURRENT_DIRECTORY, RC_TOO_MANY_FILES},
    {ERROR_NOT_DOS_DISK, RC_TOO_MANY_FILES},
    {ERROR_BROKEN_PIPE, RC_TOO_MANY_FILES},
    {ERROR_FILENAME_EXCED_RANGE, RC_TOO_MANY_FILES},
    {ERROR_MORE_DATA, RC_TOO_MANY_FILES},
    {ERROR_ACCESS_DENIED, RC_ACCESS_DENIED},
    {ERROR_INVALID_ACCESS, RC_ACCESS_DENIED},
    {ERROR_INVALID_HANDLE, RC_BAD_HANDLE},
    {ERROR_LOCK_VIOLATION, RC_LOCK_VIOLATION},
    {ERROR_SHARING_BUFFER_EXCEEDED, RC_SHARING_EXCEEDED},
};

constexpr DWORD kFirstGuess = 512;  // UTF-16 units of a full path tried first

}  // namespace

void ReleaseStream(IoStream *stream) {
  if (!stream) return;
  ReleaseUrlParts(stream);
  if (stream->path) HeapFree(GetProcessHeap(), 0, stream->path);
  if (stream->ahead) HeapFree(GetProcessHeap(), 0, stream->ahead);
  if (stream->readBlock) HeapFree(GetProcessHeap(), 0, stream->readBlock);
  if (stream->waiting) HeapFree(GetProcessHeap(), 0, stream->waiting);
  LocalFree(stream);
}

int32_t MapSystemError(int32_t fallback) {
  // Call this before any other Win32 call that could replace the thread's last error.
  const DWORD error = GetLastError();
  for (const SystemErrorRow &row : kSystemErrors) {
    if (row.error == error) return row.result;
  }
  return fallback;
}

int32_t WriteFailure() { return GetLastError() == ERROR_DISK_FULL ? RC_DISK_FULL : MapSystemError(RC_WRITE_FAILED); }

bool SetStreamPath(IoStream *stream, LPCWSTR text) {
  size_t units = 0;
  if (text) {
    while (text[units]) ++units;
  }
  // Keeps (units + 1) * sizeof(WCHAR) from wrapping round to a block too small for the copy.
  if (units >= SIZE_MAX / sizeof(WCHAR)) return false;
  auto *copy = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), 0, (units + 1) * sizeof(WCHAR)));
  if (!copy) return false;
  for (size_t i = 0; i < units; ++i) copy[i] = text[i];
  copy[units] = 0;
  // The old path goes only after the copy is complete, so a failure keeps it and text may be the
  // stream's own path.
  if (stream->path) HeapFree(GetProcessHeap(), 0, stream->path);
  stream->path = copy;
  return true;
}

int32_t SetStreamFullPath(IoStream *stream, LPCWSTR path) {
  // Most paths fit a first guess: one call instead of asking the length first.
  DWORD units = kFirstGuess;
  // A longer one gets its length back; another thread may change the working folder between
  // the calls: ask again.
  for (int attempt = 0; units != 0 && attempt < 4; ++attempt) {
    auto *full = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), 0, units * sizeof(WCHAR)));
    if (!full) return RC_NO_MEMORY;
    DWORD length = GetFullPathNameW(path, units, full, nullptr);
    if (length != 0 && length < units) {
      if (stream->path) HeapFree(GetProcessHeap(), 0, stream->path);
      stream->path = full;
      return 0;
    }
    HeapFree(GetProcessHeap(), 0, full);
    units = length;
  }
  return RC_OPEN_FAILED;
}
