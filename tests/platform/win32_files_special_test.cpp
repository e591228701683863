// Names that are not plain files, through the Win32 file layer: a FIFO (or a device) must not
// hang the open, and then reads block as Windows reads do, waiting for the writer's bytes
// instead of failing; a link to nothing is a missing file to every disposition that creates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "support/scratch_folder.h"

namespace {

TEST(Win32FilesSpecial, FifoReadsWaitForTheWritersBytes) {
  iotest::ScratchFolder folder;
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::u16string wide = iotest::Wide(fifo);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);  // no writer yet: the open returns all the same
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::thread late([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(writer, "abc", 3), 3);
    close(writer);
  });
  char got[3] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(h, got, 3, &read, nullptr));
  late.join();
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(std::string(got, read), "abc");
  CloseHandle(h);
}

TEST(Win32FilesSpecial, ALinkToNothingIsAMissingFileToCreate) {
  iotest::ScratchFolder folder;
  const std::string link = folder / "link.pcx";
  ASSERT_EQ(symlink((folder / "gone.pcx").c_str(), link.c_str()), 0);
  std::u16string wide = iotest::Wide(link);
  for (DWORD disposition : {DWORD(CREATE_ALWAYS), DWORD(OPEN_ALWAYS)}) {
    SetLastError(0);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << disposition;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND)) << disposition;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  EXPECT_FALSE(iotest::Exists(folder / "gone.pcx"));
}

}  // namespace
