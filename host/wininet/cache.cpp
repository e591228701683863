// The on-disk cache: lookup of fresh entries and atomic writing of new ones.
#include "cache.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "cache_space.h"
#include "sha256.h"

namespace inet {
namespace {

const char kMagic[8] = {'Z', 'A', 'N', 'C', 'A', 'C', 'H', 'E'};
const uint32_t kVersion = 2;
const uint32_t kMaxUrl = 1 << 16;
const size_t kVerifyPiece = 256 * 1024;          // piece size of the checksum at open
const int64_t kSpaceCheckEvery = 8 * 1024 * 1024;  // body bytes between looks at the free space

// A boot of the machine: a crash always ends one, so an entry written or checked
// in the current boot cannot have been torn since.
struct BootId {
  unsigned char bytes[16];
};

// The fixed part of an entry's header; the URL follows it, then the body.
struct EntryHeader {
  char magic[8];
  uint32_t version;
  uint32_t urlLength;
  int64_t expiresAt;  // seconds since the epoch
  int64_t bodySize;
  uint32_t bodyCrc;  // CRC-32 of the body
  uint32_t reserved;
  BootId checkedIn;  // the boot in which the body was written or last found intact
};
static_assert(sizeof(EntryHeader) == 56, "entry header is 56 bytes");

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

// libdeflate's CRC-32 gives zlib's sums (entries written before still check), a few
// times faster where the processor has carry-less multiplication.
uint32_t Crc32(uint32_t crc, const void *data, size_t count) { return libdeflate_crc32(crc, data, count); }

// Whether the size bytes at offset of fd have the CRC-32 crc: 1 yes, 0 no, -1 when
// there is no memory to tell.
int BodyIntact(int fd, int64_t offset, int64_t size, uint32_t crc) {
  std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[kVerifyPiece]);
  if (!piece) return -1;
  uint32_t sum = Crc32(0, nullptr, 0);
  while (size > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(size, kVerifyPiece));
    if (!ReadAll(fd, piece.get(), n, static_cast<off_t>(offset))) return 0;
    sum = Crc32(sum, piece.get(), n);
    offset += static_cast<int64_t>(n), size -= static_cast<int64_t>(n);
  }
  return sum == crc ? 1 : 0;
}

// The boot this machine is in, as the kernel names it; all zeros when it cannot be read.
const BootId &CurrentBoot() {
  static BootId boot = [] {
    BootId id{};
    int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    char text[64] = {};
    ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) close(fd);
    for (ssize_t i = 0; n > 0 && i < n && text[i] != '\n'; ++i) id.bytes[i % sizeof id.bytes] ^= text[i];
    return id;
  }();
  return boot;
}

bool IsKnownBoot(const BootId &id) {
  static const BootId none{};
  return memcmp(id.bytes, none.bytes, sizeof id.bytes) != 0;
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
    ok = ReadAll(fd, &stored[0], stored.size(), sizeof header) && stored == url;
  }
  bool stale = ok && header.expiresAt <= static_cast<int64_t>(time(nullptr));
  // Entries are not synced: one that a crash cut short or left with lost blocks is
  // caught here by its length and checksum, so it is fetched again, never served.
  int intact = 1;
  if (ok && !stale) {
    const int64_t bodyStart = static_cast<int64_t>(sizeof header + header.urlLength);
    const BootId &boot = CurrentBoot();
    if (st.st_size != static_cast<off_t>(bodyStart + header.bodySize)) {
      intact = 0;
    } else if (!IsKnownBoot(boot) || memcmp(header.checkedIn.bytes, boot.bytes, sizeof boot.bytes) != 0) {
      intact = BodyIntact(fd, bodyStart, header.bodySize, header.bodyCrc);
      // Found whole in this boot: later opens in it need not look again. Unsynced too:
      // a crash that loses this write makes the next boot look once more.
      if (intact == 1 && IsKnownBoot(boot)) {
        int rw = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat now;
        if (rw >= 0 && fstat(rw, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
          WriteAll(rw, boot.bytes, sizeof boot.bytes, offsetof(EntryHeader, checkedIn));
        }
        if (rw >= 0) close(rw);
      }
    }
    if (intact == 1) MarkUsed(fd);
    if (intact < 0) ok = false;
  }
  if (stale || intact == 0) {
    unlink(path.c_str());  // the next fill replaces it anyway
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

bool CacheWriter::Begin(const std::string &dir, const std::string &url, const CacheBounds &bounds) {
  Discard();
  spoilt_ = false;
  size_ = 0;
  crc_ = Crc32(0, nullptr, 0);
  checkedAt_ = 0;
  reserved_ = 0;
  bounds_ = bounds;
  dir_ = dir;
  if (url.size() > kMaxUrl || !MakeFolder(dir) || CacheEntryPath(dir, url).empty()) return false;
  SweepDeadTemporaries(dir);
  if (!Fits(0)) return false;
  for (int attempt = 0; fd_ < 0; ++attempt) {
    std::string buffer = dir + "/tmp-XXXXXX";
    int fd = mkostemp(&buffer[0], O_CLOEXEC);
    if (fd < 0) return false;
    if (HoldTemporary(fd)) {
      fd_ = fd;
      tempPath_ = buffer;
    } else {
      close(fd);  // another process's sweep took it before the lock: make another
      if (attempt == 3) return false;
    }
  }
  finalPath_ = CacheEntryPath(dir, url);
  url_ = url;
  EntryHeader header{};  // completed by Commit
  if (!WriteAll(fd_, &header, sizeof header, 0) || !WriteAll(fd_, url.data(), url.size(), sizeof header)) {
    Discard();
    return false;
  }
  return true;
}

bool CacheWriter::Fits(int64_t moreBytes) const {
  if (size_ + moreBytes > bounds_.cacheLimit) return false;
  int64_t free = FreeBytes(dir_);
  return free >= 0 && free - moreBytes >= bounds_.minFree;
}

void CacheWriter::Expect(int64_t length) {
  if (fd_ < 0 || spoilt_) return;
  if (!Fits(length - size_)) {
    Discard();
    spoilt_ = true;
    return;
  }
  // The body's blocks set aside at once (the writes then only fill them, a third less
  // work for the file system) and its room held against other writers. The file keeps
  // its size, so a fill cut short still ends where its data ends. File systems
  // without preallocation simply go on.
  const off_t bodyStart = static_cast<off_t>(sizeof(EntryHeader) + url_.size());
  int result;
  do {
    result = fallocate(fd_, FALLOC_FL_KEEP_SIZE, bodyStart + static_cast<off_t>(size_),
                       static_cast<off_t>(length - size_));
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    reserved_ = length;
  } else if (errno == ENOSPC || errno == EDQUOT) {
    Discard();
    spoilt_ = true;
  }
}

void CacheWriter::Append(const char *data, size_t count) {
  if (fd_ < 0 || spoilt_ || count == 0) return;
  // A body of unknown length, or past the room set aside, or other writers filling the
  // disk meanwhile: look again.
  if (size_ + static_cast<int64_t>(count) > reserved_ &&
      size_ + static_cast<int64_t>(count) - checkedAt_ >= kSpaceCheckEvery) {
    checkedAt_ = size_;
    if (!Fits(static_cast<int64_t>(count))) {
      Discard();
      spoilt_ = true;
      return;
    }
  }
  if (size_ + static_cast<int64_t>(count) > bounds_.cacheLimit) {
    Discard();
    spoilt_ = true;
    return;
  }
  crc_ = Crc32(crc_, data, count);
  const off_t offset = static_cast<off_t>(sizeof(EntryHeader) + url_.size() + size_);
  size_ += static_cast<int64_t>(count);
  if (!WriteAll(fd_, data, count, offset)) {
    Discard();  // the disk is full: give its room back at once
    spoilt_ = true;
  }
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
  header.bodyCrc = crc_;
  header.checkedIn = CurrentBoot();
  bool ok = WriteAll(fd_, &header, sizeof header, 0);
  // Blocks set aside past a body that came out shorter than announced are given back:
  // eviction counts an entry by its size.
  if (ok && size_ < reserved_) {
    ok = ftruncate(fd_, static_cast<off_t>(sizeof header + url_.size() + size_)) == 0;
  }
  MarkUsed(fd_);
  // Renamed while the lock is held, so that no sweep takes the file for a dead writer's.
  if (ok) ok = rename(tempPath_.c_str(), finalPath_.c_str()) == 0;
  if (!ok) unlink(tempPath_.c_str());
  close(fd_);
  fd_ = -1;
  tempPath_.clear();
  if (ok) EvictOldEntries(dir_, bounds_.cacheLimit, finalPath_);
  return ok;
}

void CacheWriter::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
}

}  // namespace inet
