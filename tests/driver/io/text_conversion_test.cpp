// Conversions into global-memory blocks and their holders; the version check's blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "io/global_memory.h"
#include "io/text_conversion.h"
#include "platform/fault_injection.h"

namespace {
// The same text in both forms: 7 UTF-16 units here against 10 UTF-8 bytes in kAnsi, since the
// accented letter takes 1 unit or 2 bytes and the emoji a surrogate pair or 4 bytes. A conversion
// that assumed one byte per unit would cut the text short.
const WCHAR kWide[] = WIDE("caf\u00e9 \U0001F600");
const char kAnsi[] = "caf\xC3\xA9 \xF0\x9F\x98\x80";
}  // namespace

TEST(TextConversion, RoundTripInMovableBlocks) {
  AnsiHolder ansi(WideToAnsi(kWide));
  ASSERT_TRUE(ansi);
  EXPECT_STREQ(ansi.get(), kAnsi);
  // A locked movable block: its memory handle is not its address.
  HGLOBAL handle = GlobalHandle(ansi.get());
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(handle, static_cast<HGLOBAL>(ansi.get()));

  WideHolder wide(AnsiToWide(ansi.get()));
  ASSERT_TRUE(wide);
  EXPECT_EQ(WideString(wide.get()), kWide);

  EXPECT_EQ(WideToAnsi(nullptr), nullptr);
  EXPECT_EQ(AnsiToWide(nullptr), nullptr);
  EXPECT_EQ(FreeConverted(nullptr), 0);
  EXPECT_EQ(FreeConverted(WideToAnsi(WIDE(""))), 0);
}

TEST(TextConversion, CopiesReportAFailedConversionOrMissingMemory) {
  std::string ansi = "old";
  WideString wide = WIDE("old");
  EXPECT_TRUE(CopyAsAnsi(kWide, ansi));
  EXPECT_EQ(ansi, kAnsi);
  EXPECT_TRUE(CopyAsWide(kAnsi, wide));
  EXPECT_EQ(wide, kWide);
  EXPECT_TRUE(CopyAsAnsi(nullptr, ansi));
  EXPECT_EQ(ansi, "");
  EXPECT_TRUE(CopyAsWide("", wide));
  EXPECT_TRUE(wide.empty());
  // Longer than a string holds in itself: the copy needs memory of its own. ASCII, which
  // converts without any, so that the copy's allocation is the one that fails below.
  const std::string longAnsi(48, 'x');
  const WideString longWide(48, WCHAR('x'));
  const std::string longMixed = longAnsi + kAnsi;
  EXPECT_TRUE(CopyAsAnsi(longWide.c_str(), ansi));
  EXPECT_EQ(ansi, longAnsi);
  EXPECT_TRUE(CopyAsWide(longAnsi.c_str(), wide));
  EXPECT_TRUE(wide == longWide);

  // The conversion failing, and (where C++ allocations join the countdown) no memory for the copy.
  std::vector<PlatformCall> families = {PlatformCall::Text};
#ifdef ZAN_NEW_FAULTS
  families.push_back(PlatformCall::New);
#endif
  for (PlatformCall family : families) {
    std::string freshAnsi = "old";  // no room yet for the long text
    WideString freshWide = WIDE("old");
    PlatformFaultArm(family, 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(CopyAsAnsi(longWide.c_str(), freshAnsi));
    EXPECT_EQ(freshAnsi, "");
    // Text past ASCII goes through the conversion; ASCII is widened without one, so only
    // its copy's memory can fail.
    PlatformFaultArm(family, 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(CopyAsWide(longMixed.c_str(), freshWide));
    EXPECT_TRUE(freshWide.empty());
    if (family != PlatformCall::Text) {
      freshWide = WIDE("old");
      PlatformFaultArm(family, 1, ERROR_NOT_ENOUGH_MEMORY);
      EXPECT_FALSE(CopyAsWide(longAnsi.c_str(), freshWide));
      EXPECT_TRUE(freshWide.empty());
    }
    PlatformFaultDisarm();
  }
  for (PlatformCall family : {PlatformCall::Memory, PlatformCall::Text}) {
    PlatformFaultArm(family, 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(WideToAnsi(kWide), nullptr);
    PlatformFaultDisarm();
  }
}

TEST(GlobalBlocks, ZeroFilledOnlyWhenAsked) {
  auto *zeroed = static_cast<unsigned char *>(GlobalBlockAlloc(64, 1));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0) << i;
  // A fixed block: its handle is its address.
  EXPECT_EQ(GlobalHandle(zeroed), static_cast<HGLOBAL>(zeroed));
  EXPECT_EQ(GlobalBlockFree(zeroed), 0);

  void *plain = GlobalBlockAlloc(16, 0);
  ASSERT_NE(plain, nullptr);
  // The starting contents go unchecked, as only a non-zero second argument asks for zeros; the
  // fill touches all 16 bytes.
  memset(plain, 0x5A, 16);
  EXPECT_EQ(GlobalBlockFree(plain), 0);

  PlatformFaultArm(PlatformCall::Memory, 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalBlockAlloc(16, 1), nullptr);
  PlatformFaultDisarm();
}
