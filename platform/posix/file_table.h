// file_table.h: the process's open files behind the Win32 file handles.
//
// A file HANDLE is a number naming an entry of this table, never a descriptor or an
// address: a stale or made-up handle is refused with ERROR_INVALID_HANDLE instead of
// reaching another file. The table's lock is held only to look at or change the
// table, never across a system call that can block (open, stat, unlink, read).
#ifndef ZAN_PLATFORM_POSIX_FILE_TABLE_H
#define ZAN_PLATFORM_POSIX_FILE_TABLE_H

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "win32.h"

namespace platform {

// An open descriptor, closed when its last user lets it go: a call in flight on a
// handle that another thread closes still reaches its own file, never a file that
// was opened meanwhile under the same descriptor number.
// A regular file keeps the handle's position here, not in the descriptor: a seek is only noted,
// and reads and writes go to the noted position (pread, pwrite) in one system call.
struct Descriptor {
  int fd;
  bool positioned = false;  // a regular file: position below is the handle's
  int64_t position = 0;
  // A read-only handle's file size as its open found it, or -1: a read that stops short just
  // there has met the end, and needs no further read to find it.
  int64_t sizeAtOpen = -1;
  std::mutex io;            // one call at a time moves the position, as on a Win32 file object
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
};

// One open file of the process.
struct FileEntry {
  std::shared_ptr<Descriptor> file;  // the descriptor, shared with calls in flight
  DWORD access;     // GENERIC_READ and/or GENERIC_WRITE as asked
  DWORD share;      // FILE_SHARE_* bits the handle allows others
  uint64_t device;  // identity of the file, for share checks
  uint64_t inode;
};

// Enters an open file as a new handle, checking access (the rights the open uses,
// which may exceed the handle's) against the other handles of the same file.
// INVALID_HANDLE_VALUE with the last error set when refused: ERROR_SHARING_VIOLATION
// for a share conflict, ERROR_ACCESS_DENIED while a delete of the file is under way.
HANDLE EnterFile(const FileEntry &entry, DWORD access);
// Copies the entry of a handle (its descriptor stays open while the copy lives);
// false (ERROR_INVALID_HANDLE) when there is none.
bool LookupFile(HANDLE file, FileEntry &out);
// Takes a handle out of the table and gives its descriptor; null (ERROR_INVALID_HANDLE)
// when there is no such handle.
std::shared_ptr<Descriptor> RemoveFile(HANDLE file);

// Deletes of the process run one at a time under this holder, so that no delete
// removes a file that another delete's checks did not see.
struct DeleteTurn {
  DeleteTurn();
  ~DeleteTurn();
  DeleteTurn(const DeleteTurn &) = delete;
  DeleteTurn &operator=(const DeleteTurn &) = delete;
};
// Marks a file as being deleted, unless a handle open on it lacks FILE_SHARE_DELETE
// (false, ERROR_SHARING_VIOLATION). No handle is entered for a marked file.
bool BeginDelete(uint64_t device, uint64_t inode);
// Takes back one mark of BeginDelete.
void EndDelete(uint64_t device, uint64_t inode);
// How many delete turns have begun and ended so far in the process. An open that sees both equal
// before it opens, and no new turn begun once its handle is entered, knows that no delete of the
// process took the name in between.
uint64_t DeletesBegun();
uint64_t DeletesEnded();

}  // namespace platform

#endif  // ZAN_PLATFORM_POSIX_FILE_TABLE_H
