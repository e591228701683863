// The on-disk cache: lookup of fresh entries and atomic writing of new ones.
#include "cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "sha256.h"

namespace inet {
namespace {

const char kMagic[8] = {'Z', 'A', 'N', 'C', 'A', 'C', 'H', 'E'};
const uint32_t kVersion = 1;
const uint32_t kMaxUrl = 1 << 16;

// The fixed part of an entry's header; the URL follows it, then the body.
struct EntryHeader {
  char magic[8];
  uint32_t version;
  uint32_t urlLength;
  int64_t expiresAt;  // seconds since the epoch
  int64_t bodySize;
};
static_assert(sizeof(EntryHeader) == 32, "entry header is 32 bytes");

bool MakeFolder(const std::string &dir) {
  if (dir.empty() || dir[0] != '/') return false;
  for (size_t slash = 1; slash <= dir.size(); ++slash) {
    if (slash != dir.size() && dir[slash] != '/') continue;
    std::string part = dir.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const void *data, size_t count, off_t offset) {
  const char *p = static_cast<const char *>(data);
  while (count > 0) {
    ssize_t n = pwrite(fd, p, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, count -= static_cast<size_t>(n), offset += n;
  }
  return true;
}

bool ReadAll(int fd, void *data, size_t count, off_t offset) {
  char *p = static_cast<char *>(data);
  while (count > 0) {
    ssize_t n = pread(fd, p, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, count -= static_cast<size_t>(n), offset += n;
  }
  return true;
}

}  // namespace

std::string CacheEntryPath(const std::string &dir, const std::string &url) {
  std::string name = Sha256Hex(url);
  return name.empty() ? std::string() : dir + "/" + name;  // no hash, no entry
}

bool OpenCacheEntry(const std::string &dir, const std::string &url, int64_t maxSize, CacheEntry &out) {
  if (dir.empty()) return false;
  std::string path = CacheEntryPath(dir, url);
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  EntryHeader header;
  struct stat st;
  bool ok = ReadAll(fd, &header, sizeof header, 0) && memcmp(header.magic, kMagic, 8) == 0 &&
            header.version == kVersion && header.urlLength == url.size() && header.urlLength <= kMaxUrl &&
            header.bodySize >= 0 && header.bodySize <= maxSize && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string stored;
  if (ok) {
    stored.resize(header.urlLength);
    ok = ReadAll(fd, &stored[0], stored.size(), sizeof header) && stored == url &&
         st.st_size == static_cast<off_t>(sizeof header + header.urlLength + header.bodySize);
  }
  if (ok && header.expiresAt <= static_cast<int64_t>(time(nullptr))) {
    unlink(path.c_str());  // stale: the next fill replaces it anyway
    ok = false;
  }
  if (!ok) {
    close(fd);
    return false;
  }
  out.fd = fd;
  out.bodyStart = static_cast<int64_t>(sizeof header + header.urlLength);
  out.size = header.bodySize;
  return true;
}

bool CacheWriter::Begin(const std::string &dir, const std::string &url) {
  Discard();
  spoilt_ = false;
  size_ = 0;
  if (url.size() > kMaxUrl || !MakeFolder(dir) || CacheEntryPath(dir, url).empty()) return false;
  std::string pattern = dir + "/tmp-XXXXXX";
  std::string buffer = pattern;
  int fd = mkostemp(&buffer[0], O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  tempPath_ = buffer;
  finalPath_ = CacheEntryPath(dir, url);
  url_ = url;
  EntryHeader header{};  // completed by Commit
  if (!WriteAll(fd_, &header, sizeof header, 0) || !WriteAll(fd_, url.data(), url.size(), sizeof header)) {
    Discard();
    return false;
  }
  return true;
}

void CacheWriter::Append(const char *data, size_t count) {
  if (fd_ < 0 || spoilt_) return;
  off_t offset = static_cast<off_t>(sizeof(EntryHeader) + url_.size() + size_);
  if (!WriteAll(fd_, data, count, offset)) {
    spoilt_ = true;
    return;
  }
  size_ += static_cast<int64_t>(count);
}

bool CacheWriter::Commit(int64_t expiresAt) {
  if (fd_ < 0 || spoilt_) {
    Discard();
    return false;
  }
  EntryHeader header{};
  memcpy(header.magic, kMagic, 8);
  header.version = kVersion;
  header.urlLength = static_cast<uint32_t>(url_.size());
  header.expiresAt = expiresAt;
  header.bodySize = size_;
  bool ok = WriteAll(fd_, &header, sizeof header, 0) && fdatasync(fd_) == 0;
  ok = close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok) ok = rename(tempPath_.c_str(), finalPath_.c_str()) == 0;
  if (!ok) unlink(tempPath_.c_str());
  tempPath_.clear();
  return ok;
}

void CacheWriter::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
}

}  // namespace inet
