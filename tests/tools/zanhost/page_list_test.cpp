// The tool's page lists: "2", "2-5", "1,3,7-", and the lists it refuses.
#include <gtest/gtest.h>

#include "failure.h"
#include "page_list.h"

using zanhost::ParsePageList;

TEST(ToolPageList, AcceptedLists) {
  struct Case {
    const char *list;
    int32_t pages;
    std::vector<int32_t> expected;
  };
  // The expected pages are in ascending order without repeats, whatever the order of the list:
  // "4,1-2,2" gives 1, 2, 4. An open range runs to the last page, so "3-" of 3 pages is page 3
  // alone.
  const Case cases[] = {
      {"2", 5, {2}},           {"2-5", 5, {2, 3, 4, 5}}, {"1,3,7-", 9, {1, 3, 7, 8, 9}},
      {"3-", 3, {3}},          {"4,1-2,2", 4, {1, 2, 4}}, {"1-1", 1, {1}},
  };
  for (const Case &c : cases) EXPECT_EQ(ParsePageList(c.list, c.pages), c.expected) << c.list;
}

TEST(ToolPageList, RefusedLists) {
  struct Case {
    const char *list;
    int32_t pages;
    const char *message;  // a part of the failure's text
  };
  // The two huge numbers do not fit in 32 bits. 4294967297 is 2^32 + 1, so cut to 32 bits it would
  // turn "1-4294967297" into the valid "1-1"; the message must show the number as typed.
  const Case cases[] = {
      {"", 5, "malformed"},        {"a", 5, "malformed"},   {"1,", 5, "malformed"},
      {",1", 5, "malformed"},      {"1-2-3", 5, "malformed"}, {"-3", 5, "malformed"},
      {"0", 5, "numbered from 1"}, {"3-2", 5, "backwards"}, {"6", 5, "page 6 does not exist"},
      {"7-", 5, "page 7 does not exist"}, {"2-9", 5, "page 9 does not exist"},
      {"99999999999", 5, "page 99999999999 does not exist"}, {"1-4294967297", 5, "page 4294967297 does not exist"},
      {"1", 0, "page 1 does not exist"},
  };
  for (const Case &c : cases) {
    try {
      ParsePageList(c.list, c.pages);
      // Reached only when no exception was thrown; without it a wrongly accepted list would pass
      // unnoticed. It does not end the test, so the later cases still run.
      ADD_FAILURE() << "accepted \"" << c.list << "\"";
    } catch (const zanhost::Failure &f) {
      EXPECT_NE(f.what.find(c.message), std::string::npos) << c.list << ": " << f.what;
    }
  }
}
