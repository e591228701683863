// Writes to a full disk: a small tmpfs, mounted by the test when it runs as root.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/builtin.h"
#include "support/scratch_folder.h"

// Fills a 64 KB file system in blocks of 10000 bytes until BuiltinWrite fails, then checks the
// code and that the stream still closes.
TEST(DiskFull, WritesReportDiskFull) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; full-disk test skipped";
  iotest::ScratchFolder dir;
  ASSERT_FALSE(dir.Path().empty());
  if (mount("tmpfs", dir.Path().c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << strerror(errno) << "); full-disk test skipped";
  }
  // Declared after dir, so it is destroyed first and the mount is gone before the folder's own
  // cleanup, even when an ASSERT returns early.
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{dir.Path()};

  std::u16string path = iotest::Wide(dir / "full.dcx");
  int32_t h = BuiltinCreate(path.c_str(), FORMAT_DCX, 0, nullptr, 0);
  ASSERT_GT(h, 0);
  const std::vector<char> block(10000, 'x');
  int32_t result = 0;
  int writes = 0;
  // The limit of 100 writes, 1000000 bytes, ends the loop if no error is ever reported.
  while (result == 0 && writes < 100) {
    result = BuiltinWrite(h, block.data(), static_cast<int32_t>(block.size()));
    ++writes;
  }
  EXPECT_EQ(result, RC_DISK_FULL);
  EXPECT_GT(writes, 1);
  EXPECT_EQ(BuiltinClose(h), 0);
}
