// A URL that no server answers fails its open cleanly, with a result code: no crash, no
// hang. Runs on both systems (under Wine with the system's WININET, whose positioning is
// a stub there, so the reading paths are tested on Linux only).
#include <gtest/gtest.h>

#include "support/documents.h"
#include "znpcx.h"

TEST(UnreachableUrl, OpenFailsWithAResultCode) {
  // Port 9 (discard) on the loopback address: nothing listens there in the tests.
  for (const char *url : {"http://127.0.0.1:9/none.dcx", "https://127.0.0.1:9/none.dcx", "ftp://127.0.0.1:9/none.dcx"}) {
    SCOPED_TRACE(url);
    zantest::DocumentPtr doc = zantest::MakeDocument(url, FORMAT_DCX);
    ASSERT_TRUE(doc);
    ASSERT_EQ(zantest::SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, 0), 0);  // read: nothing is created
    EXPECT_EQ(ZanPcxDocOpen(doc.get()), RC_OPEN_FAILED);
    EXPECT_EQ(ZanPcxError(doc.get()), RC_OPEN_FAILED);
    EXPECT_EQ(ZanPcxDocPageCount(doc.get()), 0);
  }
}
