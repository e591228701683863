// A FIFO (or a device) opened through the Win32 file layer: the open must not hang, and then
// reads block as Windows reads do, waiting for the writer's bytes instead of failing.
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

TEST(Win32FilesFifo, ReadsWaitForTheWritersBytes) {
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

}  // namespace
