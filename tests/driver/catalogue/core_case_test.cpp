// The version check against one small core library beside this program. Built
// once per case with the verdict expected:
//   ZAN_EXPECT_RESULT  the check's result
//   ZAN_EXPECT_MAJOR, ZAN_EXPECT_MINOR  coreMajor and coreMinor after the reading
//   ZAN_EXPECT_PHRASE  what line 3 of the warning says of the loaded version
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "catalogue/version_check.h"
#include "fault_injection.h"
#include "message_boxes.h"
#include "znpcx.h"

TEST(CoreVersionCase, TheCoreLibraryIsTheOneBesideTheProgram) {
  char path[4096];  // some cases lie deeper than MAX_PATH
  DWORD length = GetModuleFileNameA(GetModuleHandleA("zntiffn.dll"), path, sizeof path);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, sizeof path);
  EXPECT_TRUE(std::filesystem::equivalent(path, ZAN_CASE_CORE_FILE)) << path;
}

// Two checks: the same verdict, a warning on each when too old, one reading.
TEST(CoreVersionCase, VerdictWarningsAndASingleReading) {
  CapturedBoxes boxes;
  EXPECT_EQ(CheckCoreVersion("Paintbrush (*.PCX)"), ZAN_EXPECT_RESULT);
  EXPECT_EQ(coreMajor, ZAN_EXPECT_MAJOR);
  EXPECT_EQ(coreMinor, ZAN_EXPECT_MINOR);
  uint64_t reads = PlatformCallCount(PlatformCall::Version);
  EXPECT_GT(reads, 0u);

  EXPECT_EQ(CheckCoreVersion("Paintbrush (*.PCX)"), ZAN_EXPECT_RESULT);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Version), reads);

  ASSERT_EQ(boxes.boxes().size(), ZAN_EXPECT_RESULT == RC_OK ? 0u : 2u);
  for (const ShownBox &box : boxes.boxes()) {
    std::vector<std::string> lines = LinesOf(box.text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Couldn't load file driver for Paintbrush (*.PCX) files.");
    EXPECT_EQ(lines[2], "The loaded version of ZANTIFF " ZAN_EXPECT_PHRASE ".");
    EXPECT_EQ(box.caption, "Can't load file driver");
    EXPECT_EQ(box.style, 0x30u);
  }
}
