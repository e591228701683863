// stream.h: the record behind every handle of the built-in I/O table.
#ifndef ZAN_IO_STREAM_H
#define ZAN_IO_STREAM_H

#include <cstdint>

#include "platform/file_identity.h"
#include "platform/win32.h"

struct IoModuleEntry;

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
  // A local file open with the rights it asked for (write_cache.h): seeks note the caller's
  // position, small reads come from a block that the writes keep current, and writes may
  // wait in a second block: small ones that follow one another while the driver gathers,
  // and a created file's appends.
  DWORD cachePosition;       // the caller's position, when cachePositionKnown
  int32_t cachePositionKnown;
  int32_t cacheWrites;       // a write of some bytes went through: the handle can write
  int32_t gatherWrites;      // small writes may wait: the driver gathers them (a compaction)
  int32_t created;           // the handle created its file, empty then: its end is known
  DWORD fileEnd;             // a created file's size in the file, bytes waiting not counted
  int32_t cacheFailure;      // a created file's failed write of waiting bytes: its code, or 0
  uint8_t *readBlock;        // bytes of the file as this handle sees them, or null
  DWORD readStart;           // the file offset of readBlock[0]
  DWORD readHeld;            // bytes in the read block
  uint8_t *waiting;          // bytes written and not yet in the file, or null
  DWORD waitingStart;        // the file offset of waiting[0]
  DWORD waitingHeld;         // bytes waiting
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
// The result of a write that failed, its last error set.
int32_t WriteFailure();
// Replaces the stream's path with a copy of text (any length): false without memory.
bool SetStreamPath(IoStream *stream, LPCWSTR text);
// Replaces the stream's path with the absolute form of a local path: 0, or
// RC_OPEN_FAILED when it cannot be had (RC_NO_MEMORY without memory).
int32_t SetStreamFullPath(IoStream *stream, LPCWSTR path);

#endif  // ZAN_IO_STREAM_H
