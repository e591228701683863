// The Win32 file functions used from several threads at once: deleting and opening
// one file, and a handle closed while another thread is still reading through it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "support/scratch_folder.h"

using iotest::MakeFile;
using iotest::ScratchFolder;
using iotest::Wide;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE OpenExisting(const std::u16string &path) {
  return CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

// Windows lets either the delete or the open win, never both: a handle that was
// opened is never left naming a file that the delete removed.
TEST(Win32FilesThreads, DeleteAndOpenOfOneFileNeverBothSucceed) {
  ScratchFolder dir;
  const std::string file = dir / "f.bin";
  const std::u16string wide = Wide(file);
  int both = 0;
  const int rounds = 1000;
  for (int i = 0; i < rounds; ++i) {
    MakeFile(file, "data");
    std::atomic<bool> go{false};
    BOOL deleted = FALSE;
    HANDLE opened = INVALID_HANDLE_VALUE;
    std::thread remover([&] {
      while (!go) {
      }
      deleted = DeleteFileW(wide.c_str());
    });
    std::thread opener([&] {
      while (!go) {
      }
      opened = OpenExisting(wide);
    });
    go = true;
    remover.join();
    opener.join();
    if (deleted && opened != INVALID_HANDLE_VALUE) ++both;
    if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
    DeleteFileW(wide.c_str());
  }
  EXPECT_EQ(both, 0) << "rounds in which both the delete and the open succeeded, of " << rounds;
}

// A read in flight when its handle is closed still reads its own file, never one
// opened meanwhile by another thread (which may get the same descriptor number).
TEST(Win32FilesThreads, ReadThroughAClosedHandleNeverReachesAnotherFile) {
  ScratchFolder dir;
  const std::u16string mine = Wide(dir / "mine.bin");
  const std::u16string other = Wide(dir / "other.bin");
  MakeFile(dir / "mine.bin", std::string(4096, 'm'));
  MakeFile(dir / "other.bin", std::string(4096, 'o'));
  int foreign = 0;
  const int rounds = 3000;
  for (int i = 0; i < rounds; ++i) {
    HANDLE h = OpenExisting(mine);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::atomic<bool> reading{false};
    std::thread reader([&] {
      reading = true;
      char c;
      DWORD got;
      while (ReadFile(h, &c, 1, &got, nullptr)) {
        if (got == 0) SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        if (got == 1 && c != 'm') ++foreign;
      }
    });
    while (!reading) {
    }
    CloseHandle(h);
    HANDLE o = OpenExisting(other);
    reader.join();
    if (o != INVALID_HANDLE_VALUE) CloseHandle(o);
  }
  EXPECT_EQ(foreign, 0) << "bytes read from another file, in " << rounds << " rounds";
}
