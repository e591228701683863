// The bytes of one memory file.
#include "file_bytes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace znramn {

namespace {

// No memory file passes 2^31 - 1 bytes; doubling stops there.
constexpr size_t kLargest = 0x7FFFFFFF;

#if defined(__linux__)
// From this size a file has a mapping of its own (see ReserveMapped).
constexpr size_t kMappedFrom = size_t(1) << 20;

// Huge pages fill only whole aligned stretches of this size.
constexpr uintptr_t kHugePage = uintptr_t(1) << 21;

size_t PageCeiling(size_t n) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}

// A new mapping of size bytes (a multiple of the page) that starts on a huge-page boundary,
// cut from a larger one; null when there is no room.
void *MapAligned(size_t size) {
  const size_t slack = kHugePage - size_t(sysconf(_SC_PAGESIZE));
  if (size > SIZE_MAX - slack) return nullptr;
  void *wide = mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (wide == MAP_FAILED) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(wide);
  const uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  if (start > first) munmap(wide, start - first);
  if (first + slack > start) munmap(reinterpret_cast<void *>(start + size), first + slack - start);
  return reinterpret_cast<void *>(start);
}
#endif

}  // namespace

FileBytes::~FileBytes() {
#if defined(__linux__)
  if (mapped_) {
    munmap(data_, capacity_);
    return;
  }
#endif
  free(data_);
}

bool FileBytes::Reserve(size_t capacity) {
  if (capacity <= capacity_) return true;
#if defined(__linux__)
  if (capacity >= kMappedFrom) return ReserveMapped(capacity);
#endif
  void *block = realloc(data_, capacity);
  if (!block) return false;
  data_ = static_cast<uint8_t *>(block);
  capacity_ = capacity;
  return true;
}

#if defined(__linux__)
// A large file lives in a mapping of its own: growing it moves its pages (mremap) rather than
// copying them, and it asks for huge pages, since a file is filled whole (a read of the file
// from the disk, the driver's copy of its pages past the end) and faulting it in 4 KiB pages
// costs more than copying the bytes.
bool FileBytes::ReserveMapped(size_t capacity) {
  capacity = PageCeiling(capacity);
  void *block;
  if (mapped_) {
    // Into an aligned stretch of its own, which mremap takes over; the pages keep their advice.
    void *target = MapAligned(capacity);
    if (!target) return false;
    block = mremap(data_, capacity_, capacity, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (block == MAP_FAILED) {
      munmap(target, capacity);
      return false;
    }
  } else {
    block = MapAligned(capacity);
    if (!block) return false;
    madvise(block, capacity, MADV_HUGEPAGE);  // only advice: without huge pages it still works
    if (size_ > 0) memcpy(block, data_, size_);
    free(data_);
    mapped_ = true;
  }
  data_ = static_cast<uint8_t *>(block);
  capacity_ = capacity;
  return true;
}
#endif

bool FileBytes::Grow(size_t size) {
  if (size <= capacity_) return true;
  size_t doubled = capacity_ < 4096 ? 4096 : capacity_ * 2;
  if (doubled > kLargest) doubled = kLargest;
  // Without room for the doubled block the exact size may still fit.
  return (doubled >= size && Reserve(doubled)) || Reserve(size);
}

bool FileBytes::Resize(size_t size) {
  if (size > size_) {
    if (!Grow(size)) return false;
    memset(data_ + size_, 0, size - size_);
  }
  size_ = size;
  return true;
}

bool FileBytes::Assign(const void *from, size_t size) {
  if (!Reserve(size)) return false;
  if (size > 0) memcpy(data_, from, size);
  size_ = size;
  return true;
}

}  // namespace znramn
