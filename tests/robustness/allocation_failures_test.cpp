// C++ allocations failing one at a time (PlatformCall::New) inside single operations: each
// fails cleanly with a result code, throws nothing across its C or Win32-style boundary,
// leaves what it was given unchanged and leaks nothing (LSan checks at exit).
#include <gtest/gtest.h>

#include "io/text_conversion.h"
#include "pcx/directory.h"
#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "support/documents.h"
#include "zntiffn.h"

namespace {

// Runs operation with its Nth allocation failing, N = 1, 2, ... until it no longer
// allocates that many; check(failed) judges each run. Returns the number of faulted runs.
template <class Operation, class Check>
int EveryAllocationFails(Operation operation, Check check) {
  for (uint32_t n = 1; n < 1000; ++n) {
    // The fault is armed only around the operation: the fired flag is read and the fault disarmed
    // before check runs, so allocations made by the assertions or while freeing the result are
    // neither counted nor failed.
    PlatformFaultArm(PlatformCall::New, n, ERROR_NOT_ENOUGH_MEMORY);
    auto result = operation();
    bool fired = PlatformFaultFired();
    PlatformFaultDisarm();
    check(result, fired);
    // The first run in which nothing fired is the whole, successful one; check has judged it too,
    // but it is not counted. An operation with one allocation fails at n = 1, runs whole at n = 2
    // and gives 1.
    if (!fired) return static_cast<int>(n - 1);
  }
  ADD_FAILURE() << "the operation never stops allocating";
  return 0;
}

}  // namespace

TEST(AllocationFailures, TagCreateGivesNoTagAndKeepsNone) {
  int runs = EveryAllocationFails([] { return TagCreate(TAG_PAGE_OFFSETS, ZANT_TYPE_LONG, 0); },
                                  [](ZantTag *tag, bool fired) {
                                    if (fired) {
                                      EXPECT_EQ(tag, nullptr);
                                    } else {
                                      // A fatal assertion in a lambda leaves only that lambda, so
                                      // the loop in EveryAllocationFails goes on.
                                      ASSERT_NE(tag, nullptr);
                                    }
                                    // Tested apart from fired, so a tag wrongly returned by a
                                    // faulted run is still freed.
                                    if (tag) {
                                      EXPECT_EQ(TagFree(tag), 0);
                                    }
                                  });
  EXPECT_EQ(runs, 1) << "the tag, which holds its one value itself";
}

TEST(AllocationFailures, TextConversionsFailWithoutThrowing) {
  const WCHAR wide[] = WIDE("mem:fax \u00e9t\u00e9.dcx");
  int runs = EveryAllocationFails([&] { return WideToAnsi(wide); },
                                  [](LPSTR text, bool fired) {
                                    if (fired) {
                                      EXPECT_EQ(text, nullptr);
                                    } else {
                                      EXPECT_STREQ(text, "mem:fax \xc3\xa9t\xc3\xa9.dcx");
                                    }
                                    // In the faulted runs this is handed the null result.
                                    FreeConverted(text);
                                  });
  EXPECT_GT(runs, 0);
  runs = EveryAllocationFails([] { return AnsiToWide("fax \xc3\xa9t\xc3\xa9.dcx"); },
                              [](LPWSTR text, bool fired) {
                                if (fired) {
                                  EXPECT_EQ(text, nullptr);
                                } else {
                                  EXPECT_EQ(WideString(text), WIDE("fax \u00e9t\u00e9.dcx"));
                                }
                                FreeConverted(text);
                              });
  EXPECT_GT(runs, 0);
  std::string out;
  runs = EveryAllocationFails([&] { return CopyAsAnsi(wide, out); },
                              [](bool ok, bool fired) { EXPECT_EQ(ok, !fired); });
  EXPECT_GT(runs, 0);
}

TEST(AllocationFailures, AnInsertedSlotThatCannotBeMadeChangesNothing) {
  zantest::DocumentPtr doc = zantest::MakeDocument("unused.dcx", FORMAT_DCX);
  ZantTag *directory = TagListFind(ZanPcxDocTags(doc.get()), TAG_PAGE_OFFSETS);
  const std::vector<int32_t> before = {0, 4100, 5000, 6000};
  // Runs inside the operation, while the fault is armed; the pause lasts until the lambda returns,
  // so the fault is left for InsertPageSlot. Refilling the four values gives every run the same
  // start.
  auto reset = [&] {
    PlatformFaultPause ours;
    TagSetCount(directory, 4);
    TagSetValues(directory, 0, ZANT_TYPE_LONG, 4, before.data());
  };
  int runs = EveryAllocationFails(
      [&] {
        reset();
        return InsertPageSlot(doc.get(), 2);
      },
      [&](int32_t rc, bool fired) {
        if (fired) {
          EXPECT_EQ(rc, RC_NO_MEMORY);
          EXPECT_EQ(zantest::TagValues(directory), before);
        } else {
          EXPECT_EQ(rc, 0);
          // The new slot holds 0 at index 2, counted from 0, and 5000 and 6000 each move up by
          // one.
          EXPECT_EQ(zantest::TagValues(directory), (std::vector<int32_t>{0, 4100, 0, 5000, 6000}));
        }
      });
  EXPECT_GT(runs, 0);
}

TEST(AllocationFailures, AFailedCreateLeavesNoFile) {
  const std::string path = zantest::TempPath("created under faults.pcx");
  const WideString wide = zantest::Utf16(path);
  // CREATE_NEW fails when the file exists, so a leftover would make even the run without a fault
  // fail.
  std::remove(path.c_str());
  int runs = EveryAllocationFails(
      [&] { return CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr); },
      [&](HANDLE file, bool fired) {
        // A fired fault need not make the create fail; what must hold is that a failed create had
        // a fault and left no file.
        if (file != INVALID_HANDLE_VALUE) {
          EXPECT_TRUE(CloseHandle(file));
        } else {
          EXPECT_TRUE(fired);
          EXPECT_FALSE(zantest::FileExists(path)) << "a create that failed left its file";
        }
        // Done after the close, since a handle opened with share mode 0 blocks deletion, and in
        // each run so that the next CREATE_NEW finds the name free.
        std::remove(path.c_str());
      });
  EXPECT_GT(runs, 0);
}
