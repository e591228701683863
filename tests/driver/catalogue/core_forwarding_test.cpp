// With a recent core library the format entry points hand the host values on
// unchanged, in order, with the driver's descriptors and callback.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/format_descriptors.h"
#include "core_case.h"
#include "message_boxes.h"
#include "znpcx.h"

namespace {

// The tests call the driver's format entry points, then compare the arguments they passed with
// those the core library recorded. Calls() looks the record up by export name, so zntiffn.dll must
// already be loaded. The counters are not reset here, so a count of 1 holds only while no earlier
// call in the process reached that service.
CoreCaseRecord &Calls() {
  auto calls = reinterpret_cast<CoreCaseCallsFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("zntiffn.dll"), "CoreCaseCalls")));
  return *calls();
}

}  // namespace

TEST(CoreForwarding, TheCountIsZeroBeforeTheCoreLibrarySeesIt) {
  int16_t count = 1234;
  EXPECT_EQ(ZanPcxGetFormatCount(5, -6, &count), kCaseFormatCountResult);
  const CoreCaseCall &c = Calls().formatCount;
  EXPECT_EQ(c.calls, 1);
  EXPECT_EQ(c.values[0], 5);
  EXPECT_EQ(c.values[1], -6);
  EXPECT_EQ(c.values[2], 2);
  EXPECT_EQ(c.table, FormatDescriptorTable);
  EXPECT_EQ(c.count, &count);
  EXPECT_EQ(c.countOnEntry, 0);
  EXPECT_EQ(count, 77);  // what the core library stored stays

  // c refers to the live record, which this second call overwrites, so the checks through c must
  // come before it.
  EXPECT_EQ(ZanPcxGetFormatCount(5, -6, nullptr), kCaseFormatCountResult);
  EXPECT_EQ(Calls().formatCount.count, nullptr);
}

TEST(CoreForwarding, NamingPassesTheHostValuesInOrder) {
  CapturedBoxes boxes;
  // The five host values, then the descriptor count of 2, in the order the services store them.
  const int32_t want[6] = {-1, 2, 3, 0x7FFFFFFF, 5, 2};
  EXPECT_EQ(ZanPcxGetFormatName(-1, 2, 3, 0x7FFFFFFF, 5), kCaseFormatNameResult);
  EXPECT_EQ(ZanPcxGetFormatNameW(-1, 2, 3, 0x7FFFFFFF, 5), kCaseFormatNameWResult);
  for (const CoreCaseCall *c : {&Calls().formatName, &Calls().formatNameW}) {
    EXPECT_EQ(c->calls, 1);
    EXPECT_TRUE(std::equal(want, want + 6, c->values));
    EXPECT_EQ(c->table, FormatDescriptorTable);
    EXPECT_EQ(c->fill, &FillSubformatTags);
  }
  EXPECT_EQ(Calls().formatNameW.last, 1);
  EXPECT_TRUE(boxes.boxes().empty());
}
