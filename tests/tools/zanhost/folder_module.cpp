// The test build's I/O module for "zantest:" names (a row the build adds): "zantest:PATH" is the
// local file PATH, reached through plain system calls. The tool knows nothing of it, as of any
// module but the memory module, so its names show how the tool treats a module's files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "znpcx.h"

namespace {

constexpr size_t kPrefix = 8;  // "zantest:"

// The local path of a version-4 (UTF-16) name; the tests name ASCII paths only.
std::string LocalPath(const void *path) {
  std::string out;
  for (const char16_t *p = static_cast<const char16_t *>(path); *p; ++p) out += char(*p);
  return out.size() >= kPrefix ? out.substr(kPrefix) : std::string();
}

// Handles are descriptors plus one: always positive.
int32_t HandleOf(int fd) { return fd < 0 ? RC_OPEN_FAILED : fd + 1; }
int Fd(int32_t handle) { return handle - 1; }

int32_t ZAN_CALL Create(const void *path, int32_t, int32_t, const void *, int32_t flags) {
  const int excl = (flags & 0x8000) ? O_EXCL : 0;
  return HandleOf(open(LocalPath(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | excl, 0644));
}

int32_t ZAN_CALL Remove(const void *path, int32_t) {
  return unlink(LocalPath(path).c_str()) == 0 ? RC_OK : RC_DELETE_FAILED;
}

int32_t ZAN_CALL Open(const void *path, int32_t, int32_t, const void *, int32_t mode) {
  const int access = (mode & 3) == 0 ? O_RDONLY : (mode & 3) == 1 ? O_WRONLY : O_RDWR;
  return HandleOf(open(LocalPath(path).c_str(), access | O_CLOEXEC));
}

int32_t ZAN_CALL Close(int32_t handle) { return close(Fd(handle)) == 0 ? RC_OK : RC_CLOSE_FAILED; }

int32_t ZAN_CALL Write(int32_t handle, const void *buffer, int32_t count) {
  // A write of nothing ends the file at the position, as the driver asks after a compaction.
  if (count == 0) {
    const off_t at = lseek(Fd(handle), 0, SEEK_CUR);
    return at >= 0 && ftruncate(Fd(handle), at) == 0 ? RC_OK : RC_WRITE_FAILED;
  }
  const char *bytes = static_cast<const char *>(buffer);
  while (count > 0) {
    const ssize_t n = write(Fd(handle), bytes, size_t(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return RC_WRITE_FAILED;
    bytes += n;
    count -= int32_t(n);
  }
  return RC_OK;
}

int32_t ZAN_CALL Read(int32_t handle, void *buffer, int32_t count) {
  const ssize_t n = read(Fd(handle), buffer, size_t(count));
  return n < 0 ? RC_READ_FAILED : int32_t(n);
}

int32_t ZAN_CALL Seek(int32_t handle, int32_t offset, int32_t origin) {
  const off_t at = lseek(Fd(handle), offset, origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET);
  return at < 0 || at > 0x7FFFFFFF ? RC_SEEK_FAILED : int32_t(at);
}

IOFns table;

}  // namespace

extern "C" __attribute__((visibility("default"))) const IOFns *RIOGetIOFuncsW(void) {
  table.version = 4;
  table.create = Create;
  table.remove = Remove;
  table.open = Open;
  table.close = Close;
  table.write = Write;
  table.read = Read;
  table.seek = Seek;
  return &table;
}
