// ZanIFSetup and ZanIFSetupEx fill the host's table as far as its slot count allows.
#include <gtest/gtest.h>

#include <vector>

#include "znpcx.h"

// Hands the setup functions a table of 30 slots prefilled with a marker address, then tells
// written slots from untouched ones by whether the marker is still there. ZanIFSetup fills the
// fixed slots 0 to 22; ZanIFSetupEx also fills 23 to 25 as far as the host's slot count reaches.
// The last test compares the slot count reported by a C function with DRIVER_SLOT_COUNT.
extern "C" int CHeaderSlotCount(void);

namespace {

ZanEntryPoint Marker() { return reinterpret_cast<ZanEntryPoint>(uintptr_t(0xDEADBEE0)); }

}  // namespace

TEST(DriverSetup, SetupFillsSlotsZeroTo22) {
  // The highest slot ever filled is 25, so 30 entries leave room to catch a write past the end
  // without corrupting memory.
  std::vector<ZanEntryPoint> fns(30, Marker());
  int32_t count = 0;
  EXPECT_EQ(ZanIFSetup(&count, fns.data()), RC_OK);
  // This is the last index filled, not the number of slots: 0 to 22 are 23 entries. ZanIFSetupEx
  // reports 22 too, even when it writes slot 25.
  EXPECT_EQ(count, 22);
  EXPECT_EQ(fns[SLOT_PCX_NEW], reinterpret_cast<ZanEntryPoint>(ZanPcxNew));
  EXPECT_EQ(fns[SLOT_PAGE_OPEN], reinterpret_cast<ZanEntryPoint>(ZanPcxPageOpen));
  EXPECT_EQ(fns[SLOT_GET_FORMAT_NAME], reinterpret_cast<ZanEntryPoint>(ZanPcxGetFormatName));
  for (int i = 0; i <= 22; ++i) EXPECT_NE(fns[i], Marker()) << "slot " << i;
  for (int i = 23; i < 30; ++i) EXPECT_EQ(fns[i], Marker()) << "slot " << i;
}

TEST(DriverSetup, SetupExWritesOnlyTheSlotsTheCountAllows) {
  struct Case {
    int32_t slotCount;
    bool slot23, slot24, slot25;
  };
  // Slot n is written when n is below the slot count: 24 admits slot 23 but not 24. Negative
  // counts admit no extra slot, yet slot 22 is still filled, and 40 adds nothing beyond 25.
  const Case cases[] = {{-1, false, false, false}, {0, false, false, false},   {23, false, false, false},
                        {24, true, false, false},  {25, true, true, false},    {26, true, true, true},
                        {40, true, true, true},    {INT32_MIN, false, false, false}};
  for (const Case &c : cases) {
    std::vector<ZanEntryPoint> fns(30, Marker());
    int32_t count = 0;
    EXPECT_EQ(ZanIFSetupEx(&count, fns.data(), c.slotCount), RC_OK);
    EXPECT_EQ(count, 22) << "slot count " << c.slotCount;
    EXPECT_EQ(fns[22], reinterpret_cast<ZanEntryPoint>(ZanPcxGetFormatName));
    EXPECT_EQ(fns[23] != Marker(), c.slot23) << "slot count " << c.slotCount;
    EXPECT_EQ(fns[24] != Marker(), c.slot24) << "slot count " << c.slotCount;
    EXPECT_EQ(fns[25] != Marker(), c.slot25) << "slot count " << c.slotCount;
    for (int i = 26; i < 30; ++i) EXPECT_EQ(fns[i], Marker());
    if (c.slot23) {
      EXPECT_EQ(fns[23], reinterpret_cast<ZanEntryPoint>(ZanPcxGetIOFnsW));
    }
    if (c.slot24) {
      EXPECT_EQ(fns[24], reinterpret_cast<ZanEntryPoint>(ZanPcxGetFormatNameW));
    }
    if (c.slot25) {
      EXPECT_EQ(fns[25], fns[SLOT_SET_IOFNS]);  // one function, two names
    }
  }
}

TEST(DriverSetup, NullPointersGetNothingWritten) {
  std::vector<ZanEntryPoint> fns(30, Marker());
  EXPECT_EQ(ZanIFSetupEx(nullptr, fns.data(), 26), RC_OK);
  // A null count pointer does not stop the table from being filled.
  EXPECT_EQ(fns[25], fns[SLOT_SET_IOFNS]);
  int32_t count = 0;
  EXPECT_EQ(ZanIFSetupEx(&count, nullptr, 26), RC_OK);
  EXPECT_EQ(count, 22);
  EXPECT_EQ(ZanIFSetup(nullptr, nullptr), RC_OK);
}

TEST(DriverSetup, PublicHeaderCompilesAsC) { EXPECT_EQ(CHeaderSlotCount(), DRIVER_SLOT_COUNT); }
