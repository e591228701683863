// Win32 file functions over POSIX file descriptors.
//
// Handles are entries of the process's open-file table (file_table.h), which also
// carries each handle's access and share mode, so that share modes hold between the
// handles of this process as they do on Windows. A call in flight keeps its
// descriptor open even when another thread closes the handle, as a Win32 file object
// outlives its closed handle. No lock is held across a call that can block: a slow
// open (a network file system, a device) stalls no other thread's I/O.
#define _FILE_OFFSET_BITS 64  // files past 2 GiB open and seek on 32-bit builds

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "fault_injection.h"
#include "file_table.h"
#include "share_locks.h"
#include "text_internal.h"
#include "win32.h"

namespace {

constexpr DWORD kErrorCantResolveFilename = 1921;  // too many symbolic links on the way
constexpr DWORD kErrorBusy = 170;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// Where an errno is met; EIO tells a different story in each.
enum class Step { Path, Read, Write, Other };

// errno as the Win32 error the file functions report.
DWORD ErrorOf(int error, Step step) {
  struct Row {
    int error;
    DWORD win32;
  };
  static const Row kRows[] = {
      {EACCES, ERROR_ACCESS_DENIED},       {EPERM, ERROR_ACCESS_DENIED},
      {EROFS, ERROR_ACCESS_DENIED},        {EISDIR, ERROR_ACCESS_DENIED},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},     {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENOSPC, ERROR_DISK_FULL},
      {EFBIG, ERROR_DISK_FULL},            {EDQUOT, ERROR_DISK_FULL},
      {EBADF, ERROR_INVALID_HANDLE},       {EINVAL, ERROR_INVALID_PARAMETER},
      {EEXIST, ERROR_FILE_EXISTS},         {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},   {ELOOP, kErrorCantResolveFilename},
      {ETXTBSY, ERROR_SHARING_VIOLATION},  {EBUSY, kErrorBusy},
      {ESPIPE, ERROR_NOT_SUPPORTED},       {EOVERFLOW, ERROR_INVALID_PARAMETER},
  };
  for (const Row &row : kRows) {
    if (row.error == error) return row.win32;
  }
  if (error == EIO && step == Step::Read) return ERROR_READ_FAULT;
  if (error == EIO && step == Step::Write) return ERROR_WRITE_FAULT;
  return ERROR_GEN_FAILURE;
}

// Sets the last error for errno and answers the failure value of the caller.
template <typename T>
T Fail(int error, Step step, T result) {
  SetLastError(ErrorOf(error, step));
  return result;
}

// ENOENT on a path: Windows tells a missing file from a missing folder on the way.
DWORD MissingError(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Sets the last error for a failed call on a path.
void FailPath(int error, const std::string &path) {
  SetLastError(error == ENOENT ? MissingError(path) : ErrorOf(error, Step::Path));
}

// A UTF-16 path as the file system's UTF-8 text; false (last error set) when it
// is absent, empty or not valid UTF-16.
bool NarrowPath(LPCWSTR path, std::string &out) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!platform::Utf16ToUtf8(path, out)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (out.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

// The entry of a handle; false (ERROR_INVALID_HANDLE) when none.
bool Lookup(HANDLE file, platform::FileEntry &out) { return platform::LookupFile(file, out); }

// True when path still names the file st describes: a delete on another thread may
// have removed (or a create replaced) it between the open and the entering.
bool StillNamed(const std::string &path, const struct stat &st) {
  struct stat now;
  return stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

// Removes the file a failed create made, unless another has taken its name since.
struct UndoCreate {
  const std::string &path;
  const struct stat &made;
  bool armed;
  ~UndoCreate() {
    if (armed && StillNamed(path, made)) unlink(path.c_str());
  }
};

// Opens the descriptor for a disposition: the file is created only where the
// disposition allows it, and created tells whether this call made it.
int OpenForDisposition(const std::string &path, int flags, DWORD disposition, mode_t mode, bool &created) {
  created = false;
  if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) return open(path.c_str(), flags);
  if (disposition == CREATE_NEW) {
    int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    created = fd >= 0;
    return fd;
  }
  // CREATE_ALWAYS, OPEN_ALWAYS: open what is there, else create it. The existing file is tried
  // first: a host that names a file it made beforehand (a temporary name it reserved) pays one
  // open, not a failed create. Another process may remove or add the file between the two
  // tries: try again.
  // The last word is the plain open's, as a name that exists without a file behind it (a
  // dangling link) cannot be created either.
  for (int attempt = 0;; ++attempt) {
    int fd = open(path.c_str(), flags);
    if (fd >= 0 || errno != ENOENT || attempt == 3) return fd;
    fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST) {
      created = fd >= 0;
      return fd;
    }
  }
}

HANDLE CreateFileInner(LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
  std::string narrow;
  if (!NarrowPath(path, narrow)) return INVALID_HANDLE_VALUE;
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  const bool wantsWrite = (access & GENERIC_WRITE) != 0;
  // The descriptor may hold more rights than the handle (truncation needs write);
  // reads and writes are checked against the handle's own access.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // O_NONBLOCK: a FIFO must not hang the open
  // A write-only handle gets a readable descriptor where the file allows it: only a readable
  // one carries the read locks that show its share mode to other processes (share_locks.h).
  const bool writeOnly = wantsWrite && !(access & GENERIC_READ) && !truncates;
  flags |= wantsWrite || truncates ? O_RDWR : O_RDONLY;
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

  bool created = false;
  // Deletes of this process begun and ended before the open: when none is under way and none
  // begins until the handle is entered, no delete can have taken the name in between.
  const uint64_t deletesBegun = platform::DeletesBegun(), deletesEnded = platform::DeletesEnded();
  int fd;
  do {
    fd = OpenForDisposition(narrow, flags, disposition, mode, created);
    if (fd < 0 && errno == EACCES && writeOnly && (flags & O_ACCMODE) == O_RDWR) {
      flags = (flags & ~O_ACCMODE) | O_WRONLY;
      errno = EINTR;  // once more, as asked
    }
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    FailPath(errno, narrow);
    return INVALID_HANDLE_VALUE;
  }
  // A create that fails after making the file takes it away again: Windows leaves no
  // file behind a failed CreateFileW, and a caller would take an empty one for a document.
  struct stat made {};
  UndoCreate undo{narrow, made, created && fstat(fd, &made) == 0};
  std::shared_ptr<platform::Descriptor> file;
  try {
    file = std::make_shared<platform::Descriptor>(fd);
  } catch (const std::bad_alloc &) {
    close(fd);
    throw;
  }
  // From here the descriptor closes itself when a refusal lets it go.
  auto refuse = [](DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return refuse(ErrorOf(errno, Step::Path));
  if (S_ISDIR(st.st_mode)) return refuse(ERROR_ACCESS_DENIED);
  file->positioned = S_ISREG(st.st_mode);
  if (file->positioned && !(access & GENERIC_WRITE) && !truncates) file->sizeAtOpen = st.st_size;
  // The read-only attribute: nobody may write. Windows refuses administrators too,
  // so this holds for root, whom the kernel would let through.
  if (!created && S_ISREG(st.st_mode) && (st.st_mode & kAnyWrite) == 0 && (wantsWrite || truncates)) {
    return refuse(ERROR_ACCESS_DENIED);
  }
  const DWORD checked = access | (truncates && !created ? GENERIC_WRITE : 0);
  HANDLE handle = platform::EnterFile(
      platform::FileEntry{file, access, share, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
      checked);
  if (handle == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  // Handles of other processes are seen through their marks; a write-only descriptor (a file
  // we may write but not read) cannot carry a read lock: such a handle is checked within the
  // process only.
  if ((flags & O_ACCMODE) != O_WRONLY && !platform::MarkShareMode(fd, checked, share)) {
    platform::RemoveFile(handle);
    return refuse(ERROR_SHARING_VIOLATION);
  }
  // Once entered, the handle is seen by every later delete of this process; a delete
  // may have removed the name just before. A handle on a file reported gone must not be had.
  const bool noDeleteMeanwhile = deletesBegun == deletesEnded && platform::DeletesBegun() == deletesBegun;
  if (!noDeleteMeanwhile && !StillNamed(narrow, st)) {
    platform::RemoveFile(handle);
    return refuse(ERROR_FILE_NOT_FOUND);
  }

  bool ok = true;
  int error = 0;
  // An empty file is left as it is: truncating it changes nothing but costs a call (and on ext4
  // a flush of the data at close, its guard for files replaced by truncation).
  if (truncates && !created && st.st_size != 0 && ftruncate(fd, 0) != 0) {
    ok = false;
    error = errno;
  }
  // Overwriting replaces the attributes: an asked read-only attribute sticks to the old file.
  if (ok && !created && disposition == CREATE_ALWAYS && (attributes & FILE_ATTRIBUTE_READONLY) &&
      fchmod(fd, st.st_mode & 07777 & ~kAnyWrite) != 0) {
    ok = false;
    error = errno;
  }
  // O_NONBLOCK only kept a FIFO or a device from hanging the open; reads and writes block as on
  // Windows. A regular file ignores the flag, so it keeps it.
  if (ok && !S_ISREG(st.st_mode)) {
    int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
      ok = false;
      error = errno;
    }
  }
  if (!ok) {
    platform::RemoveFile(handle);
    return refuse(ErrorOf(error, Step::Write));
  }
  // Windows reports an overwritten or reopened file through the last error of a success.
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  }
  undo.armed = false;
  return handle;
}

// Moves count bytes by call(offset in the buffer, piece, file position or null) until done, the
// end of a read, or an error (its errno; 0 for success). A regular file moves at the handle's
// noted position, which advances by what was moved; another file at the descriptor's own.
// endKnown: a short move that ends at the size the open found is the end (a read of a file
// whose size has not changed since); any other short move is tried again, since some file
// systems move less than asked before the end.
template <typename Call>
int Transfer(platform::Descriptor &file, DWORD count, DWORD &done, Call call, bool endKnown = false) {
  std::unique_lock<std::mutex> hold(file.io, std::defer_lock);
  if (file.positioned) hold.lock();
  int error = 0;
  while (done < count) {
    size_t piece = count - done < (1u << 30) ? count - done : (1u << 30);
    const int64_t at = file.position + done;
    ssize_t n = call(done, piece, file.positioned ? &at : nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
    if (endKnown && size_t(n) < piece && at + n == file.sizeAtOpen) break;
  }
  if (file.positioned) file.position += done;
  return error;
}

}  // namespace

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                                     DWORD disposition, DWORD attributes, HANDLE) {
  if (PlatformFaultHit(PlatformCall::Open)) return INVALID_HANDLE_VALUE;
  try {
    return CreateFileInner(path, access, share, disposition, attributes);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
}

extern "C" BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  if (PlatformFaultHit(PlatformCall::Read)) return FALSE;
  platform::FileEntry entry;
  if (!Lookup(file, entry)) return FALSE;
  if (overlapped || (count > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(entry.access & GENERIC_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A file delivers the whole count unless its end comes first.
  auto *bytes = static_cast<char *>(buffer);
  DWORD done = 0;
  const int error = Transfer(*entry.file, count, done, [&](DWORD at, size_t piece, const int64_t *position) {
    return position ? ::pread(entry.file->fd, bytes + at, piece, static_cast<off_t>(*position))
                    : ::read(entry.file->fd, bytes + at, piece);
  }, entry.file->positioned && entry.file->sizeAtOpen >= 0);
  if (read) *read = done;
  if (error != 0) return Fail(error, Step::Read, FALSE);
  return TRUE;
}

extern "C" BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                                 LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  if (PlatformFaultHit(PlatformCall::Write)) return FALSE;
  platform::FileEntry entry;
  if (!Lookup(file, entry)) return FALSE;
  if (overlapped || (count > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(entry.access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto *bytes = static_cast<const char *>(buffer);
  DWORD done = 0;
  const int error = Transfer(*entry.file, count, done, [&](DWORD at, size_t piece, const int64_t *position) {
    return position ? ::pwrite(entry.file->fd, bytes + at, piece, static_cast<off_t>(*position))
                    : ::write(entry.file->fd, bytes + at, piece);
  });
  if (written) *written = done;
  // A short write followed by nothing more is a full disk.
  if (error != 0 || done < count) return Fail(error != 0 ? error : ENOSPC, Step::Write, FALSE);
  return TRUE;
}

extern "C" DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  if (PlatformFaultHit(PlatformCall::Seek)) return INVALID_SET_FILE_POINTER;
  platform::FileEntry entry;
  if (!Lookup(file, entry)) return INVALID_SET_FILE_POINTER;
  int64_t move = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                     static_cast<uint32_t>(distance))
                              : distance;
  platform::Descriptor &open = *entry.file;
  std::unique_lock<std::mutex> hold(open.io, std::defer_lock);
  if (open.positioned) hold.lock();
  int64_t base;
  switch (method) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = open.positioned ? open.position : lseek(open.fd, 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat st;
      base = fstat(open.fd, &st) == 0 ? st.st_size : -1;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) return Fail(errno, Step::Other, INVALID_SET_FILE_POINTER);
  if ((move > 0 && base > INT64_MAX - move)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base + move;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the position must fit the 32-bit result, and must not
  // look like the failure value.
  if (!distanceHigh && target >= static_cast<int64_t>(INVALID_SET_FILE_POINTER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // A query of the current position (a move of 0 from it) leaves the file where it stands.
  // A regular file's position is only noted: the next read or write goes there.
  const bool query = method == FILE_CURRENT && move == 0;
  if (open.positioned) {
    open.position = target;
  } else if (!query && lseek(open.fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    return Fail(errno, Step::Other, INVALID_SET_FILE_POINTER);
  }
  if (distanceHigh) {
    *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    // The failure value is also a valid low half: a cleared last error tells them apart.
    if (static_cast<DWORD>(target) == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  }
  return static_cast<DWORD>(target);
}

extern "C" BOOL WINAPI SetEndOfFile(HANDLE file) {
  if (PlatformFaultHit(PlatformCall::Write)) return FALSE;
  platform::FileEntry entry;
  if (!Lookup(file, entry)) return FALSE;
  if (!(entry.access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  platform::Descriptor &open = *entry.file;
  std::unique_lock<std::mutex> hold(open.io, std::defer_lock);
  if (open.positioned) hold.lock();
  off_t here = open.positioned ? static_cast<off_t>(open.position) : lseek(open.fd, 0, SEEK_CUR);
  if (here < 0) return Fail(errno, Step::Other, FALSE);
  while (ftruncate(open.fd, here) != 0) {
    if (errno != EINTR) return Fail(errno, Step::Write, FALSE);
  }
  return TRUE;
}

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  if (PlatformFaultHit(PlatformCall::Close)) return FALSE;
  std::shared_ptr<platform::Descriptor> file = platform::RemoveFile(object);
  if (!file) return FALSE;
  // Calls still in flight on the handle hold the descriptor; the last of them
  // closes it. No new holder can appear: the handle has left the table.
  if (file.use_count() != 1) return TRUE;
  const int fd = file->fd;
  file->fd = -1;
  // Don't retry close on EINTR: the descriptor is gone whatever close reports.
  if (close(fd) != 0 && errno != EINTR) return Fail(errno, Step::Write, FALSE);
  return TRUE;
}

extern "C" BOOL WINAPI DeleteFileW(LPCWSTR path) {
  if (PlatformFaultHit(PlatformCall::Delete)) return FALSE;
  try {
    std::string narrow;
    if (!NarrowPath(path, narrow)) return FALSE;
    // One delete at a time, the file marked while its name goes: an open on another
    // thread either enters its handle first (and the delete is refused) or fails.
    platform::DeleteTurn turn;
    struct stat st;
    if (lstat(narrow.c_str(), &st) != 0) {
      FailPath(errno, narrow);
      return FALSE;
    }
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & kAnyWrite) == 0)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A file open without FILE_SHARE_DELETE cannot go; a link is not the file it names.
    const bool link = S_ISLNK(st.st_mode);
    const uint64_t device = static_cast<uint64_t>(st.st_dev), inode = static_cast<uint64_t>(st.st_ino);
    if (!link && !platform::BeginDelete(device, inode)) return FALSE;
    const int removed = unlink(narrow.c_str());
    const int error = errno;
    if (!link) platform::EndDelete(device, inode);
    if (removed != 0) {
      FailPath(error, narrow);
      return FALSE;
    }
    return TRUE;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
