// stream.h: the record behind every handle of the built-in I/O table.
#ifndef ZAN_IO_STREAM_H
#define ZAN_IO_STREAM_H

#include <cstdint>

#include "platform/file_identity.h"
#include "platform/win32.h"

struct IoModuleEntry;

// Bytes written through a handle that wait for the file: a run from start, held bytes long.
struct WaitingRun {
  uint8_t *bytes;  // from the heap at its first use; or null
  DWORD start;
  DWORD held;
};

// A created local file's waiting writes (io/write_behind.h).
struct WriteBehindState {
  int32_t created;  // the handle created its local file, which was empty then
  int32_t on;       // writes wait
  DWORD position;   // the caller's position while on (the file's own is filePosition)
  DWORD end;        // the file's size as written so far
  WaitingRun tail;  // at or past end
  int32_t failure;  // the code of a failed flush, told by every later call
};

// One open handle of the built-in table; taken zero-filled from the local heap.
struct IoStream {
  IoModuleEntry *moduleRow;  // the module serving this stream, or null
  int32_t moduleHandle;      // the module's own handle, always positive
  HANDLE fileHandle;         // the open local file
  HANDLE rootHandle;         // root Internet handle of a URL stream
  HANDLE urlHandle;          // the opened URL; set exactly on URL streams
  HMODULE internetLib;       // the stream's own reference to the Internet library
  FARPROC readFn;            // "InternetReadFile", looked up at the first URL read
  FARPROC seekFn;            // "InternetSetFilePointer", looked up at the first URL seek
  int32_t emulatedSeek;      // seeks on this URL stream are done by reading
  int32_t emuPosition;       // bytes delivered since the URL was last opened
  int32_t emuSize;           // size of the URL resource once found
  int32_t reopenForWrite;    // open for reading; reopened with access at the first write
  LPWSTR path;               // NUL-terminated path or URL for reopening, any length; heap
  DWORD access;              // rights the open mode asked for
  DWORD share;               // share mode from the open mode
  FileIdentity opened;       // the local file opened for reading, which a reopening must find again
  // A local file opened for reading only is read in blocks: the bytes read beyond the
  // position wait here, and the file's own position is aheadStart + aheadHeld.
  uint8_t *ahead;            // the block, from the heap at the first small read; or null
  DWORD aheadStart;          // the file offset of ahead[0]
  DWORD aheadHeld;           // bytes in the block
  DWORD aheadUsed;           // of those, bytes delivered: the position is aheadStart + aheadUsed
  int32_t aheadToEnd;        // the block's read met the file's end, which is where the block ends
  DWORD aheadCapacity;       // bytes the block can take: a small first one, then the full size
  DWORD filePosition;        // the handle's own position, when filePositionKnown
  int32_t filePositionKnown;
  WriteBehindState behind;   // a created file's writes (io/write_behind.h)
};

// The handle of a stream: its address shifted right by one.
inline int32_t StreamHandle(IoStream *stream) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(stream) >> 1);
}
// The stream behind a handle.
inline IoStream *StreamOf(int32_t handle) {
  return reinterpret_cast<IoStream *>(static_cast<uintptr_t>(static_cast<uint32_t>(handle)) << 1);
}

// Frees a stream and everything it holds but its local file.
void ReleaseStream(IoStream *stream);
// The thread's last Win32 error as a result code, or fallback when it has none of its own.
int32_t MapSystemError(int32_t fallback);
// Replaces the stream's path with a copy of text (any length): false without memory.
bool SetStreamPath(IoStream *stream, LPCWSTR text);
// Replaces the stream's path with the absolute form of a local path: 0, or
// RC_OPEN_FAILED when it cannot be had (RC_NO_MEMORY without memory).
int32_t SetStreamFullPath(IoStream *stream, LPCWSTR path);

#endif  // ZAN_IO_STREAM_H
