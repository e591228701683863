// End to end: a DCX document served over http, https and ftp opens through the
// driver, and every page reads byte-identical to the same document on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/documents.h"
#include "support/url_servers.h"

using namespace urltest;

namespace {

const char kFixture[] = ZAN_TEST_FIXTURES "/url_pages.dcx";

// Every page's coded bytes, read through the driver in uneven pieces; empty when
// the document does not open.
std::vector<std::string> PagesOf(PcxDocument *doc) {
  std::vector<std::string> pages;
  if (ZanPcxDocOpen(doc) != 0) return pages;
  int32_t count = ZanPcxDocPageCount(doc);
  for (int32_t number = 1; number <= count; ++number) {
    PcxPage *page = nullptr;
    std::string bytes;
    if (ZanPcxPageOpen(doc, &page, number, PAGE_READ) == 0) {
      char buffer[3001];
      int32_t n;
      while ((n = ZanPcxPageRead(page, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
      ZanPcxPageClose(page);
    }
    pages.push_back(bytes);
  }
  ZanPcxDocClose(doc);
  return pages;
}

class UrlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.Start());
    WriteFile(world.root + "/docs/pages.dcx", ReadFile(kFixture));
    zantest::DocumentPtr local = zantest::MakeDocument(kFixture, FORMAT_DCX);
    ASSERT_TRUE(local);
    expected = PagesOf(local.get());
    ASSERT_EQ(expected.size(), 3u);
    for (const std::string &page : expected) ASSERT_FALSE(page.empty());
  }
  UrlWorld world;
  std::vector<std::string> expected;
};

TEST_F(UrlDocumentTest, EveryPageReadsAsFromTheLocalFile) {
  for (TestServer *server : {&world.http, &world.https, &world.ftp}) {
    std::string url = server->Url("docs/pages.dcx");
    SCOPED_TRACE(url);
    zantest::DocumentPtr doc = zantest::MakeDocument(url, FORMAT_DCX);
    ASSERT_TRUE(doc);
    EXPECT_EQ(PagesOf(doc.get()), expected);
  }
}

TEST_F(UrlDocumentTest, DocumentNamedRelativeToABaseUrlOpens) {
  for (TestServer *server : {&world.http, &world.ftp}) {
    std::u16string base = U16(server->Url("docs/index.html"));
    SCOPED_TRACE(server->Url(""));
    zantest::DocumentPtr doc = zantest::MakeDocument("pages.dcx", FORMAT_DCX);
    ASSERT_TRUE(doc);
    ASSERT_EQ(zantest::SetLong(ZanPcxDocTags(doc.get()), TAG_BASE_URL,
                               static_cast<int32_t>(reinterpret_cast<uintptr_t>(base.c_str()))),
              0);
    EXPECT_EQ(PagesOf(doc.get()), expected);
  }
}

}  // namespace
