// A driver instance when the core library runs out of memory for the page
// directory. The program replaces the global allocation functions, which the
// core library's tags come from too, so that one chosen allocation fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "znpcx.h"

namespace {

// Allocations through operator new left before one fails; 0: none fails.
std::atomic<int> allocationsBeforeFailure{0};

void *Allocate(size_t bytes) {
  if (allocationsBeforeFailure.load() > 0 && --allocationsBeforeFailure == 0) throw std::bad_alloc();
  if (void *p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void *operator new(size_t bytes) { return Allocate(bytes); }
void *operator new[](size_t bytes) { return Allocate(bytes); }
void *operator new(size_t bytes, const std::nothrow_t &) noexcept {
  try {
    return Allocate(bytes);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
void *operator new[](size_t bytes, const std::nothrow_t &tag) noexcept { return operator new(bytes, tag); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

// The directory tag is the first thing ZanPcxNew2 takes from the core library: the
// host gets the driver's RC_NO_MEMORY, its list stays as it was, nothing is stored.
TEST(DriverInstanceNoMemory, DirectoryTagWithoutMemoryIsRcNoMemory) {
  ZantTagList *list = nullptr;
  ASSERT_EQ(TagListCreate(&list), 0);
  PcxDocument *doc = reinterpret_cast<PcxDocument *>(0x1234);
  allocationsBeforeFailure = 1;
  EXPECT_EQ(ZanPcxNew2(&doc, list), RC_NO_MEMORY);
  EXPECT_EQ(allocationsBeforeFailure.load(), 0) << "no allocation failed";
  allocationsBeforeFailure = 0;
  EXPECT_EQ(doc, reinterpret_cast<PcxDocument *>(0x1234));
  EXPECT_EQ(TagListCount(list), 0);

  // With memory again the same list takes a document.
  ASSERT_EQ(ZanPcxNew2(&doc, list), RC_OK);
  EXPECT_EQ(TagListCount(list), 1);
  EXPECT_EQ(ZanPcxFree(doc), RC_OK);
  EXPECT_EQ(TagListFree(list), 0);
}
