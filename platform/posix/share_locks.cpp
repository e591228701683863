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

bool Lock(int fd, short type, Mark mark, int command) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarks + mark;
  lock.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, command, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 && (command != F_OFD_GETLK || lock.l_type == F_UNLCK);
}

// Whether another description holds the mark: a write lock there would be refused.
bool HeldElsewhere(int fd, Mark mark) { return !Lock(fd, F_WRLCK, mark, F_OFD_GETLK); }

}  // namespace

bool MarkShareMode(int fd, DWORD access, DWORD share) {
  const bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
  const bool deniesRead = !(share & FILE_SHARE_READ), deniesWrite = !(share & FILE_SHARE_WRITE);
  // A file system without these locks shares as it can: within the process only.
  if ((reads && !Lock(fd, F_RDLCK, kReads, F_OFD_SETLK)) || (writes && !Lock(fd, F_RDLCK, kWrites, F_OFD_SETLK)) ||
      (deniesRead && !Lock(fd, F_RDLCK, kDeniesRead, F_OFD_SETLK)) ||
      (deniesWrite && !Lock(fd, F_RDLCK, kDeniesWrite, F_OFD_SETLK)))
    return true;
  return !((reads && HeldElsewhere(fd, kDeniesRead)) || (writes && HeldElsewhere(fd, kDeniesWrite)) ||
           (deniesRead && HeldElsewhere(fd, kReads)) || (deniesWrite && HeldElsewhere(fd, kWrites)));
}

}  // namespace platform
