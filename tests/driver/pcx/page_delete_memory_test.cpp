// A deletion that runs out of memory says so and changes nothing, and a replacing open
// fails with it rather than insert a page and keep the old one. The program's own
// operator new (32-bit: operator new(unsigned int)) fails its Nth call while armed,
// for N = 1, 2, ... until a run succeeds.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <new>

#include "entry/document.h"
#include "support/documents.h"

namespace {

long allocationsLeft = 0;  // 0: disarmed; otherwise the call that fails counts down to 1
bool allocationFailed = false;

using NewFunction = void *(*)(size_t);

// The operator new the program would have had (the sanitizer's, or the library's), so
// that every block still goes back through the matching operator delete.
void *Allocate(size_t size, const char *name) {
  if (allocationsLeft > 0 && --allocationsLeft == 0) {
    allocationFailed = true;
    throw std::bad_alloc();
  }
  static NewFunction plain = reinterpret_cast<NewFunction>(dlsym(RTLD_NEXT, "_Znwj"));
  static NewFunction array = reinterpret_cast<NewFunction>(dlsym(RTLD_NEXT, "_Znaj"));
  return (name[0] == 'a' ? array : plain)(size);
}

}  // namespace

void *operator new(size_t size) { return Allocate(size, "plain"); }
void *operator new[](size_t size) { return Allocate(size, "array"); }

namespace {

using namespace zantest;

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

// The core library's TagCreate loses its record when its first value finds no memory
// (the core library's own mend): what is taken while armed is left out of leak checks.
void Arm(long n) {
  if (__lsan_disable) __lsan_disable();
  allocationsLeft = n;
  allocationFailed = false;
}
bool Disarm() {
  allocationsLeft = 0;
  if (__lsan_enable) __lsan_enable();
  return allocationFailed;
}

std::vector<uint8_t> ThreePages() {
  return DcxFile({PcxImage(1, 1, 8, 2, 20, 1), PcxImage(1, 1, 8, 2, 30, 2), PcxImage(1, 1, 8, 2, 40, 3)});
}

// Deleting page 2 with the Nth allocation failing: RC_NO_MEMORY with the directory and
// the deleted list as they were, or the deletion done; never 0 for nothing deleted.
TEST(PageDeleteMemory, FailsCleanlyWithoutMemory) {
  const std::string path = TempPath("delete.dcx");
  for (long n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
    ASSERT_TRUE(WriteBytes(path, ThreePages()));  // the last run's close compacted it
    DocumentPtr doc = MakeDocument(path, FORMAT_DCX);
    ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
    ASSERT_EQ(ZanPcxDocPageDelete(doc.get(), 3, 3), 0);  // a list to add to, as a second deletion has
    const std::vector<int32_t> before = Directory(doc.get());
    const std::vector<int32_t> deletedBefore = TagValues(doc->deletedOffsets);
    Arm(n);
    int32_t rc = ZanPcxDocPageDelete(doc.get(), 2, 2);
    bool failed = Disarm();
    if (rc == RC_NO_MEMORY) {
      EXPECT_TRUE(failed);
      EXPECT_EQ(ZanPcxError(doc.get()), RC_NO_MEMORY);
      EXPECT_EQ(Directory(doc.get()), before);
      EXPECT_EQ(TagValues(doc->deletedOffsets), deletedBefore);
    } else {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(Directory(doc.get()), (std::vector<int32_t>{before[0], before[1]}));
      EXPECT_EQ(TagValues(doc->deletedOffsets), (std::vector<int32_t>{0, deletedBefore[1], before[2]}));
      if (!failed) break;
    }
  }
}

// The first deletion of a document, which makes the deleted list, and a replacing open.
TEST(PageDeleteMemory, ReplacingOpenFailsWithTheDeletion) {
  const std::string path = TempPath("replace.dcx");
  for (long n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
    ASSERT_TRUE(WriteBytes(path, ThreePages()));  // the last run's close compacted it
    DocumentPtr doc = MakeDocument(path, FORMAT_DCX);
    ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
    const std::vector<int32_t> before = Directory(doc.get());
    PcxPage *page = nullptr;
    Arm(n);
    int32_t rc = ZanPcxPageOpen(doc.get(), &page, 2, PAGE_REPLACE);
    bool failed = Disarm();
    if (rc != 0) {
      EXPECT_TRUE(failed);
      EXPECT_EQ(rc, RC_NO_MEMORY);
      EXPECT_EQ(ZanPcxError(doc.get()), rc);
      EXPECT_EQ(Directory(doc.get()), before);
      EXPECT_EQ(TagValues(doc->deletedOffsets).size(), doc->deletedOffsets ? 1u : 0u);
      continue;
    }
    // The old page went to the deleted list and its slot waits for the new page.
    EXPECT_EQ(Directory(doc.get()), (std::vector<int32_t>{0, before[1], 0, before[3]}));
    EXPECT_EQ(TagValues(doc->deletedOffsets), (std::vector<int32_t>{0, before[2]}));
    EXPECT_EQ(ZanPcxPageClose(page), 0);
    if (!failed) break;
  }
}

}  // namespace
