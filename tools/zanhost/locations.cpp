// File names: local paths, "mem:" paths served by the memory module, URLs; atomic outputs.
#include "locations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "failure.h"
#include "temp_files.h"
#include "text_names.h"
#include "znramn.h"

namespace zanhost {

namespace {

bool StartsWithNoCase(const std::string &s, const char *prefix) {
  size_t n = strlen(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

// Closes a descriptor when it goes out of scope.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

bool WriteAll(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

bool ReadWholeFile(const std::string &path, std::vector<char> *bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  FdCloser closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (st.st_size > 0x7FFFFFFF) {  // beyond any 32-bit offset, and the memory module's sizes
    errno = EFBIG;
    return false;
  }
  bytes->clear();
  bytes->reserve(size_t(st.st_size));
  char piece[1 << 16];
  for (;;) {
    ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->insert(bytes->end(), piece, piece + n);
  }
}

// Copies the rest of from into to: in the kernel where it can, else in large pieces.
void CopyStream(int from, int to, const std::string &shown) {
  for (;;) {
    ssize_t n = copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
    if (n == 0) return;
    if (n > 0 || errno == EINTR) continue;
    if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM) break;
    FailSystem("cannot copy the file to edit", shown);
  }
  std::vector<char> piece(size_t(1) << 20);
  for (;;) {
    ssize_t n = read(from, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailSystem("cannot read the file to edit", shown);
    if (n == 0) return;
    if (!WriteAll(to, piece.data(), size_t(n))) FailSystem("cannot copy the file to edit", shown);
  }
}

// Gives a file about to take a target's name its final mode: the edited file's mode and owner
// when keep is given (the owner only where the system lets us), else a new file's.
void SetFinalMode(const std::string &path, const struct stat *keep) {
  if (!keep) {
    chmod(path.c_str(), NewFileMode());
    return;
  }
  if (chown(path.c_str(), keep->st_uid, keep->st_gid) != 0 && chown(path.c_str(), uid_t(-1), keep->st_gid) != 0) {
    // Not ours to give away: the file stays the user's.
  }
  chmod(path.c_str(), keep->st_mode & 07777);
}

}  // namespace

Location Classify(const std::string &arg) {
  Location loc;
  loc.shown = arg;
  loc.driver = arg;
  if (arg.compare(0, 4, "mem:") == 0) {  // the driver's own rule: exact, letter case included
    loc.where = Where::Memory;
    loc.disk = arg.substr(4);
    loc.driver = MemoryName(loc.disk);
  } else if (StartsWithNoCase(arg, "http:") || StartsWithNoCase(arg, "https:") || StartsWithNoCase(arg, "ftp:")) {
    loc.where = Where::Url;
  } else {
    loc.disk = arg;
    loc.driver = DriverPathOf(arg);
  }
  return loc;
}

void StageInput(const Location &loc) {
  if (loc.where != Where::Memory) return;
  std::vector<char> bytes;
  if (!ReadWholeFile(loc.disk, &bytes)) FailSystem("cannot open", loc.shown);
  if (bytes.size() > 0x7FFFFFFF) FailPlain("the file is too large for the memory module", loc.shown);
  int32_t rc = ZnramnPutFile(ToUtf16(loc.driver).c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
  if (rc < 0) Fail("cannot hand the file to the memory module", rc, loc.shown);
}

int64_t LocalSize(const Location &loc) {
  struct stat st;
  if (loc.where == Where::Url || stat(loc.disk.c_str(), &st) != 0) return -1;
  return int64_t(st.st_size);
}

void RefuseWritingOverInputs(const std::string &output, const std::vector<std::string> &inputs) {
  const Location out = Classify(output);
  struct stat written;
  if (out.where == Where::Url || stat(out.disk.c_str(), &written) != 0) return;
  for (const std::string &input : inputs) {
    const Location in = Classify(input);
    struct stat read;
    if (in.where != Where::Url && stat(in.disk.c_str(), &read) == 0 && read.st_dev == written.st_dev &&
        read.st_ino == written.st_ino)
      FailPlain("is also an input of this command (" + input + "); it is not written over", output);
  }
}

OutputTarget::OutputTarget(const Location &target, bool copyOriginal) : target_(target), edit_(copyOriginal) {
  switch (target.where) {
    case Where::Url:
      FailPlain("a URL can only be read, not written", target.shown);
    case Where::Memory:
      driverName_ = target.driver;
      if (copyOriginal) {
        if (stat(target.disk.c_str(), &original_) != 0) FailSystem("cannot open the file to edit", target.shown);
        if (access(target.disk.c_str(), W_OK) != 0) FailSystem("cannot edit", target.shown);
        StageInput(target);
      } else {
        ZnramnRemoveFile(ToUtf16(target.driver).c_str());
      }
      break;
    case Where::Local: {
      FdCloser original{-1};
      if (copyOriginal) {
        original.fd = open(target.disk.c_str(), O_RDONLY | O_CLOEXEC);
        if (original.fd < 0 || fstat(original.fd, &original_) != 0)
          FailSystem("cannot open the file to edit", target.shown);
        if (S_ISDIR(original_.st_mode)) {
          errno = EISDIR;
          FailSystem("cannot edit", target.shown);
        }
        // A copy would let the edit through a file the user may not change.
        if (access(target.disk.c_str(), W_OK) != 0) FailSystem("cannot edit", target.shown);
      }
      FdCloser temp{-1};
      tempDisk_ = MakeTempBeside(target.disk, &temp.fd);
      if (copyOriginal) CopyStream(original.fd, temp.fd, target.shown);
      driverName_ = DriverPathOf(tempDisk_);
      break;
    }
  }
}

OutputTarget::~OutputTarget() {
  if (committed_) return;
  if (!tempDisk_.empty()) {
    unlink(tempDisk_.c_str());
    ForgetTempFile(tempDisk_);
  }
  if (target_.where == Where::Memory) ZnramnRemoveFile(ToUtf16(target_.driver).c_str());
}

void OutputTarget::Commit() {
  const struct stat *keep = edit_ ? &original_ : nullptr;
  if (target_.where == Where::Memory) {
    std::u16string name = ToUtf16(target_.driver);
    int32_t size = ZnramnGetFile(name.c_str(), nullptr, 0);
    if (size < 0) Fail("the driver left no file in the memory module", size, target_.shown);
    std::vector<char> bytes(static_cast<size_t>(size));
    ZnramnGetFile(name.c_str(), bytes.data(), size);
    WriteFileAtomically(target_.disk, bytes.data(), bytes.size(), keep);
    ZnramnRemoveFile(name.c_str());
  } else {
    SetFinalMode(tempDisk_, keep);
    if (rename(tempDisk_.c_str(), target_.disk.c_str()) != 0) {
      const int error = errno;
      // The driver deletes a file it created when no page reached it.
      if (error == ENOENT && access(tempDisk_.c_str(), F_OK) != 0) FailPlain("the driver wrote no file", target_.shown);
      errno = error;
      FailSystem("cannot move the written file into place", target_.shown);
    }
    ForgetTempFile(tempDisk_);
  }
  committed_ = true;
}

void WriteFileAtomically(const std::string &path, const void *bytes, size_t size, const struct stat *keep) {
  int fd = -1;
  const std::string temp = MakeTempBeside(path, &fd);
  bool ok = WriteAll(fd, static_cast<const char *>(bytes), size);
  if (close(fd) != 0) ok = false;
  if (ok) SetFinalMode(temp, keep);
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    ForgetTempFile(temp);
    errno = error;
    FailSystem("cannot write the file", path);
  }
  ForgetTempFile(temp);
}

}  // namespace zanhost
