// URL streams of the built-in I/O functions, against real servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "io/builtin.h"
#include "io/stream.h"
#include "platform/fault_injection.h"
#include "support/url_servers.h"

using namespace urltest;

namespace {

// Everything a stream delivers from its position to its end, in odd-sized reads.
std::string ReadToEnd(int32_t handle) {
  std::string data;
  char buffer[7000];
  for (;;) {
    int32_t n = BuiltinRead(handle, buffer, sizeof buffer);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

std::string Read(int32_t handle, int32_t count) {
  std::string data(static_cast<size_t>(count), '\0');
  int32_t n = BuiltinRead(handle, &data[0], count);
  data.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return data;
}

int32_t Open(const std::string &path, const char16_t *base = nullptr) {
  std::u16string wide = U16(path);
  return BuiltinOpen(wide.c_str(), 0x50000, 0, base, 0);
}

std::string Narrow(LPCWSTR text) {
  std::string out;
  for (; text && *text; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// The URL with its scheme written as given.
std::string WithScheme(const std::string &url, const std::string &scheme) {
  return scheme + url.substr(url.find(':'));
}

class UrlStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world.Start()); }
  UrlWorld world;
};

TEST_F(UrlStreamTest, SchemesInAnyLetterCaseOpenAsUrlStreams) {
  struct Case {
    TestServer *server;
    const char *scheme;
  } cases[] = {{&world.http, "http"},   {&world.http, "HTTP"},   {&world.http, "hTtP"},
               {&world.https, "https"}, {&world.https, "HTTPS"}, {&world.ftp, "ftp"},
               {&world.ftp, "FTP"},     {&world.ftp, "Ftp"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scheme);
    std::string url = WithScheme(c.server->Url("doc.bin"), c.scheme);
    int32_t handle = Open(url);
    ASSERT_GT(handle, 0);
    IoStream *stream = StreamOf(handle);
    ASSERT_NE(stream->urlHandle, nullptr);
    bool ftp = std::string(c.scheme).size() == 3;
    EXPECT_EQ(stream->emulatedSeek, ftp ? 1 : 0);
    // The stream keeps the resolved URL, whose scheme the combination normalised.
    EXPECT_EQ(Narrow(stream->path), c.server->Url("doc.bin"));
    EXPECT_EQ(ReadToEnd(handle), world.doc);
    if (!ftp) {  // positioned by the Internet library
      EXPECT_EQ(BuiltinSeek(handle, 0, 2), static_cast<int32_t>(world.doc.size()));
      EXPECT_EQ(BuiltinSeek(handle, 1000, 0), 1000);
      EXPECT_EQ(BuiltinSeek(handle, 24, 1), 1024);
      EXPECT_EQ(Read(handle, 16), world.doc.substr(1024, 16));
      EXPECT_LT(BuiltinSeek(handle, -1, 0), 0);
    }
    EXPECT_EQ(BuiltinClose(handle), 0);
  }
}

TEST_F(UrlStreamTest, RelativePathResolvesAgainstHttpBaseAndKeepsWholeUrl) {
  std::u16string base = U16(world.http.Url("a/b/index.html"));
  int32_t handle = Open("../../doc.bin", base.c_str());
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Narrow(StreamOf(handle)->path), world.http.Url("doc.bin"));
  EXPECT_EQ(ReadToEnd(handle), world.doc);
  EXPECT_EQ(BuiltinClose(handle), 0);

  // A URL far beyond 260 units is kept whole: the stream reopens it by that path.
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += "folder" + std::to_string(i) + "/";
  WriteFile(world.root + "/" + deep + "deep.bin", world.doc.substr(0, 20000));
  std::u16string ftpBase = U16(world.ftp.Url(deep));
  handle = Open("deep.bin", ftpBase.c_str());
  ASSERT_GT(handle, 0);
  std::string kept = Narrow(StreamOf(handle)->path);
  EXPECT_GT(kept.size(), 260u);
  EXPECT_EQ(kept, world.ftp.Url(deep + "deep.bin"));
  EXPECT_EQ(BuiltinSeek(handle, 0, 2), 20000);
  EXPECT_EQ(BuiltinSeek(handle, 5, 0), 5);  // back: opened again by the kept URL
  EXPECT_EQ(Read(handle, 10), world.doc.substr(5, 10));
  EXPECT_EQ(BuiltinClose(handle), 0);
}

TEST_F(UrlStreamTest, LongestUrlThatFitsOpensAndOneLongerFails) {
  // 1023 units are offered to the combination: 1022 and the NUL.
  for (size_t length : {1022u, 1023u}) {
    std::string url = world.http.Url("");
    std::string path;
    while (url.size() + path.size() < length) {
      size_t left = length - url.size() - path.size();
      path += left > 201 ? std::string(200, 'p') + "/" : std::string(left, 'q');
    }
    WriteFile(world.root + "/" + path, "tail");
    int32_t handle = Open(url + path);
    if (length == 1022) {
      ASSERT_GT(handle, 0);
      EXPECT_EQ(Narrow(StreamOf(handle)->path).size(), 1022u);
      EXPECT_EQ(ReadToEnd(handle), "tail");
      EXPECT_EQ(BuiltinClose(handle), 0);
    } else {
      EXPECT_EQ(handle, RC_OPEN_FAILED);
    }
  }
}

TEST_F(UrlStreamTest, PathsThatAreNoUrlsNeverLoadTheLibrary) {
  uint64_t before = PlatformCallCount(PlatformCall::Module);
  EXPECT_EQ(Open("doc.bin"), RC_OPEN_FAILED);
  EXPECT_EQ(Open("doc.bin", u""), RC_OPEN_FAILED);
  EXPECT_EQ(Open("gopher://127.0.0.1/doc.bin"), RC_OPEN_FAILED);
  EXPECT_EQ(Open("httpx://127.0.0.1/doc.bin"), RC_OPEN_FAILED);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), before);
  // With a base the library is loaded, but a file: path still opens as a local file.
  std::u16string base = U16(world.http.Url(""));
  std::string local = world.root + "/doc.bin";
  int32_t handle = Open("file://" + local, base.c_str());
  ASSERT_GT(handle, 0);
  EXPECT_EQ(StreamOf(handle)->urlHandle, nullptr);
  EXPECT_EQ(ReadToEnd(handle), world.doc);
  EXPECT_EQ(BuiltinClose(handle), 0);
}

TEST_F(UrlStreamTest, UncachedUrlIsFetchedOnceThenServedFromTheCache) {
  std::string url = world.http.Url("doc.bin");
  ASSERT_TRUE(CacheFiles(world.cache).empty());
  int32_t handle = Open(url);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(world.http.RequestCount("/doc.bin"), 1);  // the fill; the stream itself is offline
  ASSERT_EQ(CacheFiles(world.cache).size(), 1u);
  EXPECT_EQ(ReadToEnd(handle), world.doc);
  EXPECT_EQ(BuiltinClose(handle), 0);

  handle = Open(url);  // in the cache now: offline at the first try
  ASSERT_GT(handle, 0);
  EXPECT_EQ(ReadToEnd(handle), world.doc);
  EXPECT_EQ(BuiltinClose(handle), 0);
  EXPECT_EQ(world.http.RequestCount("/doc.bin"), 1);

  // A stale entry counts as missing: the next open fetches it again.
  setenv("ZAN_INTERNET_MIN_LIFETIME", "0", 1);
  std::string brief = world.http.Url("doc.bin?max-age=3");
  handle = Open(brief);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(BuiltinClose(handle), 0);
  sleep(4);
  handle = Open(brief);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(ReadToEnd(handle), world.doc);
  EXPECT_EQ(BuiltinClose(handle), 0);
  EXPECT_EQ(world.http.RequestCount("/doc.bin"), 3);
}

TEST_F(UrlStreamTest, FtpStreamsSeekByReading) {
  const int32_t size = static_cast<int32_t>(world.doc.size());
  int32_t handle = Open(world.ftp.Url("doc.bin"));
  ASSERT_GT(handle, 0);
  IoStream *stream = StreamOf(handle);
  EXPECT_EQ(BuiltinSeek(handle, 0, 2), size);  // reads to the end once
  EXPECT_EQ(stream->emuSize, size);
  EXPECT_EQ(Read(handle, 10), "");
  EXPECT_EQ(BuiltinSeek(handle, -769, 2), size - 769);
  EXPECT_EQ(Read(handle, 769), world.doc.substr(size - 769));
  EXPECT_EQ(BuiltinSeek(handle, 0, 0), 0);
  EXPECT_EQ(Read(handle, 100), world.doc.substr(0, 100));

  // Forward and backward from the current position.
  EXPECT_EQ(BuiltinSeek(handle, 20000, 1), 20100);
  EXPECT_EQ(Read(handle, 8), world.doc.substr(20100, 8));
  EXPECT_EQ(BuiltinSeek(handle, -108, 1), 20000);
  EXPECT_EQ(Read(handle, 8), world.doc.substr(20000, 8));
  EXPECT_EQ(BuiltinSeek(handle, 0, 1), 20008);

  // Past the end from the start, from here and from the end: it stops at the end.
  EXPECT_EQ(BuiltinSeek(handle, size + 5000, 0), size);
  EXPECT_EQ(BuiltinSeek(handle, 3, 0), 3);
  EXPECT_EQ(BuiltinSeek(handle, size, 1), size);
  EXPECT_EQ(BuiltinSeek(handle, 10, 2), size);

  // Before the start: refused, and the position stays.
  EXPECT_EQ(BuiltinSeek(handle, 77, 0), 77);
  EXPECT_EQ(BuiltinSeek(handle, -1, 0), -1);
  EXPECT_EQ(BuiltinSeek(handle, -78, 1), -1);
  EXPECT_EQ(BuiltinSeek(handle, -size - 1, 2), -1);
  EXPECT_EQ(BuiltinSeek(handle, 0, 1), 77);
  EXPECT_EQ(Read(handle, 4), world.doc.substr(77, 4));
  EXPECT_EQ(BuiltinClose(handle), 0);
}

TEST_F(UrlStreamTest, FtpSizeIsFoundOnAnUnseekedStreamToo) {
  // The first end-relative seek with a negative offset finds the size and goes back.
  int32_t handle = Open(world.ftp.Url("doc.bin"));
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Read(handle, 5), world.doc.substr(0, 5));
  EXPECT_EQ(BuiltinSeek(handle, -4, 2), static_cast<int32_t>(world.doc.size()) - 4);
  EXPECT_EQ(ReadToEnd(handle), world.doc.substr(world.doc.size() - 4));
  EXPECT_EQ(BuiltinClose(handle), 0);
}

TEST_F(UrlStreamTest, WritesToUrlStreamsAreRefused) {
  for (TestServer *server : {&world.http, &world.ftp}) {
    SCOPED_TRACE(server->Url(""));
    std::u16string url = U16(server->Url("doc.bin"));
    int32_t handle = BuiltinOpen(url.c_str(), 0x50000, 0, nullptr, 2);  // asks read and write
    ASSERT_GT(handle, 0);
    EXPECT_EQ(Read(handle, 10), world.doc.substr(0, 10));
    EXPECT_EQ(BuiltinWrite(handle, "xyz", 3), RC_ACCESS_DENIED);
    EXPECT_EQ(BuiltinWrite(handle, "", 0), RC_ACCESS_DENIED);
    EXPECT_EQ(Read(handle, 10), world.doc.substr(10, 10));
    EXPECT_EQ(BuiltinClose(handle), 0);
  }
  EXPECT_EQ(ReadFile(world.root + "/doc.bin"), world.doc);
}

TEST_F(UrlStreamTest, StreamThatCannotReopenFailsButStillCloses) {
  int32_t handle = Open(world.ftp.Url("doc.bin"));
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Read(handle, 100), world.doc.substr(0, 100));
  // Without its cache entry the offline reopen fails.
  for (const std::string &name : CacheFiles(world.cache)) fs::remove(world.cache + "/" + name);
  EXPECT_LT(BuiltinSeek(handle, 10, 0), 0);
  char byte;
  EXPECT_LT(BuiltinRead(handle, &byte, 1), 0);
  EXPECT_LT(BuiltinSeek(handle, 0, 0), 0);
  EXPECT_LT(BuiltinWrite(handle, "x", 1), 0);
  EXPECT_EQ(BuiltinClose(handle), 0);  // LeakSanitizer checks that the stream went
}

TEST_F(UrlStreamTest, MissingLibraryIsTriedOnceInTheProcess) {
  std::u16string url = U16(world.http.Url("doc.bin"));
  PlatformFaultArm(PlatformCall::Module, 1, ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(BuiltinOpen(url.c_str(), 0x50000, 0, nullptr, 0), RC_OPEN_FAILED);
  EXPECT_TRUE(PlatformFaultFired());
  PlatformFaultDisarm();
  uint64_t after = PlatformCallCount(PlatformCall::Module);
  // The library is there now, but no later open looks for it.
  EXPECT_EQ(BuiltinOpen(url.c_str(), 0x50000, 0, nullptr, 0), RC_OPEN_FAILED);
  std::u16string base = U16(world.http.Url(""));
  EXPECT_EQ(BuiltinOpen(u"doc.bin", 0x50000, 0, base.c_str(), 0), RC_OPEN_FAILED);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), after);
  EXPECT_EQ(world.http.RequestCount("/doc.bin"), 0);
  // Local files still open.
  std::u16string local = U16(world.root + "/doc.bin");
  int32_t handle = BuiltinOpen(local.c_str(), 0x50000, 0, nullptr, 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(BuiltinClose(handle), 0);
}

}  // namespace
