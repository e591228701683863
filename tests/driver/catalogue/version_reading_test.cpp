// Reading the version of the real core library, and every way the reading can
// fail part-way. Each case runs in a process of its own: the version is read once.
#include <gtest/gtest.h>

#include "catalogue/version_check.h"
#include "fault_injection.h"
#include "message_boxes.h"
#include "znpcx.h"

TEST(CoreVersion, TheRealCoreLibraryPassesSilently) {
  CapturedBoxes boxes;
  EXPECT_EQ(CheckCoreVersion("Paintbrush (*.PCX)"), RC_OK);
  EXPECT_EQ(coreMajor, 51);
  EXPECT_EQ(coreMinor, 180);
  EXPECT_TRUE(boxes.boxes().empty());
}

namespace {

// The nth call of a family fails during the first check.
struct ReadFault {
  const char *what;
  PlatformCall family;
  uint32_t countdown;
  int32_t minor;   // coreMinor afterwards (-1: no version obtainable)
  int32_t result;  // of the check
};

void PrintTo(const ReadFault &fault, std::ostream *out) { *out << fault.what; }

class CoreVersionFault : public testing::TestWithParam<ReadFault> {};

}  // namespace

TEST_P(CoreVersionFault, EndsAsUnobtainableOrUnknownVersion) {
  const ReadFault &f = GetParam();
  CapturedBoxes boxes;
  PlatformFaultArm(f.family, f.countdown, ERROR_RESOURCE_DATA_NOT_FOUND);
  int32_t result = CheckCoreVersion("Paintbrush (*.PCX)");
  EXPECT_TRUE(PlatformFaultFired());
  PlatformFaultDisarm();
  EXPECT_EQ(result, f.result);
  EXPECT_EQ(coreMajor, 0);
  EXPECT_EQ(coreMinor, f.minor);
  if (f.result == RC_OK) {
    EXPECT_TRUE(boxes.boxes().empty());
  } else {
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(LinesOf(boxes.boxes()[0].text).at(2),
              "The loaded version of ZANTIFF has no version information.");
  }
  // The outcome is kept: the next check neither reads again nor changes its mind.
  uint64_t reads = PlatformCallCount(PlatformCall::Version);
  EXPECT_EQ(CheckCoreVersion("Paintbrush (*.PCX)"), f.result);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Version), reads);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, CoreVersionFault,
    testing::Values(ReadFault{"size", PlatformCall::Version, 1, -1, RC_OK},
                    ReadFault{"block", PlatformCall::Memory, 1, -1, RC_OK},
                    ReadFault{"information", PlatformCall::Version, 2, 0, RC_CORE_TOO_OLD},
                    ReadFault{"translation", PlatformCall::Version, 3, -1, RC_OK},
                    ReadFault{"file_version", PlatformCall::Version, 4, -1, RC_OK}),
    [](const testing::TestParamInfo<ReadFault> &info) { return std::string(info.param.what); });
