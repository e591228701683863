// Bounds of the cache folder: free space, least-recently-used eviction, dead temporaries.
#include "cache_space.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace inet {
namespace {

bool IsEntryName(const char *name) {
  size_t n = strlen(name);
  return n == 64 && strspn(name, "0123456789abcdef") == n;
}

bool IsTemporaryName(const char *name) { return strncmp(name, "tmp-", 4) == 0; }

// Every name in dir (empty when it cannot be read).
std::vector<std::string> Names(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent *item = readdir(d)) names.emplace_back(item->d_name);
  closedir(d);
  return names;
}

}  // namespace

int64_t FreeBytes(const std::string &dir) {
  struct statvfs fs;
  if (statvfs(dir.c_str(), &fs) != 0) return -1;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

void MarkUsed(int fd) {
  // An explicit moment, finer than the file system's own clock, so that entries used
  // one right after the other still age in that order.
  timespec now[2];
  clock_gettime(CLOCK_REALTIME, &now[0]);
  now[1] = now[0];
  futimens(fd, now);
}

bool HoldTemporary(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

void SweepDeadTemporaries(const std::string &dir) {
  for (const std::string &name : Names(dir)) {
    if (!IsTemporaryName(name.c_str())) continue;
    std::string path = dir + "/" + name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // A live writer holds its lock until its file has its final name; the lock of a
    // process that died went with it.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
    close(fd);
  }
}

void EvictOldEntries(const std::string &dir, int64_t limit, const std::string &keep) {
  struct Entry {
    timespec used;
    int64_t size;
    std::string path;
  };
  std::vector<Entry> entries;
  int64_t total = 0;
  for (const std::string &name : Names(dir)) {
    if (!IsEntryName(name.c_str())) continue;
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    total += st.st_size;
    if (path != keep) entries.push_back({st.st_mtim, st.st_size, path});
  }
  if (total <= limit) return;
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    if (a.used.tv_sec != b.used.tv_sec) return a.used.tv_sec < b.used.tv_sec;
    return a.used.tv_nsec < b.used.tv_nsec;
  });
  for (const Entry &e : entries) {
    if (total <= limit) break;
    if (unlink(e.path.c_str()) == 0 || errno == ENOENT) total -= e.size;
  }
}

}  // namespace inet
