// The built-in I/O functions on real local files: streams, the deferred reopen for
// write, "file://" paths, result codes of each failing step, and long paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "io/builtin.h"
#include "io/stream.h"
#include "platform/fault_injection.h"
#include "support/scratch_folder.h"

using iotest::Contents;
using iotest::Exists;
using iotest::MakeFile;
using iotest::NativePath;
using iotest::ScratchFolder;
using iotest::Wide;

namespace {

constexpr int32_t kCreateNew = 0x8000;

int32_t Create(const std::string &path, int32_t flags = 0) {
  WideString wide = Wide(path);
  return BuiltinCreate(wide.c_str(), FORMAT_PCX, IO_TYPE_CODE_ZANV, nullptr, flags);
}

int32_t Open(const std::string &path, int32_t mode) {
  WideString wide = Wide(path);
  return BuiltinOpen(wide.c_str(), FORMAT_PCX, IO_TYPE_CODE_ZANV, nullptr, mode);
}

int32_t Remove(const std::string &path) {
  WideString wide = Wide(path);
  return BuiltinRemove(wide.c_str(), 0);
}

int32_t Write(int32_t handle, const std::string &text) {
  return BuiltinWrite(handle, text.data(), static_cast<int32_t>(text.size()));
}

// Up to count bytes read from the stream, or "<code>" for a failed read.
std::string Read(int32_t handle, int32_t count) {
  std::string buffer(static_cast<size_t>(count), '\0');
  int32_t n = BuiltinRead(handle, &buffer[0], count);
  if (n < 0) return "<" + std::to_string(n) + ">";
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

WideString PathOf(int32_t handle) {
  const IoStream *stream = StreamOf(handle);
  return stream->path ? WideString(stream->path) : WideString();
}

}  // namespace

TEST(LocalFiles, CreateWriteSeekReadClose) {
  ScratchFolder dir;
  const std::string file = dir / "a.pcx";
  int32_t h = Create(file);
  ASSERT_GT(h, 0);
  // The handle is the record's address halved, and a created stream needs no reopening.
  EXPECT_EQ(StreamHandle(StreamOf(h)), h);
  EXPECT_EQ(StreamOf(h)->reopenForWrite, 0);
  EXPECT_EQ(Write(h, "hello, pcx"), 0);
  EXPECT_EQ(BuiltinSeek(h, 0, 2), 10);
  EXPECT_EQ(Read(h, 4), "");  // at the end
  EXPECT_EQ(BuiltinSeek(h, 7, 0), 7);
  EXPECT_EQ(Read(h, 10), "pcx");
  EXPECT_EQ(BuiltinSeek(h, -5, 1), 5);
  EXPECT_EQ(Read(h, 2), ", ");
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "hello, pcx");
  EXPECT_EQ(BuiltinClose(0), 0);

  // Replacing empties it; read-only creation gives a stream that cannot write.
  h = Create(file, 0x1);
  ASSERT_GT(h, 0);
  EXPECT_EQ(Write(h, "x"), RC_ACCESS_DENIED);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

// A created file's appended bytes may wait in memory, but every call sees them, and a write
// before the file's end (what a page close writes last) leaves everything written so far in the
// file. A flush that fails is told by the call that made it and by every later write, read and
// cut, and the close tells the failure of its own flush: no lost byte passes for written.
TEST(LocalFiles, ACreatedFileTellsEveryBytePutAsideOrLost) {
  ScratchFolder dir;
  const std::string file = dir / "w.pcx";
  int32_t h = Create(file);
  ASSERT_GT(h, 0);
  ASSERT_EQ(Write(h, "T"), 0);
  ASSERT_EQ(Write(h, "abc"), 0);
  EXPECT_EQ(BuiltinSeek(h, 0, 2), 4);  // the end includes bytes not yet in the file
  EXPECT_EQ(BuiltinSeek(h, 1, 0), 1);
  EXPECT_EQ(Read(h, 10), "abc");
  EXPECT_EQ(Write(h, "de"), 0);
  EXPECT_EQ(BuiltinSeek(h, 0, 0), 0);
  EXPECT_EQ(Write(h, "X"), 0);
  EXPECT_EQ(Contents(file), "Xabcde");
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "Xabcde");

  struct Case {
    const char *what;
    bool failsAtClose;  // the close makes the flush that fails, else a write before the end does
  };
  for (const Case &c : {Case{"at a write before the end", false}, Case{"at the close", true}}) {
    SCOPED_TRACE(c.what);
    h = Create(file);
    ASSERT_GT(h, 0);
    ASSERT_EQ(Write(h, "T"), 0);
    ASSERT_EQ(Write(h, "abc"), 0);
    PlatformFaultArm(PlatformCall::Write, 1, ERROR_DISK_FULL);
    if (c.failsAtClose) {
      EXPECT_EQ(BuiltinClose(h), RC_DISK_FULL);
      PlatformFaultDisarm();
    } else {
      EXPECT_EQ(BuiltinSeek(h, 0, 0), 0);
      EXPECT_EQ(Write(h, "X"), RC_DISK_FULL);
      PlatformFaultDisarm();
      EXPECT_EQ(Write(h, "Y"), RC_DISK_FULL);
      EXPECT_EQ(Read(h, 1), "<" + std::to_string(RC_DISK_FULL) + ">");
      EXPECT_EQ(BuiltinSetEnd(h), RC_DISK_FULL);
      EXPECT_EQ(BuiltinClose(h), 0);  // told already
    }
    EXPECT_EQ(Contents(file), "T");
  }
}

// Opened with write access, a local file is read first and reopened at the first
// write, at the position reads had reached.
TEST(LocalFiles, ReopenForWriteWritesWhereReadsStopped) {
  ScratchFolder dir;
  const std::string file = dir / "r.pcx";
  MakeFile(file, "abcdefgh");
  int32_t h = Open(file, 2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(StreamOf(h)->reopenForWrite, 1);
  EXPECT_EQ(Read(h, 3), "abc");
  EXPECT_EQ(Write(h, "XY"), 0);
  EXPECT_EQ(StreamOf(h)->reopenForWrite, 0);
  EXPECT_EQ(Read(h, 10), "fgh");
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "abcXYfgh");

  // A write of 0 bytes writes nothing but completes the reopening.
  h = Open(file, 1);
  ASSERT_GT(h, 0);
  EXPECT_EQ(BuiltinSeek(h, 6, 0), 6);
  EXPECT_EQ(BuiltinWrite(h, nullptr, 0), 0);
  EXPECT_EQ(StreamOf(h)->reopenForWrite, 0);
  EXPECT_EQ(StreamOf(h)->access, GENERIC_WRITE);
  EXPECT_EQ(Write(h, "!"), 0);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "abcXYf!h");
}

// The reopening for write reaches the file that was opened, or none: a relative path
// is made absolute at the open, and a path that names another file by the first
// write (renamed or replaced meanwhile) is refused.
TEST(LocalFiles, ReopenForWriteReachesTheFileThatWasOpened) {
  ScratchFolder dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "a"));
  ASSERT_TRUE(std::filesystem::create_directory(dir / "b"));
  MakeFile(dir / "a/doc.pcx", "aaaaaa");
  MakeFile(dir / "b/doc.pcx", "bbbbbb");
  const std::filesystem::path before = std::filesystem::current_path();

  std::filesystem::current_path(dir / "a");
  int32_t h = Open("doc.pcx", 2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(PathOf(h), Wide(NativePath(dir / "a/doc.pcx")));
  EXPECT_EQ(Read(h, 2), "aa");
  std::filesystem::current_path(dir / "b");
  EXPECT_EQ(Write(h, "XY"), 0);
  EXPECT_EQ(BuiltinClose(h), 0);
  std::filesystem::current_path(before);
  EXPECT_EQ(Contents(dir / "a/doc.pcx"), "aaXYaa");
  EXPECT_EQ(Contents(dir / "b/doc.pcx"), "bbbbbb");

  // Replaced by another file between the open and the first write.
  h = Open(dir / "a/doc.pcx", 2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(Read(h, 2), "aa");
  MakeFile(dir / "new.pcx", "nnnnnn");
  ASSERT_EQ(rename((dir / "new.pcx").c_str(), (dir / "a/doc.pcx").c_str()), 0);
  EXPECT_EQ(Write(h, "ZZ"), RC_OPEN_FAILED);
  EXPECT_EQ(StreamOf(h)->reopenForWrite, 1);
  EXPECT_EQ(Write(h, "ZZ"), RC_BAD_HANDLE);  // the stream holds no file any more
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(dir / "a/doc.pcx"), "nnnnnn");
}

// Runs as root in the test container: the read-only attribute holds there too.
TEST(LocalFiles, ReadOnlyFileOpenedForReadAndWrite) {
  ScratchFolder dir;
  const std::string file = dir / "ro.pcx";
  MakeFile(file, "0123456789", 0444);
  int32_t h = Open(file, 2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(Read(h, 4), "0123");
  EXPECT_EQ(Write(h, "zz"), RC_WRITE_FAILED);  // downgraded to reading
  EXPECT_EQ(StreamOf(h)->access, GENERIC_READ);
  EXPECT_EQ(Read(h, 3), "456");
  EXPECT_EQ(Write(h, "zz"), RC_ACCESS_DENIED);  // reopened for reading again, write refused
  EXPECT_EQ(StreamOf(h)->reopenForWrite, 1);
  EXPECT_EQ(Read(h, 10), "789");
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "0123456789");
}

// The reopening asks the system for write access under the stream's share mode.
TEST(LocalFiles, ReopenRespectsOtherStreamsShareModes) {
  ScratchFolder dir;
  const std::string file = dir / "s.pcx";
  MakeFile(file, "shared");
  int32_t denyWrite = Open(file, 0x20);  // read, others may only read
  ASSERT_GT(denyWrite, 0);
  EXPECT_EQ(Open(file, 0x10), RC_OPEN_FAILED);  // deny all conflicts with the open reader
  int32_t h = Open(file, 2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(Write(h, "S"), RC_WRITE_FAILED);
  EXPECT_EQ(Read(h, 6), "shared");
  EXPECT_EQ(BuiltinClose(denyWrite), 0);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "shared");
}

// Two read-write streams of one file, each with one of the sharing values. A stream opens for
// reading and reopens for writing at its first write, so the second open is checked against the
// first's read and the first's write against the second stream: no two streams ever write while
// either's sharing forbids it. The same table holds on Windows itself.
TEST(LocalFiles, SharingOfTwoReadWriteStreams) {
  ScratchFolder dir;
  const std::string file = dir / "s.pcx";
  MakeFile(file, "shared");
  const int32_t modes[] = {0x02, 0x12, 0x22, 0x32, 0x42};
  // Row: the first stream's mode; column: the second's. 'w': the second opens and the first
  // then writes; 'o': the second opens, the first's write is refused; '-': the second is refused.
  const char *const expected[] = {
      "w-o-w", "-----", "w-o-w", "-----", "w-o-w",
  };
  for (size_t i = 0; i < 5; ++i) {
    for (size_t j = 0; j < 5; ++j) {
      SCOPED_TRACE(::testing::Message() << std::hex << "0x" << modes[i] << " then 0x" << modes[j]);
      const char want = expected[i][j];
      int32_t first = Open(file, modes[i]);
      ASSERT_GT(first, 0);
      int32_t second = Open(file, modes[j]);
      EXPECT_EQ(second > 0, want != '-') << second;
      if (want == '-') {
        EXPECT_EQ(second, RC_OPEN_FAILED);
      }
      const int32_t wrote = Write(first, "S");
      EXPECT_EQ(wrote, want == 'o' ? RC_WRITE_FAILED : 0);
      if (second > 0) {
        EXPECT_EQ(BuiltinClose(second), 0);
      }
      EXPECT_EQ(BuiltinClose(first), 0);
      // Read once both are closed: a reader is itself refused by a stream that denies reading.
      EXPECT_EQ(Contents(file), wrote == 0 ? "Shared" : "shared");
      MakeFile(file, "shared");
    }
  }
}

TEST(LocalFiles, FileSchemeInAnyLetterCaseIsDropped) {
  ScratchFolder dir;
  const std::string file = dir / "u.pcx";
  MakeFile(file, "url");
  for (const char *scheme : {"file://", "FILE://", "FiLe://"}) {
    SCOPED_TRACE(scheme);
    int32_t h = Open(scheme + file, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(PathOf(h), Wide(file));  // the rest, as given: a stream that only reads is never reopened
    EXPECT_EQ(Read(h, 8), "url");
    EXPECT_EQ(BuiltinClose(h), 0);
    // One that may write keeps the absolute path its reopening needs.
    h = Open(scheme + file, 2);
    ASSERT_GT(h, 0);
    EXPECT_EQ(PathOf(h), Wide(NativePath(file)));
    EXPECT_EQ(Read(h, 8), "url");
    EXPECT_EQ(BuiltinClose(h), 0);
  }
  EXPECT_EQ(Open("file:" + file, 0), RC_OPEN_FAILED);  // only "file://" is dropped
  EXPECT_LT(Remove("file://" + file), 0);            // remove takes the path as it stands
  EXPECT_TRUE(Exists(file));
}

TEST(LocalFiles, ResultCodesOfFailures) {
  ScratchFolder dir;
  MakeFile(dir / "there.pcx", "keep");
  MakeFile(dir / "ro.pcx", "keep", 0444);
  struct Case {
    const char *what;
    int32_t result;
    int32_t expected;
  };
  const Case cases[] = {
      {"open of a missing file", Open(dir / "none.pcx", 0), RC_OPEN_FAILED},
      {"open of a folder", Open(dir.Path(), 0), RC_OPEN_FAILED},
      {"create in a missing folder", Create(dir / "no/new.pcx"), RC_FILE_NOT_FOUND},
      {"create new over a file", Create(dir / "there.pcx", kCreateNew), RC_CREATE_FAILED},
      {"replace of a read-only file", Create(dir / "ro.pcx"), RC_ACCESS_DENIED},
      {"remove of a missing file", Remove(dir / "none.pcx"), RC_FILE_NOT_FOUND},
      {"remove of a read-only file", Remove(dir / "ro.pcx"), RC_ACCESS_DENIED},
      {"create with no path", BuiltinCreate(nullptr, 0, 0, nullptr, 0), RC_BAD_PARAMETER},
      {"open with no path", BuiltinOpen(nullptr, 0, 0, nullptr, 0), RC_OPEN_FAILED},
  };
  for (const Case &c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(Contents(dir / "there.pcx"), "keep");
  EXPECT_EQ(Contents(dir / "ro.pcx"), "keep");

  MakeFile(dir / "gone.pcx", "x");
  EXPECT_EQ(Remove(dir / "gone.pcx"), 0);
  EXPECT_FALSE(Exists(dir / "gone.pcx"));
}

TEST(LocalFiles, SeekLimitsAndBadArguments) {
  ScratchFolder dir;
  int32_t h = Create(dir / "k.pcx");
  ASSERT_GT(h, 0);
  ASSERT_EQ(Write(h, "12345"), 0);
  EXPECT_EQ(BuiltinSeek(h, -1, 0), RC_SEEK_FAILED);  // before the start
  EXPECT_EQ(BuiltinSeek(h, 0, 1), 5);
  EXPECT_EQ(BuiltinSeek(h, 0, 7), RC_BAD_PARAMETER);  // no such origin
  // Positions past 2^31 - 1 cannot be told from result codes: refused.
  EXPECT_EQ(BuiltinSeek(h, INT32_MAX, 0), INT32_MAX);
  EXPECT_EQ(BuiltinSeek(h, 1, 1), RC_SEEK_FAILED);
  EXPECT_EQ(BuiltinRead(h, nullptr, -1), RC_BAD_PARAMETER);
  EXPECT_EQ(BuiltinWrite(h, "x", -1), RC_BAD_PARAMETER);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(dir / "k.pcx"), "12345");
}

// Paths longer than 260 units are kept whole: nothing is cut or overflows.
TEST(LocalFiles, LongPathsOpenAndReopen) {
  ScratchFolder dir;
  std::string folder = dir.Path();
  for (int i = 0; i < 7; ++i) {
    folder += "/" + std::string(60, static_cast<char>('a' + i));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
  }
  const std::string file = folder + "/long.pcx";
  ASSERT_GT(file.size(), 400u);
  MakeFile(file, "long");
  int32_t h = Open("file://" + file, 2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(PathOf(h), Wide(NativePath(file)));
  EXPECT_EQ(BuiltinSeek(h, 0, 2), 4);
  EXPECT_EQ(Write(h, "er"), 0);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "longer");
}

TEST(LocalFiles, SetEndCutsAtThePosition) {
  ScratchFolder dir;
  const std::string file = dir / "cut.pcx";
  MakeFile(file, "0123456789");
  int32_t h = Open(file, 2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(Read(h, 6), "012345");
  EXPECT_EQ(BuiltinSetEnd(h), 0);  // completes the pending reopening first
  EXPECT_EQ(Write(h, "!"), 0);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "012345!");

  h = Open(file, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(BuiltinSetEnd(h), RC_ACCESS_DENIED);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "012345!");
}

// A failed close keeps the stream and its handle usable.
TEST(LocalFiles, FailedCloseKeepsTheStream) {
  ScratchFolder dir;
  MakeFile(dir / "c.pcx", "abc");
  int32_t h = Open(dir / "c.pcx", 0);
  ASSERT_GT(h, 0);
  PlatformFaultArm(PlatformCall::Close, 1, ERROR_INVALID_HANDLE);
  EXPECT_EQ(BuiltinClose(h), RC_BAD_HANDLE);
  PlatformFaultArm(PlatformCall::Close, 1, ERROR_WRITE_FAULT);
  EXPECT_EQ(BuiltinClose(h), RC_CLOSE_FAILED);
  PlatformFaultDisarm();
  EXPECT_EQ(Read(h, 3), "abc");
  EXPECT_EQ(BuiltinClose(h), 0);
}

// Each step of the reopening fails with its own default, leaving the stream as the
// step allows; every stream is still released by its close (the leak checker watches).
TEST(LocalFiles, FailingReopenStepsLeaveTheStreamUsable) {
  ScratchFolder dir;
  const std::string file = dir / "f.pcx";
  struct Case {
    const char *what;
    PlatformCall family;
    uint32_t countdown;
    bool repeat;
    int32_t expected;
    std::string readAfter;  // what a read of 3 bytes gives after the failure
  };
  const DWORD unmapped = ERROR_GEN_FAILURE;
  const Case cases[] = {
      {"position cannot be read", PlatformCall::Seek, 1, false, RC_SEEK_FAILED, "cde"},
      {"file cannot be closed", PlatformCall::Close, 1, false, RC_CLOSE_FAILED, "cde"},
      {"both opens fail", PlatformCall::Open, 1, true, RC_OPEN_FAILED, "<" + std::to_string(RC_BAD_HANDLE) + ">"},
      {"position cannot be set again", PlatformCall::Seek, 2, false, RC_SEEK_FAILED, "abc"},
      {"first open fails: downgrade", PlatformCall::Open, 1, false, RC_WRITE_FAILED, "cde"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MakeFile(file, "abcdef");
    int32_t h = Open(file, 2);
    ASSERT_GT(h, 0);
    ASSERT_EQ(Read(h, 2), "ab");
    PlatformFaultArm(c.family, c.countdown, unmapped, c.repeat);
    EXPECT_EQ(Write(h, "Z"), c.expected);
    PlatformFaultDisarm();
    EXPECT_EQ(StreamOf(h)->reopenForWrite, 1);
    EXPECT_EQ(Read(h, 3), c.readAfter);
    EXPECT_EQ(BuiltinClose(h), 0);
    EXPECT_EQ(Contents(file), "abcdef");
  }
}

TEST(LocalFiles, FailingCallsReportTheirDefaultsOrTheMappedError) {
  ScratchFolder dir;
  MakeFile(dir / "d.pcx", "data");
  int32_t h = Open(dir / "d.pcx", 0);
  ASSERT_GT(h, 0);
  char buffer[4];
  PlatformFaultArm(PlatformCall::Read, 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(BuiltinRead(h, buffer, 4), RC_READ_FAILED);
  PlatformFaultArm(PlatformCall::Read, 1, ERROR_LOCK_VIOLATION);
  EXPECT_EQ(BuiltinRead(h, buffer, 4), RC_LOCK_VIOLATION);
  PlatformFaultArm(PlatformCall::Seek, 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(BuiltinSeek(h, 1, 0), RC_SEEK_FAILED);
  PlatformFaultArm(PlatformCall::Seek, 1, ERROR_SHARING_BUFFER_EXCEEDED);
  EXPECT_EQ(BuiltinSeek(h, 1, 0), RC_SHARING_EXCEEDED);
  PlatformFaultDisarm();
  EXPECT_EQ(BuiltinClose(h), 0);

  int32_t w = Create(dir / "w.pcx");
  ASSERT_GT(w, 0);
  PlatformFaultArm(PlatformCall::Write, 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(Write(w, "x"), RC_WRITE_FAILED);
  PlatformFaultArm(PlatformCall::Write, 1, ERROR_DISK_FULL);
  EXPECT_EQ(Write(w, "x"), RC_DISK_FULL);
  PlatformFaultDisarm();
  EXPECT_EQ(BuiltinClose(w), 0);

  // No memory for the record: nothing is opened or created.
  PlatformFaultArm(PlatformCall::Memory, 1, ERROR_OUTOFMEMORY);
  EXPECT_EQ(Create(dir / "m.pcx"), RC_NO_MEMORY);
  PlatformFaultArm(PlatformCall::Memory, 1, ERROR_OUTOFMEMORY);
  EXPECT_EQ(Open(dir / "d.pcx", 0), RC_NO_MEMORY);
  // The path copy is the open's second allocation.
  PlatformFaultArm(PlatformCall::Memory, 2, ERROR_OUTOFMEMORY);
  EXPECT_EQ(Open(dir / "d.pcx", 0), RC_NO_MEMORY);
  PlatformFaultArm(PlatformCall::Delete, 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(Remove(dir / "d.pcx"), RC_DELETE_FAILED);
  PlatformFaultArm(PlatformCall::Open, 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(Create(dir / "m.pcx"), RC_CREATE_FAILED);
  PlatformFaultDisarm();
  EXPECT_FALSE(Exists(dir / "m.pcx"));
  EXPECT_TRUE(Exists(dir / "d.pcx"));
}

// A local file opened for reading is read in blocks: whatever the order of seeks (from the
// start, from the position, from the end) and reads (small, across a block's end, larger than
// a block, past the file's end), each gives what the file holds there; and the first write
// goes where the reads stopped, not where the file was read to.
TEST(LocalFiles, ReadsInBlocksGiveTheFileAsItLies) {
  ScratchFolder dir;
  const std::string file = dir / "blocks.dcx";
  struct Step {
    int32_t offset, origin, count;  // a seek, then a read of count bytes
  };
  auto readSteps = [&](const std::string &bytes, const std::vector<Step> &steps) {
    MakeFile(file, bytes);
    const int32_t size = static_cast<int32_t>(bytes.size());
    int32_t h = Open(file, 0);
    ASSERT_GT(h, 0);
    int32_t at = 0;
    for (const Step &s : steps) {
      SCOPED_TRACE(std::to_string(s.offset) + " from " + std::to_string(s.origin));
      const int32_t target =
          s.origin == FILE_BEGIN ? s.offset : s.origin == FILE_CURRENT ? at + s.offset : size + s.offset;
      ASSERT_EQ(BuiltinSeek(h, s.offset, s.origin), target);
      const std::string expected = bytes.substr(static_cast<size_t>(target), static_cast<size_t>(s.count));
      EXPECT_TRUE(Read(h, s.count) == expected);
      at = target + static_cast<int32_t>(expected.size());
      EXPECT_EQ(BuiltinSeek(h, 0, FILE_CURRENT), at);
    }
    EXPECT_EQ(BuiltinClose(h), 0);
  };
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  const int32_t size = static_cast<int32_t>(bytes.size());
  readSteps(bytes, {
      {0, FILE_BEGIN, 4},      {0, FILE_CURRENT, 128},    {0, FILE_CURRENT, 2000},  {0, FILE_BEGIN, 128},
      {4000, FILE_BEGIN, 300}, {-100, FILE_CURRENT, 50},  {0, FILE_CURRENT, 40000}, {32700, FILE_BEGIN, 200},
      {-10, FILE_END, 64},     {0, FILE_CURRENT, 16},     {-5000, FILE_END, 100},   {0, FILE_BEGIN, 70000},
      {36000, FILE_BEGIN, 10}, {-36000, FILE_CURRENT, 8}, {size, FILE_BEGIN, 4},    {1, FILE_BEGIN, 3},
  });
  // A small file, read whole at once: its end is known without asking.
  readSteps(bytes.substr(0, 3000), {
      {0, FILE_BEGIN, 4}, {0, FILE_BEGIN, 128}, {0, FILE_END, 0}, {-769, FILE_END, 1},
      {128, FILE_BEGIN, 5000}, {-1, FILE_END, 1}, {0, FILE_END, 8}, {2, FILE_BEGIN, 2},
  });

  int32_t h = Open(file, 2);  // reading and writing: read ahead until the first write reopens it
  ASSERT_GT(h, 0);
  EXPECT_EQ(Read(h, 10), bytes.substr(0, 10));
  EXPECT_EQ(Write(h, "XY"), 0);
  EXPECT_EQ(Read(h, 3), bytes.substr(12, 3));
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), bytes.substr(0, 10) + "XY" + bytes.substr(12, 3000 - 12));
}
