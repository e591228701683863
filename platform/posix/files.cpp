// Win32 file functions over POSIX file descriptors.
//
// A file HANDLE is a number naming an entry of the process's open-file table, never
// a descriptor or an address: a stale or made-up handle is refused with
// ERROR_INVALID_HANDLE instead of reaching another file. The table also carries each
// handle's access and share mode, so that share modes hold between the handles of
// this process as they do on Windows. Opening and deleting are serialised by the
// table's lock, and a call in flight keeps its descriptor open even when another
// thread closes the handle, as a Win32 file object outlives its closed handle.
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
#include <unordered_map>

#include "fault_injection.h"
#include "text_internal.h"
#include "win32.h"

namespace {

constexpr DWORD kErrorCantResolveFilename = 1921;  // too many symbolic links on the way
constexpr DWORD kErrorBusy = 170;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// An open descriptor, closed when its last user lets it go: a call in flight on a
// handle that another thread closes still reaches its own file, never a file that
// was opened meanwhile under the same descriptor number.
struct Descriptor {
  int fd;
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
  DWORD access;   // GENERIC_READ and/or GENERIC_WRITE as asked
  DWORD share;    // FILE_SHARE_* bits the handle allows others
  dev_t device;   // identity of the file, for share checks
  ino_t inode;
};

// The process's open files by handle number.
struct FileTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, FileEntry> entries;
  uintptr_t lastNumber = 0;
};

FileTable &Files() {
  static FileTable table;
  return table;
}

// A fresh handle number: a multiple of 4 from 0x1000, so never null nor
// INVALID_HANDLE_VALUE, and not in use (the lock is held).
uintptr_t NextNumber(FileTable &table) {
  do {
    table.lastNumber += 4;
    if (table.lastNumber < 0x1000) table.lastNumber = 0x1000;
  } while (table.entries.count(table.lastNumber) != 0);
  return table.lastNumber;
}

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

// A share conflict between an open handle and a new one, checked both ways.
bool Conflicts(const FileEntry &open, DWORD access, DWORD share) {
  if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ)) return true;
  if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) return true;
  if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
  if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  return false;
}

// The entry of a handle, copied under the lock (its descriptor stays open while the
// copy lives); false (ERROR_INVALID_HANDLE) when none.
bool Lookup(HANDLE file, FileEntry &out) {
  FileTable &table = Files();
  std::lock_guard<std::mutex> hold(table.lock);
  auto it = table.entries.find(reinterpret_cast<uintptr_t>(file));
  if (it == table.entries.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  out = it->second;
  return true;
}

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
  // CREATE_ALWAYS, OPEN_ALWAYS: create it if missing, else open what is there.
  // Another process may remove or add the file between the two tries: try again.
  for (int attempt = 0;; ++attempt) {
    int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST) {
      created = fd >= 0;
      return fd;
    }
    fd = open(path.c_str(), flags);
    if (fd >= 0 || errno != ENOENT || attempt == 2) return fd;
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
  if (wantsWrite || truncates) {
    flags |= (access & GENERIC_READ) || truncates ? O_RDWR : O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

  FileTable &table = Files();
  bool created = false;
  struct stat st;
  std::shared_ptr<Descriptor> file;
  uintptr_t number;
  {
    // Opening, the checks and entering the handle are one step under the lock: a
    // DeleteFileW on another thread either removes the file first or finds it open.
    std::lock_guard<std::mutex> hold(table.lock);
    int fd;
    do {
      fd = OpenForDisposition(narrow, flags, disposition, mode, created);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      FailPath(errno, narrow);
      return INVALID_HANDLE_VALUE;
    }
    try {
      file = std::make_shared<Descriptor>(fd);
    } catch (const std::bad_alloc &) {
      close(fd);
      throw;
    }
    // From here the descriptor closes itself when a refusal lets it go.
    auto refuse = [](DWORD error) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    };
    if (fstat(fd, &st) != 0) return refuse(ErrorOf(errno, Step::Path));
    if (S_ISDIR(st.st_mode)) return refuse(ERROR_ACCESS_DENIED);
    // The read-only attribute: nobody may write. Windows refuses administrators too,
    // so this holds for root, whom the kernel would let through.
    if (!created && S_ISREG(st.st_mode) && (st.st_mode & kAnyWrite) == 0 && (wantsWrite || truncates)) {
      return refuse(ERROR_ACCESS_DENIED);
    }
    const DWORD checked = access | (truncates && !created ? GENERIC_WRITE : 0);
    for (const auto &open : table.entries) {
      const FileEntry &e = open.second;
      if (e.device == st.st_dev && e.inode == st.st_ino && Conflicts(e, checked, share)) {
        return refuse(ERROR_SHARING_VIOLATION);
      }
    }
    number = NextNumber(table);
    table.entries.emplace(number, FileEntry{file, access, share, st.st_dev, st.st_ino});
  }

  const int fd = file->fd;
  bool ok = true;
  int error = 0;
  if (truncates && !created && ftruncate(fd, 0) != 0) {
    ok = false;
    error = errno;
  }
  // Overwriting replaces the attributes: an asked read-only attribute sticks to the old file.
  if (ok && !created && disposition == CREATE_ALWAYS && (attributes & FILE_ATTRIBUTE_READONLY) &&
      fchmod(fd, st.st_mode & 07777 & ~kAnyWrite) != 0) {
    ok = false;
    error = errno;
  }
  int status = fcntl(fd, F_GETFL);
  if (ok && (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    {
      std::lock_guard<std::mutex> hold(table.lock);
      table.entries.erase(number);
    }
    SetLastError(ErrorOf(error, Step::Write));
    return INVALID_HANDLE_VALUE;
  }
  // Windows reports an overwritten or reopened file through the last error of a success.
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  }
  return reinterpret_cast<HANDLE>(number);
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
  FileEntry entry;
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
  DWORD done = 0;
  while (done < count) {
    size_t piece = count - done < (1u << 30) ? count - done : (1u << 30);
    ssize_t n = ::read(entry.file->fd, static_cast<char *>(buffer) + done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (read) *read = done;
      return Fail(errno, Step::Read, FALSE);
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

extern "C" BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                                 LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  if (PlatformFaultHit(PlatformCall::Write)) return FALSE;
  FileEntry entry;
  if (!Lookup(file, entry)) return FALSE;
  if (overlapped || (count > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(entry.access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD done = 0;
  while (done < count) {
    size_t piece = count - done < (1u << 30) ? count - done : (1u << 30);
    ssize_t n = ::write(entry.file->fd, static_cast<const char *>(buffer) + done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A short write followed by nothing more is a full disk.
      if (written) *written = done;
      return Fail(n == 0 ? ENOSPC : errno, Step::Write, FALSE);
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

extern "C" DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  if (PlatformFaultHit(PlatformCall::Seek)) return INVALID_SET_FILE_POINTER;
  FileEntry entry;
  if (!Lookup(file, entry)) return INVALID_SET_FILE_POINTER;
  int64_t move = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                     static_cast<uint32_t>(distance))
                              : distance;
  int64_t base;
  switch (method) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = lseek(entry.file->fd, 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat st;
      base = fstat(entry.file->fd, &st) == 0 ? st.st_size : -1;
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
  if (lseek(entry.file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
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
  FileEntry entry;
  if (!Lookup(file, entry)) return FALSE;
  if (!(entry.access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  off_t here = lseek(entry.file->fd, 0, SEEK_CUR);
  if (here < 0) return Fail(errno, Step::Other, FALSE);
  while (ftruncate(entry.file->fd, here) != 0) {
    if (errno != EINTR) return Fail(errno, Step::Write, FALSE);
  }
  return TRUE;
}

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  if (PlatformFaultHit(PlatformCall::Close)) return FALSE;
  std::shared_ptr<Descriptor> file;
  {
    FileTable &table = Files();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.entries.find(reinterpret_cast<uintptr_t>(object));
    if (it == table.entries.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    file = std::move(it->second.file);
    table.entries.erase(it);
  }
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
    // The checks and the removal are one step under the table's lock, so that no
    // handle opened meanwhile on another thread is left naming a removed file.
    FileTable &table = Files();
    std::lock_guard<std::mutex> hold(table.lock);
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
    if (!S_ISLNK(st.st_mode)) {
      for (const auto &open : table.entries) {
        const FileEntry &e = open.second;
        if (e.device == st.st_dev && e.inode == st.st_ino && !(e.share & FILE_SHARE_DELETE)) {
          SetLastError(ERROR_SHARING_VIOLATION);
          return FALSE;
        }
      }
    }
    if (unlink(narrow.c_str()) != 0) {
      FailPath(errno, narrow);
      return FALSE;
    }
    return TRUE;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
