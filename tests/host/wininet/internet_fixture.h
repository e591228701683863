// internet_fixture.h: what the Internet library's tests share: a world of loopback
// servers, the two root handles, and reading a handle to its end.
#ifndef ZAN_TESTS_HOST_WININET_INTERNET_FIXTURE_H
#define ZAN_TESTS_HOST_WININET_INTERNET_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/url_servers.h"
#include "wininet_zan.h"

namespace urltest {

// Reads a handle to its end: the bytes, and whether every read succeeded.
inline std::pair<std::string, bool> Drain(HINTERNET file) {
  std::string data;
  char buffer[10000];
  uint32_t read = 0;
  for (;;) {
    if (!InternetReadFile(file, buffer, sizeof buffer, &read)) return {data, false};
    if (read == 0) return {data, true};
    data.append(buffer, read);
  }
}

// Entry files in the cache folder (temporary files start with "tmp-").
inline std::vector<std::string> Entries(const std::string &cache) {
  std::vector<std::string> entries;
  for (const std::string &name : CacheFiles(cache)) {
    if (name.compare(0, 4, "tmp-") != 0) entries.push_back(name);
  }
  return entries;
}

class InternetLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world.Start()); }
  void TearDown() override {
    for (HINTERNET h : {online, offline}) {
      if (h) InternetCloseHandle(h);
    }
  }
  // Opens the two root handles; settings are read now.
  void Roots() {
    online = InternetOpenW(u"test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    offline = InternetOpenW(u"test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_OFFLINE);
    ASSERT_NE(online, nullptr);
    ASSERT_NE(offline, nullptr);
  }
  HINTERNET Open(HINTERNET root, const std::string &url) {
    std::u16string wide = U16(url);
    return InternetOpenUrlW(root, wide.c_str(), nullptr, 0, 0, 0);
  }
  // Fetches url online to its end, as the driver's cache fill does.
  bool Fill(const std::string &url) {
    HINTERNET file = Open(online, url);
    if (!file) return false;
    bool whole = Drain(file).second;
    InternetCloseHandle(file);
    return whole;
  }
  UrlWorld world;
  HINTERNET online = nullptr, offline = nullptr;
};

}  // namespace urltest

#endif  // ZAN_TESTS_HOST_WININET_INTERNET_FIXTURE_H
