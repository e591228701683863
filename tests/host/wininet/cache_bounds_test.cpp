// The Internet cache cannot fill a disk: resource and cache limits, free space, the
// sweep of dead writers' files, torn entries, and two processes filling one entry.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "internet_fixture.h"
#include "io/builtin.h"

using namespace urltest;

namespace {

class CacheBoundsTest : public InternetLibraryTest {
 protected:
  void TearDown() override {
    InternetLibraryTest::TearDown();
    for (const char *name : {"ZAN_INTERNET_MAX_SIZE", "ZAN_INTERNET_CACHE_LIMIT", "ZAN_INTERNET_MIN_FREE"}) {
      unsetenv(name);
    }
  }
  // Opens the root handles anew, with the settings as they are now.
  void Reroot() {
    InternetLibraryTest::TearDown();
    online = offline = nullptr;
    Roots();
  }
  // Serves url through the driver's open, which fills the cache when it must.
  bool DriverOpens(const std::string &url) {
    std::u16string wide = U16(url);
    int32_t handle = BuiltinOpen(wide.c_str(), 0x50000, 0, nullptr, 0);
    if (handle < 0) return false;
    EXPECT_EQ(BuiltinClose(handle), 0);
    return true;
  }
  bool Cached(const std::string &url) {
    HINTERNET file = Open(offline, url);
    if (!file) return false;
    bool same = Drain(file).first == world.doc;
    InternetCloseHandle(file);
    return same;
  }
};

TEST_F(CacheBoundsTest, AnEndlessBodyStopsAtTheDefaultLimitAndLeavesNothing) {
  Roots();
  HINTERNET file = Open(online, world.http.Url("endless"));
  ASSERT_NE(file, nullptr);
  char buffer[65536];
  uint32_t read = 0;
  int64_t total = 0;
  while (InternetReadFile(file, buffer, sizeof buffer, &read) && read != 0) total += read;
  EXPECT_EQ(ZanInternetGetLastError(), static_cast<uint32_t>(ZAN_INET_ERROR_TOO_LARGE));
  EXPECT_LE(total, 256 << 20);  // 256 MiB, far below a small machine's disk
  EXPECT_GT(total, 255 << 20);
  InternetCloseHandle(file);
  EXPECT_TRUE(CacheFiles(world.cache).empty());
}

TEST_F(CacheBoundsTest, AFullCacheEvictsTheLeastRecentlyUsedEntries) {
  setenv("ZAN_INTERNET_CACHE_LIMIT", "120000", 1);  // two entries of 50000 bytes and their headers
  Roots();
  const std::string a = world.http.Url("doc.bin?a"), b = world.http.Url("doc.bin?b"), c = world.http.Url("doc.bin?c");
  ASSERT_TRUE(Fill(a));
  ASSERT_TRUE(Fill(b));
  EXPECT_TRUE(Cached(a));  // a is now used more recently than b
  ASSERT_TRUE(Fill(c));
  EXPECT_EQ(Entries(world.cache).size(), 2u);
  EXPECT_TRUE(Cached(a));
  EXPECT_FALSE(Cached(b));
  EXPECT_TRUE(Cached(c));

  // A resource larger than the whole cache is read but never kept.
  setenv("ZAN_INTERNET_CACHE_LIMIT", "40000", 1);
  Reroot();
  HINTERNET file = Open(online, world.http.Url("doc.bin?d"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Drain(file), std::make_pair(world.doc, true));
  InternetCloseHandle(file);
  EXPECT_FALSE(Cached(world.http.Url("doc.bin?d")));
  EXPECT_EQ(CacheFiles(world.cache).size(), 2u);  // a and c, untouched by a fill that kept nothing
}

// The limit is what a body may reach: one of exactly the limit is kept, one byte more not.
TEST_F(CacheBoundsTest, ABodyOfExactlyTheCacheLimitIsKept) {
  for (int64_t limit : {int64_t{50000}, int64_t{49999}}) {
    SCOPED_TRACE(limit);
    setenv("ZAN_INTERNET_CACHE_LIMIT", std::to_string(limit).c_str(), 1);
    Reroot();
    const std::string url = world.http.Url("doc.bin?limit" + std::to_string(limit));
    ASSERT_TRUE(Fill(url));
    EXPECT_EQ(Cached(url), limit == static_cast<int64_t>(world.doc.size()));
  }
}

// A body that would take the disk below the free-space floor is read but not kept, even
// when the floor still holds as the fill begins: the floor is set half the body below what
// is free now. The body stays below the size between the fill's looks at the free space,
// so that only the look at its announced length can keep it out. Other programs change
// the free space too: a run in which it moved is tried again.
TEST_F(CacheBoundsTest, AFillThatWouldCrossTheFreeSpaceFloorIsNotKept) {
  const std::string big(6 << 20, 'b');
  WriteFile(world.root + "/big.bin", big);
  auto freeBytes = [this] {
    struct statvfs fs;
    EXPECT_EQ(statvfs(world.folder.c_str(), &fs), 0);
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  };
  for (int attempt = 1;; ++attempt) {
    SCOPED_TRACE(attempt);
    const int64_t before = freeBytes();
    ASSERT_GT(before, static_cast<int64_t>(big.size()));
    setenv("ZAN_INTERNET_MIN_FREE", std::to_string(before - static_cast<int64_t>(big.size() / 2)).c_str(), 1);
    Reroot();
    const std::string url = world.http.Url("big.bin?" + std::to_string(attempt));
    HINTERNET file = Open(online, url);
    ASSERT_NE(file, nullptr);
    std::pair<std::string, bool> read = Drain(file);
    InternetCloseHandle(file);
    const bool steady = std::llabs(freeBytes() - before) < (1 << 20);
    if (!steady && attempt < 5) continue;
    EXPECT_TRUE(read.second);
    EXPECT_TRUE(read.first == big);
    EXPECT_EQ(Open(offline, url), nullptr);
    EXPECT_TRUE(CacheFiles(world.cache).empty());
    break;
  }
}

TEST_F(CacheBoundsTest, AFillWithoutRoomOnTheDiskGoesOnUncached) {
  setenv("ZAN_INTERNET_MIN_FREE", "1125899906842624", 1);  // 2^50 bytes left free: no disk has that
  Roots();
  HINTERNET file = Open(online, world.http.Url("doc.bin"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Drain(file), std::make_pair(world.doc, true));
  InternetCloseHandle(file);
  EXPECT_TRUE(CacheFiles(world.cache).empty());
  EXPECT_FALSE(DriverOpens(world.http.Url("doc.bin")));  // the driver reads URLs from the cache only
  EXPECT_TRUE(CacheFiles(world.cache).empty());
}

TEST_F(CacheBoundsTest, AFillSweepsTheFilesOfDeadWritersOnly) {
  Roots();
  ASSERT_TRUE(Fill(world.http.Url("doc.bin?first")));  // makes the folder
  WriteFile(world.cache + "/tmp-dead01", std::string(1000, 'd'));
  WriteFile(world.cache + "/tmp-live01", std::string(1000, 'l'));
  int live = open((world.cache + "/tmp-live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);  // as a writer still filling it holds it
  ASSERT_TRUE(Fill(world.http.Url("doc.bin?second")));
  std::vector<std::string> names = CacheFiles(world.cache);
  EXPECT_EQ(std::count(names.begin(), names.end(), "tmp-dead01"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "tmp-live01"), 1);
  EXPECT_EQ(Entries(world.cache).size(), 2u);
  EXPECT_EQ(names.size(), 3u);  // the two entries and the live writer's file
  close(live);
}

TEST_F(CacheBoundsTest, ATornEntryIsRemovedAndFetchedAgain) {
  Roots();
  const std::string url = world.http.Url("doc.bin");
  // Each damaged entry says it was written in an earlier boot, as a crash leaves it: an
  // entry written or checked in the current boot is read without its checksum. The
  // boot is the last 16 bytes of the entry's 56-byte fixed header.
  struct Damage {
    const char *name;
    void (*apply)(std::string &entry);
  } damages[] = {
      {"a body byte lost", [](std::string &entry) { entry[entry.size() - 1000] ^= 0x40; }},
      {"cut short", [](std::string &entry) { entry.resize(30000); }},
      {"longer than its header says", [](std::string &entry) { entry.append(100, 'x'); }},
      {"blocks of zeros", [](std::string &entry) { std::fill(entry.begin() + 8192, entry.begin() + 16384, '\0'); }},
  };
  int requests = 0;
  for (const Damage &d : damages) {
    SCOPED_TRACE(d.name);
    ASSERT_TRUE(DriverOpens(url));
    ++requests;
    std::vector<std::string> entries = Entries(world.cache);
    ASSERT_EQ(entries.size(), 1u);
    std::string path = world.cache + "/" + entries[0], entry = ReadFile(path);
    std::fill(entry.begin() + 40, entry.begin() + 56, '\0');
    d.apply(entry);
    WriteFile(path, entry);
    EXPECT_EQ(Open(offline, url), nullptr);
    EXPECT_EQ(ZanInternetGetLastError(), static_cast<uint32_t>(ZAN_INET_ERROR_NOT_CACHED));
    EXPECT_TRUE(CacheFiles(world.cache).empty());
  }
  EXPECT_EQ(world.http.RequestCount("/doc.bin"), requests);
  ASSERT_TRUE(DriverOpens(url));  // fetched again
  // An intact entry of an earlier boot is checked and served, and marked as checked.
  std::string path = world.cache + "/" + Entries(world.cache)[0], entry = ReadFile(path);
  std::fill(entry.begin() + 40, entry.begin() + 56, '\0');
  WriteFile(path, entry);
  EXPECT_TRUE(Cached(url));
  EXPECT_NE(ReadFile(path).substr(40, 16), std::string(16, '\0'));
  EXPECT_EQ(world.http.RequestCount("/doc.bin"), requests + 1);
  EXPECT_TRUE(Cached(url));
}

TEST_F(CacheBoundsTest, TwoProcessesFillingOneEntryLeaveOneGoodEntry) {
  const std::string url = world.http.Url("slow/doc.bin");  // half a second of body each
  pid_t children[2];
  for (pid_t &child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HINTERNET root = InternetOpenW(u"test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
      std::u16string wide = U16(url);
      HINTERNET file = root ? InternetOpenUrlW(root, wide.c_str(), nullptr, 0, 0, 0) : nullptr;
      bool whole = file && Drain(file) == std::make_pair(world.doc, true);
      _exit(whole ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(world.http.RequestCount("/slow/doc.bin"), 2);
  EXPECT_EQ(CacheFiles(world.cache).size(), 1u);
  Roots();
  EXPECT_TRUE(Cached(url));
}

}  // namespace
