// The memory file module on its own: its I/O table behaves like files, and the
// host interface moves bytes in and out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/wide_text.h"
#include "znramn.h"

namespace {

// Checks a store of named memory files from two sides. The helpers below go through the table's
// function pointers, which work on handles, while the Znramn functions put, get and remove whole
// files by name. Both reach the same store, so a test can write through a handle and check by
// name, or the reverse. The tests share that store too, so they use different file names.
const IOFns &Mem() { return *RIOGetIOFuncsW(); }

int32_t Create(const WCHAR *name, int32_t flags = 0) { return Mem().create(name, FORMAT_DCX, 0, nullptr, flags); }
// The low bits of the mode choose the access: 0 reads, 1 writes, and the default 2 does both.
int32_t Open(const WCHAR *name, int32_t mode = 2) { return Mem().open(name, FORMAT_DCX, 0, nullptr, mode); }
// Success is 0, not the number of bytes written.
int32_t Write(int32_t handle, const std::string &text) {
  return Mem().write(handle, text.data(), static_cast<int32_t>(text.size()));
}
// An error comes back as text, so one comparison covers both data and failure; a short read
// shortens the string.
std::string Read(int32_t handle, int32_t count) {
  std::string out(static_cast<size_t>(count), '\0');
  int32_t n = Mem().read(handle, &out[0], count);
  if (n < 0) return "error " + std::to_string(n);
  out.resize(static_cast<size_t>(n));
  return out;
}
std::string Contents(const WCHAR *name) {
  // A null buffer of size 0 asks for the size alone; the second call then copies exactly that many
  // bytes.
  int32_t size = ZnramnGetFile(name, nullptr, 0);
  if (size < 0) return "error " + std::to_string(size);
  std::string out(static_cast<size_t>(size), '\0');
  EXPECT_EQ(ZnramnGetFile(name, &out[0], size), size);
  return out;
}

TEST(MemoryStore, TableIsVersionFourWithEverySlotFilled) {
  const IOFns &t = Mem();
  EXPECT_EQ(t.version, 4u);
  EXPECT_TRUE(t.create && t.remove && t.open && t.close && t.write && t.read && t.seek);
  for (uint32_t unused : t.unused) EXPECT_EQ(unused, 0u);
}

TEST(MemoryStore, WritesReadsAndSeeksLikeAFile) {
  int32_t h = Create(WIDE("mem:a"));
  ASSERT_GT(h, 0);
  EXPECT_EQ(Write(h, "hello world"), 0);
  // Method 1 counts from the current position, so moving by 0 reports it: 11 after 11 bytes.
  EXPECT_EQ(Mem().seek(h, 0, 1), 11);
  // Method 2 counts from the end: 11 - 5 = 6, where "world" starts.
  EXPECT_EQ(Mem().seek(h, -5, 2), 6);
  EXPECT_EQ(Read(h, 100), "world");
  EXPECT_EQ(Read(h, 10), "");  // at the end
  EXPECT_EQ(Mem().seek(h, 0, 0), 0);
  // Writing inside the file replaces bytes without cutting the rest, and moves the position to 1,
  // so the next seek gives 1 + 3 = 4.
  EXPECT_EQ(Write(h, "J"), 0);
  EXPECT_EQ(Mem().seek(h, 3, 1), 4);
  EXPECT_EQ(Read(h, 3), "o w");
  // A write past the end grows the file and zero-fills the gap.
  EXPECT_EQ(Mem().seek(h, 14, 0), 14);
  // Neither seeking past the end nor reading there makes the file longer; only the write below
  // does.
  EXPECT_EQ(Read(h, 4), "");
  EXPECT_EQ(Write(h, "!"), 0);
  EXPECT_EQ(Mem().seek(h, 0, 2), 15);
  EXPECT_EQ(Mem().close(h), 0);
  // Bytes 11 to 13 are the gap. The explicit length is needed because the literal would otherwise
  // end at its first NUL.
  EXPECT_EQ(Contents(WIDE("mem:a")), std::string("Jello world\0\0\0!", 15));
}

TEST(MemoryStore, WriteOfNothingEndsTheFileAtThePosition) {
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:cut"), "0123456789", 10), 0);
  int32_t h = Open(WIDE("mem:cut"));
  EXPECT_EQ(Mem().seek(h, 4, 0), 4);
  // A write of zero bytes at position 4 cuts the ten-byte file to its first four.
  EXPECT_EQ(Mem().write(h, nullptr, 0), 0);
  EXPECT_EQ(Contents(WIDE("mem:cut")), "0123");
  // Past the end it neither cuts nor grows.
  EXPECT_EQ(Mem().seek(h, 9, 0), 9);
  EXPECT_EQ(Mem().write(h, "", 0), 0);
  EXPECT_EQ(Mem().seek(h, 0, 2), 4);
  EXPECT_EQ(Mem().close(h), 0);
}

TEST(MemoryStore, OpenFindsOnlyExactNames) {
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:Fax.dcx"), "x", 1), 0);
  // Names are compared as they stand: letter case, a trailing space and the "mem:" prefix all
  // count.
  EXPECT_EQ(Open(WIDE("mem:fax.dcx")), RC_FILE_NOT_FOUND);
  EXPECT_EQ(Open(WIDE("mem:Fax.dcx ")), RC_FILE_NOT_FOUND);
  EXPECT_EQ(Open(WIDE("Fax.dcx")), RC_FILE_NOT_FOUND);
  int32_t h = Open(WIDE("mem:Fax.dcx"));
  ASSERT_GT(h, 0);
  EXPECT_EQ(Read(h, 5), "x");
  EXPECT_EQ(Mem().close(h), 0);
}

TEST(MemoryStore, CreateReplacesUnlessAskedToFail) {
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:f"), "old bytes", 9), 0);
  // With flag 0x8000 an existing name makes the create fail, and the old contents must survive.
  EXPECT_EQ(Create(WIDE("mem:f"), 0x8000), RC_CREATE_FAILED);
  EXPECT_EQ(Contents(WIDE("mem:f")), "old bytes");
  int32_t old = Open(WIDE("mem:f"), 0);
  int32_t h = Create(WIDE("mem:f"));
  ASSERT_GT(h, 0);
  EXPECT_NE(h, old);
  // The new empty file takes over the name at once, before anything is written to it.
  EXPECT_EQ(Contents(WIDE("mem:f")), "");
  // A handle on the replaced file keeps the bytes it had.
  EXPECT_EQ(Read(old, 20), "old bytes");
  EXPECT_EQ(Write(h, "new"), 0);
  EXPECT_EQ(Contents(WIDE("mem:f")), "new");
  // When the name is free, the flag makes no difference.
  EXPECT_GT(Create(WIDE("mem:g"), 0x8000), 0);
}

TEST(MemoryStore, RemovedFileStaysUsableThroughOpenHandles) {
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:r"), "abc", 3), 0);
  int32_t h = Open(WIDE("mem:r"));
  ASSERT_GT(h, 0);
  // Removing takes away the name only; the open handle keeps the bytes alive.
  EXPECT_EQ(Mem().remove(WIDE("mem:r"), 0), 0);
  EXPECT_EQ(Open(WIDE("mem:r")), RC_FILE_NOT_FOUND);
  EXPECT_EQ(Mem().remove(WIDE("mem:r"), 0), RC_FILE_NOT_FOUND);
  EXPECT_EQ(Read(h, 2), "ab");
  // Reading "ab" left the position at 2, so this replaces the "c".
  EXPECT_EQ(Write(h, "Z"), 0);
  EXPECT_EQ(Mem().seek(h, 0, 0), 0);
  EXPECT_EQ(Read(h, 9), "abZ");
  EXPECT_EQ(Mem().close(h), 0);
  EXPECT_EQ(ZnramnGetFile(WIDE("mem:r"), nullptr, 0), RC_FILE_NOT_FOUND);
}

TEST(MemoryStore, AccessFollowsOpenModeAndCreateFlags) {
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:m"), "data", 4), 0);
  int32_t reader = Open(WIDE("mem:m"), 0x30);  // read, sharing bits ignored
  int32_t writer = Open(WIDE("mem:m"), 1);
  int32_t both = Open(WIDE("mem:m"), 3);
  // Create flag 0x1 gives a handle that cannot write, even to the file it has just made.
  int32_t created = Create(WIDE("mem:ro"), 0x1);
  EXPECT_EQ(Write(reader, "x"), RC_ACCESS_DENIED);
  EXPECT_EQ(Read(reader, 4), "data");
  EXPECT_EQ(Read(writer, 4), "error " + std::to_string(RC_ACCESS_DENIED));
  // The refused read did not move the writer's position, so this replaces the first byte. The
  // handle in "both" has its own position, still 0, and sees the change.
  EXPECT_EQ(Write(writer, "D"), 0);
  EXPECT_EQ(Read(both, 4), "Data");
  EXPECT_EQ(Write(created, "x"), RC_ACCESS_DENIED);
  for (int32_t h : {reader, writer, both, created}) EXPECT_EQ(Mem().close(h), 0);
}

TEST(MemoryStore, RefusesBadHandlesAndArgumentsWithoutTouchingTheFile) {
  int32_t h = Create(WIDE("mem:e"));
  ASSERT_GT(h, 0);
  ASSERT_EQ(Write(h, "12345"), 0);
  char byte = 0;
  // Handles never handed out, and a handle after its close.
  for (int32_t bad : {0, -1, h + 1000}) {
    EXPECT_EQ(Mem().close(bad), RC_BAD_HANDLE);
    EXPECT_EQ(Mem().write(bad, "x", 1), RC_BAD_HANDLE);
    EXPECT_EQ(Mem().read(bad, &byte, 1), RC_BAD_HANDLE);
    EXPECT_EQ(Mem().seek(bad, 0, 0), RC_BAD_HANDLE);
  }
  EXPECT_EQ(Mem().write(h, nullptr, 1), RC_BAD_PARAMETER);
  EXPECT_EQ(Mem().write(h, "x", -1), RC_BAD_PARAMETER);
  EXPECT_EQ(Mem().read(h, nullptr, 1), RC_BAD_PARAMETER);
  EXPECT_EQ(Mem().read(h, &byte, -1), RC_BAD_PARAMETER);
  // With a count of 0 a null pointer is allowed. The position is 5, the end of the file, so this
  // zero-length write cuts nothing.
  EXPECT_EQ(Mem().write(h, nullptr, 0), 0);
  EXPECT_EQ(Mem().read(h, nullptr, 0), 0);
  EXPECT_EQ(Mem().seek(h, 0, 3), RC_BAD_PARAMETER);
  // From the end at 5, -6 would give -1, and the next offset would go beyond 2^31 - 1.
  EXPECT_EQ(Mem().seek(h, -6, 2), RC_SEEK_FAILED);
  EXPECT_EQ(Mem().seek(h, 0x7FFFFFFF, 2), RC_SEEK_FAILED);
  // Data can never reach past 2^31 - 1.
  EXPECT_EQ(Mem().seek(h, 0x7FFFFFFF, 0), 0x7FFFFFFF);
  // The position itself is allowed, but one byte there would make the size 2^31.
  EXPECT_EQ(Mem().write(h, "x", 1), RC_DISK_FULL);
  EXPECT_EQ(Mem().read(h, &byte, 1), 0);
  EXPECT_EQ(Mem().create(nullptr, 0, 0, nullptr, 0), RC_BAD_PARAMETER);
  EXPECT_EQ(Mem().open(nullptr, 0, 0, nullptr, 0), RC_BAD_PARAMETER);
  EXPECT_EQ(Mem().remove(nullptr, 0), RC_BAD_PARAMETER);
  EXPECT_EQ(Mem().close(h), 0);
  EXPECT_EQ(Mem().close(h), RC_BAD_HANDLE);
  EXPECT_EQ(Contents(WIDE("mem:e")), "12345");
}

TEST(MemoryStore, HostInterfacePutsGetsAndRemoves) {
  std::vector<uint8_t> bytes(70000);
  // The pattern makes shifted bytes show up, and byte 2 is 2 * 7 = 14, as checked below.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:big"), bytes.data(), static_cast<int32_t>(bytes.size())), 0);
  std::vector<uint8_t> out(bytes.size() + 10, 0xEE);
  EXPECT_EQ(ZnramnGetFile(WIDE("mem:big"), out.data(), static_cast<int32_t>(out.size())), 70000);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
  // The filler after the last byte is intact, so the copy stopped at the file's size, not the
  // buffer's.
  EXPECT_EQ(out[70000], 0xEE);
  // A short buffer gets the first bytes and learns the whole size.
  uint8_t head[3] = {};
  EXPECT_EQ(ZnramnGetFile(WIDE("mem:big"), head, 3), 70000);
  EXPECT_EQ(head[2], 14);
  EXPECT_EQ(ZnramnPutFile(WIDE("mem:empty"), nullptr, 0), 0);
  // An empty file has size 0, which differs from the error code for a missing one.
  EXPECT_EQ(ZnramnGetFile(WIDE("mem:empty"), nullptr, 0), 0);
  EXPECT_EQ(ZnramnRemoveFile(WIDE("mem:big")), 0);
  EXPECT_EQ(ZnramnRemoveFile(WIDE("mem:big")), RC_FILE_NOT_FOUND);
  EXPECT_EQ(ZnramnGetFile(WIDE("mem:big"), nullptr, 0), RC_FILE_NOT_FOUND);

  EXPECT_EQ(ZnramnPutFile(nullptr, "x", 1), RC_BAD_PARAMETER);
  EXPECT_EQ(ZnramnPutFile(WIDE("mem:x"), nullptr, 1), RC_BAD_PARAMETER);
  EXPECT_EQ(ZnramnPutFile(WIDE("mem:x"), "x", -1), RC_BAD_PARAMETER);
  EXPECT_EQ(ZnramnGetFile(WIDE("mem:empty"), nullptr, 1), RC_BAD_PARAMETER);
  EXPECT_EQ(ZnramnGetFile(WIDE("mem:empty"), head, -1), RC_BAD_PARAMETER);
  EXPECT_EQ(ZnramnGetFile(nullptr, head, 1), RC_BAD_PARAMETER);
  EXPECT_EQ(ZnramnRemoveFile(nullptr), RC_BAD_PARAMETER);
  // The refused puts must not have created the name.
  EXPECT_EQ(ZnramnGetFile(WIDE("mem:x"), nullptr, 0), RC_FILE_NOT_FOUND);
}

// A source that hands out its text in pieces of at most piece bytes, or fails once it has
// handed out failAfter of them.
struct PieceSource {
  PieceSource(std::string text_, size_t piece_, size_t failAfter_ = std::string::npos)
      : text(std::move(text_)), piece(piece_), failAfter(failAfter_) {}
  std::string text;
  size_t piece;
  size_t failAfter;
  size_t at = 0;
  std::vector<int32_t> rooms;  // the room of every call
};

int32_t ZAN_CALL GivePieces(void *context, void *bytes, int32_t room) {
  PieceSource *s = static_cast<PieceSource *>(context);
  s->rooms.push_back(room);
  if (s->at >= s->failAfter) return RC_READ_FAILED;
  const size_t n = std::min({s->piece, static_cast<size_t>(room), s->text.size() - s->at});
  memcpy(bytes, s->text.data() + s->at, n);
  s->at += n;
  return static_cast<int32_t>(n);
}

int32_t ZAN_CALL Boasting(void *, void *, int32_t room) { return room + 1; }

// What a sink was handed, and what it answers.
struct Seen {
  std::string bytes;
  int calls = 0;
  int32_t result = 0;
};

int32_t ZAN_CALL Sink(void *context, const void *bytes, int32_t size) {
  Seen *seen = static_cast<Seen *>(context);
  ++seen->calls;
  if (size > 0) seen->bytes.append(static_cast<const char *>(bytes), static_cast<size_t>(size));
  return seen->result;
}

std::string Pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 131 + i / 4099);
  return text;
}

// The source writes into the file's own memory: room for the hint first, more when the source
// has more to give, and the file appears only when the source has reached its end.
TEST(MemoryStore, PutFileFromFillsTheFileFromTheSource) {
  struct Case {
    size_t size, hint, piece;
  } cases[] = {
      {0, 0, 1},                   // an empty file
      {10, 11, 100},               // the hint with one byte to spare: one call for the bytes, one for the end
      {70000, 0, 70000},           // no hint at all
      {70000, 1000, 999},          // a hint too small, small pieces
      {3 << 20, 1 << 20, 65536},   // a large file grown past its first room several times
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    PieceSource source{Pattern(c.size), c.piece};
    ASSERT_EQ(ZnramnPutFileFrom(WIDE("mem:from"), static_cast<int32_t>(c.hint), GivePieces, &source),
              static_cast<int32_t>(c.size));
    EXPECT_TRUE(Contents(WIDE("mem:from")) == source.text);
    ASSERT_FALSE(source.rooms.empty());  // asked at least for its end
    EXPECT_GE(source.rooms.front(), static_cast<int32_t>(c.hint));
    for (int32_t room : source.rooms) EXPECT_GT(room, 0);
  }
  // A hint of the size and one byte more: one call for the bytes, one that meets the end.
  PieceSource exact{"0123456789", 100};
  ASSERT_EQ(ZnramnPutFileFrom(WIDE("mem:from"), 11, GivePieces, &exact), 10);
  EXPECT_EQ(exact.rooms.size(), 2u);
  EXPECT_GE(exact.rooms[0], 11);
}

TEST(MemoryStore, PutFileFromStoresNothingWhenTheSourceFails) {
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:kept"), "old", 3), 0);
  PieceSource failing{Pattern(5000), 1000, 3000};
  EXPECT_EQ(ZnramnPutFileFrom(WIDE("mem:kept"), 100, GivePieces, &failing), RC_READ_FAILED);
  EXPECT_EQ(Contents(WIDE("mem:kept")), "old");
  EXPECT_EQ(ZnramnPutFileFrom(WIDE("mem:none"), 100, GivePieces, &failing), RC_READ_FAILED);
  EXPECT_EQ(ZnramnGetFile(WIDE("mem:none"), nullptr, 0), RC_FILE_NOT_FOUND);
  // A source that claims more than the room it was given.
  EXPECT_EQ(ZnramnPutFileFrom(WIDE("mem:kept"), 8, Boasting, nullptr), RC_BAD_PARAMETER);
  EXPECT_EQ(Contents(WIDE("mem:kept")), "old");
  PieceSource unused{"x", 1};
  EXPECT_EQ(ZnramnPutFileFrom(nullptr, 0, GivePieces, &unused), RC_BAD_PARAMETER);
  EXPECT_EQ(ZnramnPutFileFrom(WIDE("mem:kept"), -1, GivePieces, &unused), RC_BAD_PARAMETER);
  EXPECT_EQ(ZnramnPutFileFrom(WIDE("mem:kept"), 0, nullptr, &unused), RC_BAD_PARAMETER);
  EXPECT_TRUE(unused.rooms.empty());
}

// The sink sees the file's bytes in one call; its failure is the result.
TEST(MemoryStore, GetFileToHandsTheWholeFileToTheSink) {
  const std::string text = Pattern(70000);
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:to"), text.data(), static_cast<int32_t>(text.size())), 0);
  Seen seen;
  EXPECT_EQ(ZnramnGetFileTo(WIDE("mem:to"), Sink, &seen), 70000);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.bytes == text);
  Seen failing;
  failing.result = RC_WRITE_FAILED;
  EXPECT_EQ(ZnramnGetFileTo(WIDE("mem:to"), Sink, &failing), RC_WRITE_FAILED);
  EXPECT_EQ(Contents(WIDE("mem:to")).size(), 70000u);
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:to-empty"), nullptr, 0), 0);
  Seen empty;
  EXPECT_EQ(ZnramnGetFileTo(WIDE("mem:to-empty"), Sink, &empty), 0);
  EXPECT_EQ(empty.calls, 1);
  Seen none;
  EXPECT_EQ(ZnramnGetFileTo(WIDE("mem:to-absent"), Sink, &none), RC_FILE_NOT_FOUND);
  EXPECT_EQ(ZnramnGetFileTo(nullptr, Sink, &none), RC_BAD_PARAMETER);
  EXPECT_EQ(ZnramnGetFileTo(WIDE("mem:to"), nullptr, &none), RC_BAD_PARAMETER);
  EXPECT_EQ(none.calls, 0);
}

// A file written in small pieces far past its first room, as the driver's compaction writes one:
// every byte kept across each growth, gaps left by seeks zero-filled, also where a cut file
// grows again over bytes it once held.
TEST(MemoryStore, LargeFileKeepsItsBytesAsItGrowsAndShrinks) {
  const std::string text = Pattern(5 << 20);
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:grow"), text.data(), 1 << 19), 0);
  int32_t h = Open(WIDE("mem:grow"));
  ASSERT_EQ(Mem().seek(h, 0, 2), 1 << 19);
  for (size_t at = 1 << 19; at < text.size(); at += 1024) ASSERT_EQ(Write(h, text.substr(at, 1024)), 0);
  std::string expected = text;
  EXPECT_TRUE(Contents(WIDE("mem:grow")) == expected);
  // Cut to 3 MiB, then a write 1 MiB past the new end: the gap reads as zeros.
  ASSERT_EQ(Mem().seek(h, 3 << 20, 0), 3 << 20);
  ASSERT_EQ(Mem().write(h, nullptr, 0), 0);
  ASSERT_EQ(Mem().seek(h, 4 << 20, 0), 4 << 20);
  ASSERT_EQ(Write(h, "end"), 0);
  expected = text.substr(0, 3 << 20) + std::string(1 << 20, '\0') + "end";
  EXPECT_TRUE(Contents(WIDE("mem:grow")) == expected);
  // Past everything it ever held: 9 MiB of zeros before the next byte.
  ASSERT_EQ(Mem().seek(h, 14 << 20, 0), 14 << 20);
  ASSERT_EQ(Write(h, "!"), 0);
  expected += std::string((14 << 20) - expected.size(), '\0') + "!";
  EXPECT_TRUE(Contents(WIDE("mem:grow")) == expected);
  EXPECT_EQ(Mem().close(h), 0);
  EXPECT_EQ(ZnramnRemoveFile(WIDE("mem:grow")), 0);
}

TEST(MemoryStore, ThreadsShareTheStoreSafely) {
  // Each thread fills a file of its own while all of them churn the shared maps.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The number is captured by value, because the loop changes t while the threads run.
    threads.emplace_back([t] {
      WideString name = WIDE("mem:thread") + WideString(1, static_cast<WCHAR>(WIDE('0') + t));
      int32_t h = Create(name.c_str());
      for (int i = 0; i < 500; ++i) {
        char byte = static_cast<char>(t);
        Mem().write(h, &byte, 1);
        // Opening and closing a second handle each time keeps the shared handle bookkeeping busy
        // during the writes.
        int32_t extra = Open(name.c_str());
        Mem().close(extra);
      }
      Mem().close(h);
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    WideString name = WIDE("mem:thread") + WideString(1, static_cast<WCHAR>(WIDE('0') + t));
    // Results are not checked inside the threads; a lost or misplaced write shows here as a wrong
    // length or byte.
    EXPECT_EQ(Contents(name.c_str()), std::string(500, static_cast<char>(t)));
  }
}

}  // namespace
