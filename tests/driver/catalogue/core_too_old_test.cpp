// A core library of version 51.179: every format entry point warns with the
// exact text and calls none of the core library's services.
#include <gtest/gtest.h>

#include "core_case.h"
#include "message_boxes.h"
#include "znpcx.h"

// Calls the three format entry points against a core library one minor version below the required
// 51.180, then checks results, warnings and the library's own counters. The naming calls report
// the refusal in their result, while the count call returns 0 and stores 0.
TEST(TooOldCore, EachFormatCallWarnsAndReachesNoService) {
  CapturedBoxes boxes;
  EXPECT_EQ(ZanPcxGetFormatName(0, 0, 0, 0, 0), RC_CORE_TOO_OLD);
  EXPECT_EQ(ZanPcxGetFormatName(0, 0, 0, 0, 0), RC_CORE_TOO_OLD);
  EXPECT_EQ(ZanPcxGetFormatNameW(0, 0, 0, 0, 0), RC_CORE_TOO_OLD);
  // Starts nonzero so that the 0 below must have been stored by the entry point; the library's
  // service would have left 77.
  int16_t count = 9;
  EXPECT_EQ(ZanPcxGetFormatCount(0, 0, &count), 0);
  EXPECT_EQ(count, 0);

  // One box for each of the four calls, the repeated naming call included.
  ASSERT_EQ(boxes.boxes().size(), 4u);
  for (const ShownBox &box : boxes.boxes()) {
    EXPECT_EQ(box.text,
              "Couldn't load file driver for Paintbrush (*.PCX) files.\n"
              "It requires a ZANTIFF library of version 51.180 or newer.\n"
              "The loaded version of ZANTIFF is version 51.179.\n"
              "You may receive this warning for other file drivers also.");
    EXPECT_EQ(box.caption, "Can't load file driver");
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
  }
  auto calls = reinterpret_cast<CoreCaseCallsFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("zntiffn.dll"), "CoreCaseCalls")));
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls()->formatCount.calls, 0);
  EXPECT_EQ(calls()->formatName.calls, 0);
  EXPECT_EQ(calls()->formatNameW.calls, 0);
}
