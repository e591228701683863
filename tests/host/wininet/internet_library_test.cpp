// Our Internet library (libwininet.so): URL combination, the cache, safe defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <string>
#include <type_traits>

#include "io/builtin.h"
#include "io/internet_api.h"
#include "internet_fixture.h"
#include "support/url_servers.h"
#include "wininet_zan.h"

using namespace urltest;

// The driver looks the functions up by name and calls them through its own types.
static_assert(std::is_same_v<decltype(&InternetCombineUrlW), InternetCombineUrlWFn>);
// The lookup by name gives the compiler nothing to compare, so without these checks a changed
// signature would only show as a broken call at run time.
static_assert(std::is_same_v<decltype(&InternetOpenW), InternetOpenWFn>);
static_assert(std::is_same_v<decltype(&InternetOpenUrlW), InternetOpenUrlWFn>);
static_assert(std::is_same_v<decltype(&InternetReadFile), InternetReadFileFn>);
static_assert(std::is_same_v<decltype(&InternetSetFilePointer), InternetSetFilePointerFn>);
static_assert(std::is_same_v<decltype(&InternetCloseHandle), InternetCloseHandleFn>);

namespace {

// The combination of base and relative, or "!" and the error code.
std::string Combine(const std::string &base, const std::string &relative, uint32_t room = 1024) {
  // The converted strings need names of their own, because the call takes raw pointers into them.
  std::u16string b = U16(base), r = U16(relative);
  char16_t buffer[1024];
  // The length goes in as the room in UTF-16 units, NUL included, and comes back as the length of
  // the result without it.
  uint32_t length = room;
  if (!InternetCombineUrlW(b.c_str(), r.c_str(), buffer, &length, 0)) {
    return "!" + std::to_string(ZanInternetGetLastError());
  }
  EXPECT_EQ(buffer[length], 0);
  // Each unit is narrowed to one char, which is enough because the expected URLs are pure ASCII.
  return std::string(buffer, buffer + length);
}

// The base path is /b/c/d;p with query q. Merging drops the last segment, so "g" lands at /b/c/g,
// while "?y" keeps the path and replaces only the query. Surplus ".." segments stop at the root:
// "../../../g" gives /g.
TEST(InternetCombineUrl, ResolvesReferencesAsRfc3986Says) {
  const std::string base = "http://a/b/c/d;p?q";
  const std::pair<const char *, const char *> cases[] = {
      {"g", "http://a/b/c/g"},        {"./g", "http://a/b/c/g"},   {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},           {"//g", "http://g/"},        {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},    {"#s", "http://a/b/c/d;p?q#s"}, {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},       {"../../../g", "http://a/g"}, {"g;x=1/../y", "http://a/b/c/y"},
      {"", "http://a/b/c/d;p?q"},     {"FTP://h/x", "ftp://h/x"},  {"g h", "http://a/b/c/g%20h"}};
  for (const auto &c : cases) EXPECT_EQ(Combine(base, c.first), c.second) << c.first;
  // No base: the path must be a URL of its own.
  EXPECT_EQ(Combine("", "HTTP://Host:81/p"), "http://Host:81/p");
  // Without a base there is no scheme to borrow. The "!" in front keeps an error code from passing
  // for a URL.
  EXPECT_EQ(Combine("", "relative/p"), "!" + std::to_string(ZAN_INET_ERROR_INVALID_URL));
}

TEST(InternetCombineUrl, FailsWhenTheResultDoesNotFit) {
  const std::string url = "http://h/abcdefgh";  // 17 units
  // 17 units and the NUL fill the 18 exactly; with room for 17 the NUL has no place and the call
  // fails.
  EXPECT_EQ(Combine("", url, 18), url);
  EXPECT_EQ(Combine("", url, 17), "!" + std::to_string(ZAN_INET_ERROR_BUFFER_TOO_SMALL));
  std::u16string wide = U16(url);
  // This calls the function directly because Combine does not hand back the length. A failed call
  // replaces the 5 with 18, so that a caller can allocate that much and try again.
  uint32_t length = 5;
  char16_t small[5];
  EXPECT_FALSE(InternetCombineUrlW(nullptr, wide.c_str(), small, &length, 0));
  EXPECT_EQ(length, 18u);  // the room needed, NUL included
}

TEST_F(InternetLibraryTest, OnlineReadToTheEndMakesAnEntryServedOffline) {
  Roots();
  std::string url = world.http.Url("doc.bin");
  // The miss comes first, to show that the later offline hit is due to the online read between
  // them.
  EXPECT_EQ(Open(offline, url), nullptr);
  EXPECT_EQ(ZanInternetGetLastError(), static_cast<uint32_t>(ZAN_INET_ERROR_NOT_CACHED));

  HINTERNET file = Open(online, url);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(InternetSetFilePointer(file, 0, nullptr, 0, 0), 0xFFFFFFFFu);  // online: not seekable
  // Entries skips temporary files, so this holds even if a transfer under way already has one. An
  // entry may appear only once the end has been read.
  EXPECT_TRUE(Entries(world.cache).empty());
  auto [data, whole] = Drain(file);
  EXPECT_TRUE(whole);
  EXPECT_EQ(data, world.doc);
  EXPECT_TRUE(InternetCloseHandle(file));

  // One entry, named by a hash, never by the server.
  std::vector<std::string> entries = Entries(world.cache);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(std::regex_match(entries[0], std::regex("[0-9a-f]{64}")));
  // CacheFiles counts temporary files as well, so a count of one shows that none stayed behind.
  EXPECT_EQ(CacheFiles(world.cache).size(), 1u);

  // Offline, under another spelling of the same URL.
  file = Open(offline, "HTTP://127.0.0.1:" + std::to_string(world.http.Port()) + "/doc.bin");
  ASSERT_NE(file, nullptr);
  // Method 2 counts from the end, so the position is 100 bytes before it and the drain returns
  // just those bytes.
  EXPECT_EQ(InternetSetFilePointer(file, -100, nullptr, 2, 0), world.doc.size() - 100);
  EXPECT_EQ(Drain(file).first, world.doc.substr(world.doc.size() - 100));
  // Method 0 counts from the start and method 1 from the current position: 7, then 7 + 3 = 10.
  EXPECT_EQ(InternetSetFilePointer(file, 7, nullptr, 0, 0), 7u);
  EXPECT_EQ(InternetSetFilePointer(file, 3, nullptr, 1, 0), 10u);
  // From 10, going back 11 would give -1, and the next seek aims one byte past the end. Both are
  // refused and must leave the position at 10, which the drain below confirms.
  EXPECT_EQ(InternetSetFilePointer(file, -11, nullptr, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(InternetSetFilePointer(file, 1, nullptr, 2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Drain(file).first, world.doc.substr(10));
  EXPECT_TRUE(InternetCloseHandle(file));
  // The one request is the online open; the offline handle was served without asking the server.
  EXPECT_EQ(world.http.RequestCount("/doc.bin"), 1);

  // FTP entries are served too, but only read in order.
  ASSERT_TRUE(Fill(world.ftp.Url("doc.bin")));
  file = Open(offline, world.ftp.Url("doc.bin"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(InternetSetFilePointer(file, 0, nullptr, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ZanInternetGetLastError(), static_cast<uint32_t>(ZAN_INET_ERROR_NOT_SEEKABLE));
  // The refused seek has not moved the position, so the whole document still arrives.
  EXPECT_EQ(Drain(file).first, world.doc);
  EXPECT_TRUE(InternetCloseHandle(file));
}

// A body many times the transfer's holding room arrives in many batches, each written to
// the entry as the reader takes it: the entry holds every byte in order, and nothing more.
TEST_F(InternetLibraryTest, ALargeBodyReadInSmallPiecesBecomesTheSameEntry) {
  std::string body((5 << 20) + 12345, '\0');
  uint32_t state = 12345;
  for (char &c : body) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  WriteFile(world.root + "/large.bin", body);
  Roots();
  for (const std::string &url : {world.http.Url("large.bin"), world.ftp.Url("large.bin")}) {
    SCOPED_TRACE(url);
    ASSERT_TRUE(Fill(url));
    HINTERNET file = Open(offline, url);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(Drain(file) == std::make_pair(body, true));
    EXPECT_TRUE(InternetCloseHandle(file));
  }
  for (const std::string &name : Entries(world.cache)) {
    struct stat st;
    ASSERT_EQ(stat((world.cache + "/" + name).c_str(), &st), 0);
    EXPECT_LT(st.st_size - static_cast<off_t>(body.size()), 200);  // header and URL only
    EXPECT_GE(st.st_size, static_cast<off_t>(body.size()));
  }
  EXPECT_EQ(Entries(world.cache).size(), 2u);
}

TEST_F(InternetLibraryTest, PartialTransfersNeverBecomeEntries) {
  Roots();
  HINTERNET file = Open(online, world.http.Url("doc.bin"));
  ASSERT_NE(file, nullptr);
  char buffer[100];
  uint32_t read = 0;
  // One small read starts the transfer without finishing it, so the close has to discard what was
  // collected.
  ASSERT_TRUE(InternetReadFile(file, buffer, sizeof buffer, &read));
  EXPECT_TRUE(InternetCloseHandle(file));  // closed before the end
  EXPECT_TRUE(CacheFiles(world.cache).empty());

  file = Open(online, world.http.Url("short"));  // hangs up 60000 bytes early
  ASSERT_NE(file, nullptr);
  // Drain returns the bytes gathered before a failing read too, so both the data and the failure
  // can be checked.
  auto [data, whole] = Drain(file);
  EXPECT_FALSE(whole);
  EXPECT_EQ(data, std::string(40000, 's'));  // what came is delivered, then the failure
  // The error code is read before the next library calls, which may set their own.
  EXPECT_EQ(ZanInternetGetLastError(), static_cast<uint32_t>(ZAN_INET_ERROR_TRANSFER));
  EXPECT_TRUE(InternetCloseHandle(file));
  EXPECT_TRUE(CacheFiles(world.cache).empty());
  EXPECT_EQ(Open(offline, world.http.Url("short")), nullptr);
}

TEST_F(InternetLibraryTest, FreshnessFollowsTheResponse) {
  struct Case {
    const char *query;
    // A null lifetime leaves its variable unset, so the library's default applies.
    const char *minLifetime;
    const char *defaultLifetime;
    // Whether an offline open still finds the entry after a complete online read.
    bool fresh;
  } cases[] = {
      {"", nullptr, nullptr, true},              // default lifetime
      {"", "0", "0", false},                     // default lifetime set to nothing
      {"?max-age=600", "0", "0", true},          // max-age beats the default
      {"?max-age=0", "0", nullptr, false},
      {"?max-age=0", nullptr, nullptr, true},    // the minimum lifetime keeps it readable
      {"?no-store", "0", nullptr, false},
      {"?expires=600", "0", "0", true},
      {"?expires=-600", "0", nullptr, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    // The counter gives each case a URL of its own, so an entry from an earlier case cannot answer
    // for it. Case 0 ends in "?n=0", case 2 in "?max-age=600&n=2".
    std::string url = world.http.Url("doc.bin") + c.query + (*c.query ? "&" : "?") + "n=" + std::to_string(n++);
    SCOPED_TRACE(url);
    for (auto [name, value] : {std::pair{"ZAN_INTERNET_MIN_LIFETIME", c.minLifetime},
                               std::pair{"ZAN_INTERNET_DEFAULT_LIFETIME", c.defaultLifetime}}) {
      if (value) setenv(name, value, 1); else unsetenv(name);
    }
    // The root handles read their settings when opened, so the environment has to be set before
    // this.
    Roots();
    // The online read succeeds in every case, even with no-store; only the offline open tells
    // fresh from stale.
    ASSERT_TRUE(Fill(url));
    HINTERNET file = Open(offline, url);
    EXPECT_EQ(file != nullptr, c.fresh);
    if (file) {
      EXPECT_EQ(Drain(file).first, world.doc);
      InternetCloseHandle(file);
    }
    // Closes this round's roots, so that the next round can open new ones under its own settings.
    TearDown();
    // The framework calls TearDown once more after the test; null handles are skipped there and so
    // not closed twice.
    online = offline = nullptr;
  }
}

TEST_F(InternetLibraryTest, OnlyAllowedSchemesAndGoodStatusesOpen) {
  const std::string scheme = std::to_string(ZAN_INET_ERROR_SCHEME);
  const std::string status = std::to_string(ZAN_INET_ERROR_HTTP_STATUS);
  struct Case {
    std::string url;
    std::string protocols;  // ZAN_INTERNET_PROTOCOLS, "" for the default
    uint32_t error;
    const char *maxRedirects = nullptr;  // ZAN_INTERNET_MAX_REDIRECTS
  } cases[] = {
      {"file://" + world.root + "/doc.bin", "", ZAN_INET_ERROR_SCHEME},
      {"gopher://127.0.0.1:1/x", "", ZAN_INET_ERROR_SCHEME},
      {world.http.Url("doc.bin"), "https,ftp", ZAN_INET_ERROR_SCHEME},
      {world.http.Url("status/404"), "", ZAN_INET_ERROR_HTTP_STATUS},
      {world.https.Url("status/500"), "", ZAN_INET_ERROR_HTTP_STATUS},
      {world.ftp.Url("missing.bin"), "", ZAN_INET_ERROR_NOT_FOUND},
      {"http://127.0.0.1:1/doc.bin", "", ZAN_INET_ERROR_CONNECT},
      {world.http.Url("chain/11"), "", ZAN_INET_ERROR_REDIRECT},  // one more than 10
      {world.http.Url("chain/11"), "", ZAN_INET_ERROR_REDIRECT, "50"},  // the ceiling holds
      {world.http.Url("chain/1"), "", ZAN_INET_ERROR_REDIRECT, "0"},  // not followed: no resource
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    if (c.protocols.empty()) unsetenv("ZAN_INTERNET_PROTOCOLS");
    else setenv("ZAN_INTERNET_PROTOCOLS", c.protocols.c_str(), 1);
    if (c.maxRedirects) setenv("ZAN_INTERNET_MAX_REDIRECTS", c.maxRedirects, 1);
    else unsetenv("ZAN_INTERNET_MAX_REDIRECTS");
    HINTERNET root = InternetOpenW(u"test", 0, nullptr, nullptr, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Open(root, c.url), nullptr);
    EXPECT_EQ(ZanInternetGetLastError(), c.error);
    if (c.url.find("status/404") != std::string::npos) {
      EXPECT_STREQ(ZanInternetGetLastTransferFailure(), "the server answered 404 Not Found");
    }
    EXPECT_TRUE(InternetCloseHandle(root));
  }
  EXPECT_TRUE(CacheFiles(world.cache).empty());
  // Up to 10 redirects within the scheme are followed.
  unsetenv("ZAN_INTERNET_PROTOCOLS");
  unsetenv("ZAN_INTERNET_MAX_REDIRECTS");
  Roots();
  for (const char *path : {"to/doc.bin", "chain/10"}) {
    HINTERNET file = Open(online, world.http.Url(path));
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(Drain(file).first, world.doc);
    InternetCloseHandle(file);
  }
}

TEST_F(InternetLibraryTest, HandlesAreCheckedAndRootsCloseTheirUrls) {
  Roots();
  HINTERNET file = Open(online, world.http.Url("doc.bin"));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(InternetCloseHandle(online));  // takes the URL handle with it
  // Cleared because TearDown would otherwise close the same root again.
  online = nullptr;
  uint32_t read = 0;
  char byte;
  // The URL handle went with its root, so its old value must be recognized as closed, both here
  // and in the close below.
  EXPECT_FALSE(InternetReadFile(file, &byte, 1, &read));
  EXPECT_EQ(ZanInternetGetLastError(), static_cast<uint32_t>(ZAN_INET_ERROR_BAD_HANDLE));
  EXPECT_FALSE(InternetCloseHandle(file));
  EXPECT_EQ(Open(file, world.http.Url("doc.bin")), nullptr);  // a URL handle is no root
  // Closing the root in the middle of a transfer discards the partial data, just as closing the
  // URL handle does.
  EXPECT_TRUE(CacheFiles(world.cache).empty());
}

// Hostile servers: the driver's open fails with RC_OPEN_FAILED in bounded time,
// the library says why, and nothing is left in the cache.
TEST_F(InternetLibraryTest, HostileServersFailCleanly) {
  setenv("ZAN_INTERNET_CONNECT_TIMEOUT", "3", 1);
  setenv("ZAN_INTERNET_LOW_SPEED_LIMIT", "1000", 1);
  setenv("ZAN_INTERNET_LOW_SPEED_TIME", "2", 1);
  // A server whose trusted certificate names another host.
  ASSERT_TRUE(MakeCertificate(world.folder, "other", "otherhost"));
  TestServer otherHost;
  ASSERT_TRUE(otherHost.Start("https", world.root, world.folder + "/other.pem", world.folder + "/other.key"));
  struct Case {
    const char *name;
    std::string url;
    uint32_t error;
    const char *maxSize;  // ZAN_INTERNET_MAX_SIZE, or null for the default
    const char *caFile;   // ZAN_INTERNET_CA_FILE, or null for the system's store
    const char *words = "";  // the transfer's failure in words, after the driver's open
  };
  const std::string server = world.folder + "/server.pem", other = world.folder + "/other.pem";
  const Case cases[] = {
      {"stall", world.http.Url("stall"), ZAN_INET_ERROR_TIMEOUT, nullptr, nullptr,
       "timed out after 2 s of less than 1000 bytes/s"},
      {"trickle", world.http.Url("trickle"), ZAN_INET_ERROR_TIMEOUT, nullptr, nullptr,
       "timed out after 2 s of less than 1000 bytes/s"},
      {"endless", world.http.Url("endless"), ZAN_INET_ERROR_TOO_LARGE, "1048576", nullptr,
       "larger than ZAN_INTERNET_MAX_SIZE (1 MiB)"},
      {"over 2^31-1", world.http.Url("huge"), ZAN_INET_ERROR_TOO_LARGE, nullptr, nullptr,
       "larger than ZAN_INTERNET_MAX_SIZE (256 MiB)"},
      {"redirect loop", world.http.Url("loop"), ZAN_INET_ERROR_REDIRECT, nullptr, nullptr},
      {"redirect to file:", world.http.Url("tofile"), ZAN_INET_ERROR_REDIRECT, nullptr, nullptr},
      {"redirect to ftp:", world.http.Url("toscheme"), ZAN_INET_ERROR_REDIRECT, nullptr, nullptr},
      {"untrusted certificate", world.https.Url("doc.bin"), ZAN_INET_ERROR_TLS, nullptr, ""},
      {"certificate of another host", otherHost.Url("doc.bin"), ZAN_INET_ERROR_TLS, nullptr, other.c_str()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.maxSize) setenv("ZAN_INTERNET_MAX_SIZE", c.maxSize, 1); else unsetenv("ZAN_INTERNET_MAX_SIZE");
    setenv("ZAN_INTERNET_CA_FILE", c.caFile ? c.caFile : server.c_str(), 1);
    if (c.caFile && !*c.caFile) unsetenv("ZAN_INTERNET_CA_FILE");

    auto start = std::chrono::steady_clock::now();
    std::u16string url = U16(c.url);
    EXPECT_EQ(BuiltinOpen(url.c_str(), 0x50000, 0, nullptr, 0), RC_OPEN_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));  // no hang
    // The offline open after the failed fill says only "not in the cache"; the words keep why.
    if (*c.words) {
      EXPECT_STREQ(ZanInternetGetLastTransferFailure(), c.words);
    }
    EXPECT_TRUE(CacheFiles(world.cache).empty());

    // The library's reason, at the open or while reading.
    HINTERNET root = InternetOpenW(u"test", 0, nullptr, nullptr, 0);
    ASSERT_NE(root, nullptr);
    HINTERNET file = InternetOpenUrlW(root, url.c_str(), nullptr, 0, 0, 0);
    if (file) {
      EXPECT_FALSE(Drain(file).second);
    }
    EXPECT_EQ(ZanInternetGetLastError(), c.error);
    InternetCloseHandle(root);
    EXPECT_TRUE(CacheFiles(world.cache).empty());
  }
  // The https server itself is fine once trusted.
  unsetenv("ZAN_INTERNET_MAX_SIZE");
  setenv("ZAN_INTERNET_CA_FILE", server.c_str(), 1);
  std::u16string good = U16(world.https.Url("doc.bin"));
  int32_t handle = BuiltinOpen(good.c_str(), 0x50000, 0, nullptr, 0);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(BuiltinClose(handle), 0);
}

}  // namespace
