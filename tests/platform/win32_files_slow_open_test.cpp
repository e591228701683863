// The Win32 file functions while an open is slow (a network file system, a device):
// the other threads' I/O and deletes go on. The program stands in its own open64
// for the C library's, which lets the open of one chosen FIFO wait for a writer, as
// a slow open waits; the rest pass through.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "support/scratch_folder.h"

using iotest::MakeFile;
using iotest::ScratchFolder;
using iotest::Wide;

namespace {

typedef int (*OpenFn)(const char *, int, ...);

std::string heldPath;                 // the FIFO whose open waits; set before any thread opens it
std::atomic<bool> heldOpenStarted{false};

}  // namespace

extern "C" int open64(const char *path, int flags, ...) {
  static const OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open64"));
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (!heldPath.empty() && heldPath == path) {
    flags &= ~O_NONBLOCK;  // a FIFO opened for reading now waits for its writer
    heldOpenStarted = true;
  }
  return real(path, flags, mode);
}

// While one thread's open waits, another thread reads, seeks, opens and closes other
// files and deletes the waiting file's name. The delete wins: the open that then
// completes is refused, since its handle would reach a file reported gone.
TEST(Win32FilesSlowOpen, OtherThreadsGoOnAndADeleteMeanwhileWins) {
  ScratchFolder dir;
  const std::string other = dir / "other.bin";
  MakeFile(other, "other document");
  const std::string fifo = dir / "slow.fifo";
  const std::string link = dir / "slow-link.fifo";  // a second name, to reach the FIFO after the delete
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::link(fifo.c_str(), link.c_str()), 0);
  heldPath = fifo;

  const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE slow = nullptr;
  DWORD slowError = 0;
  std::thread opener([&] {
    slow = CreateFileW(Wide(fifo).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    slowError = GetLastError();
  });
  while (!heldOpenStarted) std::this_thread::yield();

  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  std::string read;
  BOOL deleted = FALSE;
  std::thread worker([&] {
    HANDLE h = CreateFileW(Wide(other).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    char buffer[32] = {};
    DWORD got = 0;
    if (h != INVALID_HANDLE_VALUE && SetFilePointer(h, 6, nullptr, FILE_BEGIN) == 6 &&
        ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
      read.assign(buffer, got);
    }
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    deleted = DeleteFileW(Wide(fifo).c_str());
    std::lock_guard<std::mutex> hold(lock);
    done = true;
    finished.notify_all();
  });
  {
    // A bound for a hang, not a timing: the work takes microseconds unless it waits
    // for the open.
    std::unique_lock<std::mutex> hold(lock);
    EXPECT_TRUE(finished.wait_for(hold, std::chrono::seconds(10), [&] { return done; }))
        << "the other thread's I/O waited for the slow open";
  }
  // A writer on the FIFO's second name lets the open complete.
  heldPath.clear();
  int writer = open(link.c_str(), O_WRONLY);
  opener.join();
  worker.join();
  if (writer >= 0) close(writer);

  EXPECT_EQ(read, "document");
  EXPECT_TRUE(deleted);
  EXPECT_EQ(slow, INVALID_HANDLE_VALUE) << "both the delete and the open succeeded";
  EXPECT_EQ(slowError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  if (slow != INVALID_HANDLE_VALUE) CloseHandle(slow);
}
