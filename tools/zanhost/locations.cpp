// File names: local paths, "mem:" paths served by the memory module, URLs; atomic outputs.
#include "locations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "failure.h"
#include "io/io_prefixes.h"
#include "temp_files.h"
#include "text_names.h"
#include "znramn.h"

namespace zanhost {

namespace {

// Sorts file names by how the driver can reach them, and lets a written file take its final name
// only once it is complete. Classify picks the route, and StageInput, LocalSize and OutputTarget
// branch on the kind it stored. For an output, the OutputTarget constructor prepares a name, the
// driver writes to DriverName(), and Commit moves the result into place; the destructor cleans up
// whenever Commit did not finish. Failed system calls leave their reason in errno, which has to
// survive until FailSystem is called.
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

// write may accept fewer bytes than asked, so the loop moves on by what was taken. A return of 0
// counts as failure, since retrying it could loop forever.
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

// A file read straight into a memory file's bytes (ZnramnSource), from the descriptor's
// position to its end: a pipe too; a failed read keeps its errno here.
struct FileSource {
  int fd;
  int error = 0;
};

int32_t ZAN_CALL ReadFromFile(void *context, void *bytes, int32_t room) {
  FileSource *source = static_cast<FileSource *>(context);
  for (;;) {
    ssize_t n = read(source->fd, bytes, size_t(room));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      source->error = errno;
      return RC_READ_FAILED;
    }
    return int32_t(n);
  }
}

// A memory file's bytes written to a descriptor (ZnramnSink); a failed write keeps its errno here.
struct FileSink {
  int fd;
  int error = 0;
};

int32_t ZAN_CALL WriteToFile(void *context, const void *bytes, int32_t size) {
  FileSink *sink = static_cast<FileSink *>(context);
  if (WriteAll(sink->fd, static_cast<const char *>(bytes), size_t(size))) return RC_OK;
  sink->error = errno;
  return RC_WRITE_FAILED;
}

// Hands the file open at fd to the memory module as loc's file: read once into the module's
// own bytes, with room for one byte more so that the read that meets the end needs no growth.
// Throws a Failure.
void PutFileInMemory(int fd, const Location &loc) {
  struct stat st;
  if (fstat(fd, &st) != 0) FailSystem("cannot open", loc.shown);
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    FailSystem("cannot open", loc.shown);
  }
  if (st.st_size > 0x7FFFFFFF) {  // beyond any 32-bit offset, and the memory module's sizes
    errno = EFBIG;
    FailSystem("cannot open", loc.shown);
  }
  FileSource source{fd};
  const int32_t hint = st.st_size < 0x7FFFFFFF ? int32_t(st.st_size + 1) : 0x7FFFFFFF;
  const int32_t rc = ZnramnPutFileFrom(ToUtf16(loc.driver).c_str(), hint, ReadFromFile, &source);
  if (rc >= 0) return;
  if (source.error != 0) {
    errno = source.error;
    FailSystem("cannot open", loc.shown);
  }
  if (rc == RC_DISK_FULL) FailPlain("the file is too large for the memory module", loc.shown);
  Fail("cannot hand the file to the memory module", rc, loc.shown);
}

// Copies the rest of from into to: in the kernel where it can, else in large pieces.
void CopyStream(int from, int to, const std::string &shown) {
  for (;;) {
    // With null offsets the call advances both descriptors' own positions. If it stops working
    // part way, the loop below therefore carries on at the next uncopied byte.
    ssize_t n = copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
    if (n == 0) return;
    if (n > 0 || errno == EINTR) continue;
    // These errors mean that this pair of files cannot be copied in the kernel, so ordinary reads
    // and writes are tried; other errors are final.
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
void SetFinalMode(int fd, const struct stat *keep) {
  if (!keep) {
    fchmod(fd, NewFileMode());
    return;
  }
  if (fchown(fd, keep->st_uid, keep->st_gid) != 0 && fchown(fd, uid_t(-1), keep->st_gid) != 0) {
    // Not ours to give away: the file stays the user's.
  }
  fchmod(fd, keep->st_mode & 07777);
}

struct PrefixRow {
  const char *prefix;
  const char *library;
};

// The driver's module rows and URL schemes (io/io_prefixes.h), in the driver's order.
#define ZANHOST_MODULE_ROW(prefix, library) {prefix, library},
const PrefixRow kModuleRows[] = {ZAN_IO_MODULES(ZANHOST_MODULE_ROW)};
#undef ZANHOST_MODULE_ROW
#define ZANHOST_URL_SCHEME(scheme) scheme,
const char *const kUrlSchemes[] = {ZAN_IO_URL_SCHEMES(ZANHOST_URL_SCHEME)};
#undef ZANHOST_URL_SCHEME

// The module the tool links and serves local files through: its rows are Memory locations.
constexpr char kMemoryModule[] = "znramn";

}  // namespace

namespace {

// What kind of name arg is, and the module row its prefix matched (null for none).
struct NameKind {
  Where where;
  const PrefixRow *row;
};

NameKind KindOf(const std::string &arg) {
  for (const PrefixRow &row : kModuleRows) {
    // The driver's own rule: exact, letter case included.
    if (arg.compare(0, strlen(row.prefix), row.prefix) != 0) continue;
    return {strcmp(row.library, kMemoryModule) == 0 ? Where::Memory : Where::Module, &row};
  }
  for (const char *scheme : kUrlSchemes) {
    if (StartsWithNoCase(arg, scheme)) return {Where::Url, nullptr};
  }
  return {Where::Local, nullptr};
}

// The local file behind arg, as Classify's disk gives it, in arg's own text; null for none.
const char *DiskPathIn(const std::string &arg) {
  const NameKind kind = KindOf(arg);
  if (kind.where == Where::Local) return arg.c_str();
  return kind.where == Where::Memory ? arg.c_str() + strlen(kind.row->prefix) : nullptr;
}

// Every field but shown, which the two callers below fill by copy or by move.
void ClassifyInto(const std::string &arg, bool withDriverName, Location &loc) {
  const NameKind kind = KindOf(arg);
  loc.where = kind.where;
  loc.driver = arg;
  switch (kind.where) {
    case Where::Memory:
      loc.disk = arg.substr(strlen(kind.row->prefix));
      loc.driver = MemoryName(loc.disk);
      break;
    case Where::Module:
      loc.module = kind.row->library;
      break;
    case Where::Url:
      break;
    case Where::Local:
      loc.disk = arg;
      if (withDriverName) loc.driver = DriverPathOf(arg);
      break;
  }
}

}  // namespace

Location Classify(const std::string &arg, bool withDriverName) {
  Location loc;
  ClassifyInto(arg, withDriverName, loc);
  loc.shown = arg;
  return loc;
}

Location Classify(std::string &&arg, bool withDriverName) {
  Location loc;
  ClassifyInto(arg, withDriverName, loc);
  loc.shown = std::move(arg);  // a name made for the call (an output of many) is not copied a third time
  return loc;
}

void StageInput(const Location &loc) {
  if (loc.where != Where::Memory) return;
  int fd = open(loc.disk.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailSystem("cannot open", loc.shown);
  FdCloser closer{fd};
  PutFileInMemory(fd, loc);
}

int64_t LocalSize(const Location &loc) {
  struct stat st;
  if (loc.disk.empty() || stat(loc.disk.c_str(), &st) != 0) return -1;
  return int64_t(st.st_size);
}

void RefuseWritingOverInputs(const std::string &output, const std::vector<std::string> &inputs,
                             FolderEntries *listed) {
  // The files behind the names, in the names' own text: an extract asks this of every output.
  const char *out = DiskPathIn(output);
  struct stat written;
  if (!out || !*out || (listed && !listed->MayExist(out)) || stat(out, &written) != 0) return;
  for (const std::string &input : inputs) {
    const char *in = DiskPathIn(input);
    struct stat read;
    if (in && *in && stat(in, &read) == 0 && read.st_dev == written.st_dev && read.st_ino == written.st_ino)
      FailPlain("is also an input of this command (" + input + "); it is not written over", output);
  }
}

void OutputTarget::HoldEditedFile(const EditRules &rules) {
  realDisk_ = ResolveLinks(target_.disk, target_.shown);
  lock_ = std::make_unique<EditLock>(realDisk_, target_.shown, rules.waitSeconds);
  original_ = lock_->Original();
  if (S_ISDIR(original_.st_mode)) {
    errno = EISDIR;
    FailSystem("cannot edit", target_.shown);
  }
  // A copy would let the edit through a file the user may not change.
  if (access(realDisk_.c_str(), W_OK) != 0) FailSystem("cannot edit", target_.shown);
  // The edit gives this name a new file: the file's other names would keep the old pages.
  if (original_.st_nlink > 1 && !rules.breakLinks)
    FailPlain("has " + std::to_string(original_.st_nlink) +
                  " hard links; the edited file would take this name only, and the other names would keep "
                  "the old pages (--break-links allows that)",
              target_.shown);
  RemoveAbandonedTemps(FolderOf(realDisk_));
}

OutputTarget::OutputTarget(const Location &target, bool copyOriginal, const EditRules &rules)
    : target_(target), realDisk_(target.disk), edit_(copyOriginal) {
  switch (target.where) {
    case Where::Url:
      FailPlain("a URL can only be read, not written", target.shown);
    case Where::Module:
      // The module's file is reached only through the driver: it writes (or edits) it in place.
      driverName_ = target.driver;
      break;
    case Where::Memory:
      driverName_ = target.driver;
      if (copyOriginal) {
        HoldEditedFile(rules);
        // The locked file itself, not whatever the name gives by now.
        PutFileInMemory(lock_->fd(), target);
      } else {
        ZnramnRemoveFile(ToUtf16(target.driver).c_str());
      }
      break;
    case Where::Local:
      if (copyOriginal) HoldEditedFile(rules);
      // An edit's copy is anonymous where it can be: a killed run then leaves nothing. A new
      // file is named, since the driver removes a file it wrote no page to.
      temp_ = std::make_unique<TempFile>(realDisk_, copyOriginal, copyOriginal);
      if (copyOriginal) CopyStream(lock_->fd(), temp_->fd(), target.shown);
      driverName_ = DriverPathOf(temp_->Path());
      break;
  }
}

OutputTarget::~OutputTarget() {
  if (!committed_ && target_.where == Where::Memory) ZnramnRemoveFile(ToUtf16(target_.driver).c_str());
}

void OutputTarget::Commit() {
  const struct stat *keep = edit_ ? &original_ : nullptr;
  if (target_.where == Where::Memory) {
    std::u16string name = ToUtf16(target_.driver);
    int32_t size = ZnramnGetFile(name.c_str(), nullptr, 0);
    if (size < 0) Fail("the driver left no file in the memory module", size, target_.shown);
    if (lock_) lock_->CheckUnchanged(realDisk_, target_.shown);
    WriteFileAtomically(realDisk_, keep, [&](int fd) {
      FileSink sink{fd};
      const int32_t rc = ZnramnGetFileTo(name.c_str(), WriteToFile, &sink);
      if (rc < 0 && sink.error == 0) Fail("the driver left no file in the memory module", rc, target_.shown);
      errno = sink.error;
      return rc >= 0;
    });
    ZnramnRemoveFile(name.c_str());
  } else if (temp_) {
    // The driver deletes a file it created when no page reached it.
    if (!temp_->StillThere()) FailPlain("the driver wrote no file", target_.shown);
    if (lock_) lock_->CheckUnchanged(realDisk_, target_.shown);
    SetFinalMode(temp_->fd(), keep);
    temp_->PutInPlace(realDisk_, target_.shown);
  }
  committed_ = true;
}

void WriteFileAtomically(const std::string &path, const struct stat *keep, const std::function<bool(int fd)> &write) {
  TempFile temp(path, true);
  if (!write(temp.fd())) FailSystem("cannot write the file", path);
  SetFinalMode(temp.fd(), keep);
  temp.PutInPlace(path, path);
}

void WriteFileAtomically(const std::string &path, const void *bytes, size_t size, const struct stat *keep) {
  WriteFileAtomically(path, keep, [&](int fd) { return WriteAll(fd, static_cast<const char *>(bytes), size); });
}

}  // namespace zanhost
