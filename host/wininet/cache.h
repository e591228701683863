// cache.h: the on-disk Internet cache, one file per URL.
//
// An entry is a file named by the SHA-256 of its URL, holding a small header (the
// URL itself, the moment it goes stale and the body's size) and the body. New
// entries are written to a temporary file in the same folder and renamed into
// place only once the whole body is there, so readers never see a partial entry.
#ifndef ZAN_WININET_CACHE_H
#define ZAN_WININET_CACHE_H

#include <cstdint>
#include <string>

namespace inet {

// A complete, fresh entry opened for reading.
struct CacheEntry {
  int fd = -1;            // open entry file
  int64_t bodyStart = 0;  // offset of the body in the file
  int64_t size = 0;       // body size in bytes
};

// The file that holds url's entry in dir.
std::string CacheEntryPath(const std::string &dir, const std::string &url);
// Opens url's entry when it is complete, fresh and no larger than maxSize. A stale
// entry counts as missing and is removed.
bool OpenCacheEntry(const std::string &dir, const std::string &url, int64_t maxSize, CacheEntry &out);

// Writes one new entry; everything short of a successful Commit leaves no entry.
class CacheWriter {
 public:
  CacheWriter() = default;
  CacheWriter(const CacheWriter &) = delete;
  CacheWriter &operator=(const CacheWriter &) = delete;
  ~CacheWriter() { Discard(); }

  // Starts a temporary file for url in dir (made with mode 0700 when missing);
  // false when none can be made, and the transfer then goes on uncached.
  bool Begin(const std::string &dir, const std::string &url);
  // Appends body bytes; a failed write spoils the entry but not the transfer.
  void Append(const char *data, size_t count);
  // Completes the entry, fresh until expiresAt (seconds since the epoch): false when spoilt.
  bool Commit(int64_t expiresAt);
  // Drops the temporary file.
  void Discard();

 private:
  int fd_ = -1;
  bool spoilt_ = false;
  int64_t size_ = 0;
  std::string url_;
  std::string tempPath_;
  std::string finalPath_;
};

}  // namespace inet

#endif  // ZAN_WININET_CACHE_H
