// Replaces operator new and delete in a program that links this file, so that the
// allocations of C++ code (the driver's, the core library's and the modules', containers
// included) join the fault countdown as the family PlatformCall::New. A failing
// allocation throws std::bad_alloc, or returns null for the nothrow forms, as the
// standard library's do when memory runs out.
#include <cstdlib>
#include <new>

#include "fault_injection.h"

namespace {

void *Allocate(std::size_t bytes) {
  if (PlatformFaultHit(PlatformCall::New)) return nullptr;
  return std::malloc(bytes ? bytes : 1);
}

void *AllocateOrThrow(std::size_t bytes) {
  void *p = Allocate(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void *operator new(std::size_t bytes) { return AllocateOrThrow(bytes); }
void *operator new[](std::size_t bytes) { return AllocateOrThrow(bytes); }
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept { return Allocate(bytes); }
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept { return Allocate(bytes); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
