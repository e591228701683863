// The document's base URL through the ANSI built-in table: a relative path still
// resolves against it, as through the UTF-16 table.
#include <gtest/gtest.h>

#include <string>

#include "io/dispatch.h"
#include "io/stream.h"
#include "support/url_servers.h"

TEST(AnsiBaseUrl, RelativePathResolvesThroughEitherBuiltinTable) {
  urltest::UrlWorld world;
  if (!world.Start({"http"})) GTEST_SKIP() << "the http test server could not start";
  IOFns wide, ansi;
  InitBuiltinIOFns(&wide);
  InitBuiltinIOFnsA(&ansi);
  // The document layer always holds its base URL as UTF-16.
  const std::u16string base = urltest::U16(world.http.Url(""));
  for (const IOFns *table : {&wide, &ansi}) {
    SCOPED_TRACE(table->version);
    int32_t h = IoOpen(table, u"doc.bin", FORMAT_PCX, 0, base.c_str(), 0);
    ASSERT_GT(h, 0);
    EXPECT_NE(StreamOf(h)->urlHandle, nullptr);
    EXPECT_EQ(std::u16string(StreamOf(h)->path), urltest::U16(world.http.Url("doc.bin")));
    std::string head(16, '\0');
    EXPECT_EQ(IoRead(table, h, &head[0], 16), 16);
    EXPECT_EQ(head, world.doc.substr(0, 16));
    EXPECT_EQ(IoClose(table, h), 0);
  }
}
