// The platform's Win32 file functions over POSIX: dispositions, the read-only
// attribute, share modes, file pointers, error codes and path text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "support/scratch_folder.h"

using iotest::Contents;
using iotest::Exists;
using iotest::MakeFile;
using iotest::ScratchFolder;
using iotest::Wide;

namespace {

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE Open(const std::string &path, DWORD access, DWORD share, DWORD disposition,
            DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  std::u16string wide = Wide(path);
  return CreateFileW(wide.c_str(), access, share, nullptr, disposition, attributes, nullptr);
}

// The last error of a call that must fail.
DWORD ErrorOfFailedOpen(const std::string &path, DWORD access, DWORD disposition) {
  SetLastError(0);
  HANDLE h = Open(path, access, kShareAll, disposition);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return 0;
  }
  return GetLastError();
}

bool Write(HANDLE h, const std::string &text) {
  DWORD written = 0;
  return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

std::string Read(HANDLE h, DWORD count) {
  std::string buffer(count, '\0');
  DWORD read = 0;
  if (!ReadFile(h, &buffer[0], count, &read, nullptr)) return "<failed>";
  buffer.resize(read);
  return buffer;
}

// Two handles of one file, the second opened while the first is open: allowed exactly when
// each one's share mode admits the other's access, as Windows has it.
struct ShareCase {
  DWORD firstAccess, firstShare, secondAccess, secondShare;
  bool allowed;
};
const ShareCase kShareCases[] = {
    {GENERIC_READ, kShareAll, kReadWrite, kShareAll, true},
    {GENERIC_READ, 0, GENERIC_READ, kShareAll, false},
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, kShareAll, true},
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kShareAll, false},
    {GENERIC_WRITE, FILE_SHARE_WRITE, GENERIC_READ, kShareAll, false},
    {GENERIC_WRITE, FILE_SHARE_WRITE, GENERIC_WRITE, kShareAll, true},
    // The new handle's share must admit what the open one does.
    {GENERIC_READ, kShareAll, GENERIC_READ, FILE_SHARE_WRITE, false},
    {GENERIC_WRITE, kShareAll, GENERIC_READ, FILE_SHARE_READ, false},
    {GENERIC_READ, kShareAll, GENERIC_READ, FILE_SHARE_READ, true},
    // Share read only (open mode 0x20) admits readers, never a second writer.
    {kReadWrite, FILE_SHARE_READ, GENERIC_READ, kShareAll, true},
    {kReadWrite, FILE_SHARE_READ, kReadWrite, kShareAll, false},
    {kReadWrite, FILE_SHARE_READ, kReadWrite, FILE_SHARE_READ, false},
    {GENERIC_READ, FILE_SHARE_READ, kReadWrite, FILE_SHARE_READ, false},
    {kReadWrite, 0, GENERIC_READ, kShareAll, false},
    {kReadWrite, kShareAll, kReadWrite, kShareAll, true},
};

}  // namespace

TEST(Win32Files, DispositionsCreateReplaceAndRefuse) {
  ScratchFolder dir;
  const std::string file = dir / "a.bin";

  HANDLE h = Open(file, kReadWrite, kShareAll, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(h, "first"));
  ASSERT_TRUE(CloseHandle(h));

  EXPECT_EQ(ErrorOfFailedOpen(file, kReadWrite, CREATE_NEW), DWORD(ERROR_FILE_EXISTS));
  EXPECT_EQ(Contents(file), "first");

  h = Open(file, GENERIC_READ, kShareAll, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Read(h, 64), "first");
  CloseHandle(h);

  // Replacing tells, through the last error of the success, that the file was there.
  SetLastError(0);
  h = Open(file, kReadWrite, kShareAll, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read(h, 64), "");
  CloseHandle(h);
  EXPECT_EQ(Contents(file), "");
}

// Windows tells a missing file from a missing folder; the driver maps both its own way.
TEST(Win32Files, MissingFileAndMissingFolderDiffer) {
  ScratchFolder dir;
  MakeFile(dir / "plain", "x");
  struct Case {
    std::string path;
    DWORD disposition;
    DWORD error;
  };
  const Case cases[] = {
      {dir / "none.bin", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {dir / "no/none.bin", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {dir / "no/none.bin", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {dir / "no/none.bin", CREATE_NEW, ERROR_PATH_NOT_FOUND},
      {dir / "plain/none.bin", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},  // a file on the way
      {"", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {dir / std::string(300, 'n'), CREATE_ALWAYS, ERROR_FILENAME_EXCED_RANGE},
      {dir.Path(), OPEN_EXISTING, ERROR_ACCESS_DENIED},  // a folder is no file
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path + " disposition " + std::to_string(c.disposition));
    EXPECT_EQ(ErrorOfFailedOpen(c.path, GENERIC_READ, c.disposition), c.error);
  }
  EXPECT_FALSE(Exists(dir / "no"));
}

// A file that grants nobody write access carries the read-only attribute. Windows
// refuses to write it even to administrators, so root is refused too.
TEST(Win32Files, ReadOnlyFileRefusesWritingEvenToRoot) {
  ScratchFolder dir;
  const std::string file = dir / "ro.bin";
  MakeFile(file, "keep", 0444);

  EXPECT_EQ(ErrorOfFailedOpen(file, kReadWrite, OPEN_EXISTING), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ErrorOfFailedOpen(file, GENERIC_WRITE, OPEN_EXISTING), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ErrorOfFailedOpen(file, GENERIC_READ, CREATE_ALWAYS), DWORD(ERROR_ACCESS_DENIED));
  std::u16string wide = Wide(file);
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(wide.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Contents(file), "keep");

  HANDLE h = Open(file, GENERIC_READ, kShareAll, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Read(h, 16), "keep");
  SetLastError(0);
  EXPECT_FALSE(Write(h, "x"));  // the handle has no write access
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

TEST(Win32Files, ReadOnlyAttributeAtCreateMakesReadOnlyFile) {
  ScratchFolder dir;
  const std::string file = dir / "made.bin";
  HANDLE h = Open(file, kReadWrite, kShareAll, CREATE_NEW,
                  FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(h, "new"));  // the creating handle keeps the rights it asked for
  CloseHandle(h);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(Contents(file), "new");
  EXPECT_EQ(ErrorOfFailedOpen(file, kReadWrite, OPEN_EXISTING), DWORD(ERROR_ACCESS_DENIED));

  // Overwriting a writable file with the attribute replaces its attributes.
  MakeFile(dir / "old.bin", "old");
  h = Open(dir / "old.bin", GENERIC_READ, kShareAll, CREATE_ALWAYS,
           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  ASSERT_EQ(stat((dir / "old.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(st.st_size, 0);
}

// Share modes hold between the handles of this process, checked both ways.
TEST(Win32Files, ShareModesBetweenHandles) {
  ScratchFolder dir;
  const std::string file = dir / "shared.bin";
  MakeFile(file, "data");
  for (const ShareCase &c : kShareCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                      << c.secondAccess << "/" << c.secondShare);
    HANDLE first = Open(file, c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    SetLastError(0);
    HANDLE second = Open(file, c.secondAccess, c.secondShare, OPEN_EXISTING);
    if (c.allowed) {
      EXPECT_NE(second, INVALID_HANDLE_VALUE);
    } else {
      EXPECT_EQ(second, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    CloseHandle(first);
  }

  // Replacing a file counts as writing it, and a file open without FILE_SHARE_DELETE
  // cannot be deleted; both work again once the handle is closed.
  HANDLE reader = Open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ErrorOfFailedOpen(file, GENERIC_READ, CREATE_ALWAYS), DWORD(ERROR_SHARING_VIOLATION));
  std::u16string wide = Wide(file);
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(wide.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Contents(file), "data");
  CloseHandle(reader);
  EXPECT_TRUE(DeleteFileW(wide.c_str()));
  EXPECT_FALSE(Exists(file));
}

// The same table with the first handle held by another process: its share mode is seen through
// the locks that mark it, as far as Linux locks carry it.
TEST(Win32Files, ShareModesHoldAcrossProcesses) {
  ScratchFolder dir;
  const std::string file = dir / "shared.bin";
  MakeFile(file, "data");
  for (const ShareCase &c : kShareCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                      << c.secondAccess << "/" << c.secondShare << " in another process");
    int opened[2], done[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(done[1]);  // the parent's close of its end then ends the wait below
      HANDLE first = Open(file, c.firstAccess, c.firstShare, OPEN_EXISTING);
      const char ok = first != INVALID_HANDLE_VALUE ? 'y' : 'n';
      char wait;
      if (write(opened[1], &ok, 1) != 1 || read(done[0], &wait, 1) < 0) _exit(1);
      _exit(0);
    }
    close(done[0]);
    close(opened[1]);
    char ok = 0;
    ASSERT_EQ(read(opened[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    SetLastError(0);
    HANDLE second = Open(file, c.secondAccess, c.secondShare, OPEN_EXISTING);
    if (c.allowed) {
      EXPECT_NE(second, INVALID_HANDLE_VALUE);
    } else {
      EXPECT_EQ(second, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    close(done[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(opened[0]);
  }
  // Once the other process has let the file go, every mode opens again.
  HANDLE alone = Open(file, kReadWrite, 0, OPEN_EXISTING);
  EXPECT_NE(alone, INVALID_HANDLE_VALUE);
  CloseHandle(alone);
}

TEST(Win32Files, FilePointerWithoutHighPart) {
  ScratchFolder dir;
  HANDLE h = Open(dir / "p.bin", kReadWrite, kShareAll, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Write(h, "0123456789"));

  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 10u);
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_CURRENT), 6u);
  SetLastError(0);
  EXPECT_EQ(SetFilePointer(h, -7, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(Read(h, 2), "67");  // a refused move leaves the position alone

  SetLastError(0);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 3), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // Past the end is allowed; without a high part the position must stay below 2^32 - 1.
  EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_BEGIN), 0x7FFFFFFFu);
  EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_CURRENT), 0xFFFFFFFEu);
  SetLastError(0);
  EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // With a high part the position is 64 bits wide.
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  high = 0;
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 5u);
  EXPECT_EQ(high, 1);
  CloseHandle(h);
  EXPECT_EQ(Contents(dir / "p.bin"), "0123456789");
}

// Each handle has a position of its own, which its reads and writes advance and a cut leaves
// alone; another handle's writes and cuts show at once, in what it reads and in the file's end.
TEST(Win32Files, EachHandleKeepsItsOwnPosition) {
  ScratchFolder dir;
  const std::string file = dir / "two.bin";
  HANDLE a = Open(file, kReadWrite, kShareAll, CREATE_NEW);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  HANDLE b = Open(file, kReadWrite, kShareAll, OPEN_EXISTING);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Write(a, "abcdef"));
  EXPECT_EQ(Read(b, 3), "abc");
  EXPECT_EQ(SetFilePointer(a, 0, nullptr, FILE_CURRENT), 6u);
  EXPECT_EQ(SetFilePointer(b, 0, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(b, -3, nullptr, FILE_CURRENT), 3u);
  ASSERT_TRUE(Write(b, "XY"));
  ASSERT_TRUE(Write(a, "g"));
  EXPECT_EQ(Contents(file), "abcXYfg");
  // Past the end, a write leaves zeros before it.
  EXPECT_EQ(SetFilePointer(a, 10, nullptr, FILE_BEGIN), 10u);
  ASSERT_TRUE(Write(a, "z"));
  EXPECT_EQ(SetFilePointer(b, 0, nullptr, FILE_END), 11u);
  EXPECT_EQ(Contents(file), std::string("abcXYfg\0\0\0z", 11));
  // A cut at b's position; a keeps its own, past the new end.
  EXPECT_EQ(SetFilePointer(b, 5, nullptr, FILE_BEGIN), 5u);
  EXPECT_TRUE(SetEndOfFile(b));
  EXPECT_EQ(SetFilePointer(b, 0, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(SetFilePointer(a, 0, nullptr, FILE_CURRENT), 11u);
  EXPECT_EQ(Read(a, 4), "");
  EXPECT_EQ(SetFilePointer(a, 0, nullptr, FILE_END), 5u);
  EXPECT_EQ(SetFilePointer(a, -2, nullptr, FILE_CURRENT), 3u);
  EXPECT_EQ(Read(a, 4), "XY");
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_EQ(Contents(file), "abcXY");
}

// A read-only handle knows its file's size from the open; a read still meets the file as it
// stands when another handle has made it longer or shorter since.
TEST(Win32Files, AReadOnlyHandleReadsTheFileAsItStandsNow) {
  ScratchFolder dir;
  const std::string file = dir / "changing.bin";
  MakeFile(file, "0123456789");
  struct Change {
    std::string bytes;     // the file's contents once the writer is done
    DWORD at;              // where the reader then reads
    std::string expected;  // what a read of 64 bytes gives
  };
  const Change changes[] = {
      {"0123456789abcdef", 4, "456789abcdef"},  // longer: the new bytes follow the old end
      {"0123456789abcdef", 10, "abcdef"},       // from the old end itself
      {"01234", 2, "234"},                      // shorter
      {"0123456789", 10, ""},                   // as at the open, read at its end
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.bytes + " at " + std::to_string(c.at));
    MakeFile(file, "0123456789");
    HANDLE reader = Open(file, GENERIC_READ, kShareAll, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE writer = Open(file, kReadWrite, kShareAll, TRUNCATE_EXISTING);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Write(writer, c.bytes));
    CloseHandle(writer);
    EXPECT_EQ(SetFilePointer(reader, LONG(c.at), nullptr, FILE_BEGIN), c.at);
    EXPECT_EQ(Read(reader, 64), c.expected);
    EXPECT_EQ(SetFilePointer(reader, 0, nullptr, FILE_CURRENT), c.at + c.expected.size());
    CloseHandle(reader);
  }
}

TEST(Win32Files, AccessOfTheHandleGovernsReadWriteAndCut) {
  ScratchFolder dir;
  const std::string file = dir / "c.bin";
  MakeFile(file, "abcdef");
  HANDLE writer = Open(file, GENERIC_WRITE, kShareAll, OPEN_EXISTING);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_EQ(Read(writer, 2), "<failed>");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetFilePointer(writer, 3, nullptr, FILE_BEGIN), 3u);
  EXPECT_TRUE(SetEndOfFile(writer));
  EXPECT_EQ(Contents(file), "abc");
  CloseHandle(writer);

  HANDLE reader = Open(file, GENERIC_READ, kShareAll, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Read(reader, 10), "abc");
  EXPECT_EQ(Read(reader, 10), "");  // the end reads as 0 bytes, not a failure
  CloseHandle(reader);
}

// A handle is a number of the open-file table: a closed or made-up one is refused.
TEST(Win32Files, StaleAndUnknownHandlesAreRefused) {
  ScratchFolder dir;
  HANDLE h = Open(dir / "h.bin", kReadWrite, kShareAll, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(h));
  char byte;
  DWORD n = 7;
  for (HANDLE bad : {h, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReadFile(bad, &byte, 1, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(WriteFile(bad, &byte, 1, &n, nullptr));
    EXPECT_EQ(SetFilePointer(bad, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
}

TEST(Win32Files, PathsAreUtf16AndInvalidTextFailsCleanly) {
  ScratchFolder dir;
  // "é" and an emoji (a surrogate pair) become UTF-8 in the file system.
  const std::string name = "caf\xC3\xA9-\xF0\x9F\x98\x80.pcx";
  HANDLE h = Open(dir / name, kReadWrite, kShareAll, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(Exists(dir / name));

  std::u16string broken = Wide(dir / "bad");
  broken.push_back(u'\xD800');  // a lone high surrogate
  broken += u".pcx";
  for (DWORD disposition : {DWORD(CREATE_ALWAYS), DWORD(OPEN_EXISTING)}) {
    SetLastError(0);
    EXPECT_EQ(CreateFileW(broken.c_str(), kReadWrite, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
  }
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(broken.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(Win32Files, DeleteFileErrors) {
  ScratchFolder dir;
  struct Case {
    std::string path;
    DWORD error;
  };
  const Case cases[] = {
      {dir / "none", ERROR_FILE_NOT_FOUND},
      {dir / "no/none", ERROR_PATH_NOT_FOUND},
      {dir.Path(), ERROR_ACCESS_DENIED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    std::u16string wide = Wide(c.path);
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(wide.c_str()));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(Win32Files, TooManyOpenFiles) {
  ScratchFolder dir;
  MakeFile(dir / "f", "x");
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  struct rlimit low = limit;
  low.rlim_cur = 32;  // this process runs this test case alone
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<HANDLE> open;
  DWORD error = 0;
  for (int i = 0; i < 64; ++i) {
    HANDLE h = Open(dir / "f", GENERIC_READ, kShareAll, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      break;
    }
    open.push_back(h);
  }
  for (HANDLE h : open) CloseHandle(h);
  setrlimit(RLIMIT_NOFILE, &limit);
  EXPECT_EQ(error, DWORD(ERROR_TOO_MANY_OPEN_FILES));
}

// Each function asks the fault switch first: it fails with the armed error and does nothing.
TEST(Win32Files, InjectedFaultsFailBeforeAnyEffect) {
  ScratchFolder dir;
  const std::string file = dir / "f.bin";
  MakeFile(file, "abc");
  std::u16string wide = Wide(file);
  HANDLE h = Open(file, kReadWrite, kShareAll, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[4];
  DWORD n;
  const DWORD armed = ERROR_LOCK_VIOLATION;

  PlatformFaultArm(PlatformCall::Open, 1, armed);
  EXPECT_EQ(Open(dir / "new.bin", kReadWrite, kShareAll, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), armed);
  EXPECT_FALSE(Exists(dir / "new.bin"));

  PlatformFaultArm(PlatformCall::Read, 1, armed);
  EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), armed);

  PlatformFaultArm(PlatformCall::Write, 1, armed);
  EXPECT_FALSE(WriteFile(h, "z", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), armed);

  PlatformFaultArm(PlatformCall::Write, 1, armed);
  EXPECT_FALSE(SetEndOfFile(h));

  PlatformFaultArm(PlatformCall::Seek, 1, armed);
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), armed);

  PlatformFaultArm(PlatformCall::Delete, 1, armed);
  EXPECT_FALSE(DeleteFileW(wide.c_str()));

  PlatformFaultArm(PlatformCall::Close, 1, armed);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), armed);
  PlatformFaultDisarm();

  // The handle survived its failed close, at the start, with the file untouched.
  EXPECT_EQ(Read(h, 4), "abc");
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(Contents(file), "abc");
}
