// cache.h: the on-disk Internet cache, one file per URL.
//
// An entry is a file named by the SHA-256 of its URL, holding a small header (the
// URL itself, the moment it goes stale, the body's size and CRC-32, the boot of the
// machine in which the body was written or last found intact) and the body. New
// entries are written to a temporary file in the same folder and renamed into place
// only once the whole body is there, so readers never see a partial entry. Nothing
// is synced: an entry torn by a crash fails its length, or its checksum at the first
// open after the restart, counts as missing and is fetched again.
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

// How much room the cache may take.
struct CacheBounds {
  int64_t cacheLimit = 0;  // bytes all entries of the folder may hold together
  int64_t minFree = 0;     // bytes a fill leaves free on the folder's file system
};

// The file that holds url's entry in dir.
std::string CacheEntryPath(const std::string &dir, const std::string &url);
// Opens url's entry when it is complete, intact, fresh and no larger than maxSize,
// and marks it as just used. The checksum is read once per boot of the machine. A stale or damaged entry counts as missing and is removed.
bool OpenCacheEntry(const std::string &dir, const std::string &url, int64_t maxSize, CacheEntry &out);

// Writes one new entry; everything short of a successful Commit leaves no entry.
class CacheWriter {
 public:
  CacheWriter() = default;
  CacheWriter(const CacheWriter &) = delete;
  CacheWriter &operator=(const CacheWriter &) = delete;
  ~CacheWriter() { Discard(); }

  // Sweeps the temporary files of dead writers and starts one for url in dir (made
  // with mode 0700 when missing); false when none can be made or the file system
  // lacks bounds.minFree bytes, and the transfer then goes on uncached.
  bool Begin(const std::string &dir, const std::string &url, const CacheBounds &bounds);
  // The body will have length bytes: the entry is given up when they would not fit.
  void Expect(int64_t length);
  // Writes the next body bytes at once (the caller gathers them into large pieces); a
  // failed write, or a body outgrowing the room, spoils the entry but not the transfer.
  void Append(const char *data, size_t count);
  // Completes the entry, fresh until expiresAt (seconds since the epoch), then evicts
  // the least recently used others beyond the cache limit: false when spoilt.
  bool Commit(int64_t expiresAt);
  // Drops the temporary file.
  void Discard();

 private:
  bool Fits(int64_t moreBytes) const;

  int fd_ = -1;
  bool spoilt_ = false;
  int64_t size_ = 0;          // body bytes written
  uint32_t crc_ = 0;          // CRC-32 of the body so far
  int64_t checkedAt_ = 0;     // size_ when the free space was last looked at
  int64_t reserved_ = 0;      // body bytes whose blocks the file system already set aside
  CacheBounds bounds_;
  std::string dir_;
  std::string url_;
  std::string tempPath_;
  std::string finalPath_;
};

}  // namespace inet

#endif  // ZAN_WININET_CACHE_H
