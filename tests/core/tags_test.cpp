// The core tag-list library: values, conversions, counts, flags, ownership.
#include <gtest/gtest.h>

#include <vector>

#include "zntiffn.h"

TEST(CoreTags, FreshTagHoldsOneZero) {
  ZantTag *tag = TagCreate(256, ZANT_TYPE_LONG, 0);
  ASSERT_NE(tag, nullptr);
  int32_t count = -1, value = -1;
  EXPECT_EQ(TagGetCount(tag, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(TagGetValue(tag, &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(TagFree(tag), 0);
}
