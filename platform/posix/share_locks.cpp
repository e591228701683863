// Share modes between processes: read locks marking each handle's access and denials.
#define _FILE_OFFSET_BITS 64  // the marks lie beyond 2^62, past any 32-bit offset

#include "share_locks.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

// The four marks, one byte each, far beyond the data a PCX or DCX file can hold.
constexpr off_t kMarks = off_t(1) << 62;
enum Mark { kReads = 0, kWrites = 1, kDeniesRead = 2, kDeniesWrite = 3 };

// A lock of the given type over the marks first to first + count - 1 (one call for a run of
// them): false when the call failed or, asked with F_OFD_GETLK, another description holds one.
bool Lock(int fd, short type, int first, int count, int command) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarks + first;
  lock.l_len = count;
  int rc;
  do {
    rc = fcntl(fd, command, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 && (command != F_OFD_GETLK || lock.l_type == F_UNLCK);
}

// The command over every mark in the set (bit n: mark n), one call for each run of adjacent
// marks: a handle that reads and writes sets its two marks in one lock and looks for both
// denials in one more. False as soon as one call answers false.
bool EachRun(int fd, short type, unsigned marks, int command) {
  for (int first = 0; first < 4;) {
    if (!(marks & (1u << first))) {
      ++first;
      continue;
    }
    int count = 1;
    while (first + count < 4 && (marks & (1u << (first + count)))) ++count;
    if (!Lock(fd, type, first, count, command)) return false;
    first += count;
  }
  return true;
}

unsigned Bit(bool set, Mark mark) { return set ? 1u << mark : 0u; }

}  // namespace

bool MarkShareMode(int fd, DWORD access, DWORD share) {
  const bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
  const bool deniesRead = !(share & FILE_SHARE_READ), deniesWrite = !(share & FILE_SHARE_WRITE);
  const unsigned own = Bit(reads, kReads) | Bit(writes, kWrites) | Bit(deniesRead, kDeniesRead) |
                       Bit(deniesWrite, kDeniesWrite);
  // A file system without these locks shares as it can: within the process only.
  if (!EachRun(fd, F_RDLCK, own, F_OFD_SETLK)) return true;
  // Another description's mark is held where a write lock would be refused.
  const unsigned conflicting = Bit(reads, kDeniesRead) | Bit(writes, kDeniesWrite) | Bit(deniesRead, kReads) |
                               Bit(deniesWrite, kWrites);
  return EachRun(fd, F_WRLCK, conflicting, F_OFD_GETLK);
}

}  // namespace platform
