// cache_space.h: what keeps the cache folder bounded: free space, eviction of the
// least recently used entries, the sweep of temporary files that no writer holds.
#ifndef ZAN_WININET_CACHE_SPACE_H
#define ZAN_WININET_CACHE_SPACE_H

#include <cstdint>
#include <string>

namespace inet {

// Bytes free for us on the file system of dir, or -1 when it cannot be told.
int64_t FreeBytes(const std::string &dir);
// Marks an open entry as used now: eviction goes by this moment (its modification time).
void MarkUsed(int fd);
// Takes the writer's lock of a new temporary file; false when the sweep of another
// process removed the file first (the caller then makes another).
bool HoldTemporary(int fd);
// Removes the temporary files whose writer is gone (no process holds their lock).
void SweepDeadTemporaries(const std::string &dir);
// Removes the least recently used entries of dir, never keep, until the entries hold
// limit bytes or less.
void EvictOldEntries(const std::string &dir, int64_t limit, const std::string &keep);

}  // namespace inet

#endif  // ZAN_WININET_CACHE_SPACE_H
