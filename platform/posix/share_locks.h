// share_locks.h: share modes between processes, emulated with open-file-description locks.
//
// Within the process the file table checks share modes exactly as Windows does. Another process
// is seen only through locks: each handle marks its access and the access it denies with read
// locks on four bytes far beyond any data (offsets from 2^62), and a new handle marks itself and
// then looks for another's marks that it conflicts with. Setting before looking means two opens
// racing can both be refused, never both let through. What is not emulated: handles whose
// descriptor cannot be read (write-only opens: a read lock needs a readable descriptor), files on
// file systems without such locks, FILE_SHARE_DELETE, and programs that are not built on this
// layer; the locks are advisory.
#ifndef ZAN_PLATFORM_POSIX_SHARE_LOCKS_H
#define ZAN_PLATFORM_POSIX_SHARE_LOCKS_H

#include "win32.h"

namespace platform {

// Marks fd (open for reading) with its access and share; false when a handle of another
// process (or another description in this one) is open in a way the two modes forbid. A
// refused descriptor must be closed, which takes its marks away.
bool MarkShareMode(int fd, DWORD access, DWORD share);

}  // namespace platform

#endif  // ZAN_PLATFORM_POSIX_SHARE_LOCKS_H
