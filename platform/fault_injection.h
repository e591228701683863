// fault_injection.h: makes chosen calls of the platform layer fail, for tests.
//
// Every Win32 function of the platform layer asks PlatformFaultHit() first; when it
// answers true, the function fails as the system would, with the armed error as
// the thread's last error. Arming counts calls down across the whole process.
#ifndef ZAN_PLATFORM_FAULT_INJECTION_H
#define ZAN_PLATFORM_FAULT_INJECTION_H

#include <cstdint>

// The families of calls a fault can be aimed at.
enum class PlatformCall : uint32_t {
  Any = 0,
  Memory = 1u << 0,   // HeapAlloc, LocalAlloc, GlobalAlloc
  Open = 1u << 1,     // CreateFileW
  Read = 1u << 2,     // ReadFile
  Write = 1u << 3,    // WriteFile, SetEndOfFile
  Seek = 1u << 4,     // SetFilePointer
  Close = 1u << 5,    // CloseHandle
  Delete = 1u << 6,   // DeleteFileW
  Module = 1u << 7,   // LoadLibraryW, GetProcAddress
  Text = 1u << 8,     // MultiByteToWideChar, WideCharToMultiByte
  Version = 1u << 9,  // GetFileVersionInfo*, VerQueryValueA
  New = 1u << 10,     // operator new and new[], in programs that link platform/new_faults.cpp
};

// Makes the countdown-th call of the given family (1 = the next one) fail with error;
// repeat keeps every later call of the family failing too.
void PlatformFaultArm(PlatformCall family, uint32_t countdown, uint32_t error, bool repeat = false);
// Disarms any fault.
void PlatformFaultDisarm();
// True when an armed fault has fired since it was armed.
bool PlatformFaultFired();
// The number of calls of a family made since the process started (Any: all calls).
uint64_t PlatformCallCount(PlatformCall family);
// Asked by each platform function: true when this call must fail (the last error is then set).
bool PlatformFaultHit(PlatformCall family);

// While one lives, the calls of its thread are neither counted nor failed: a test's own
// bookkeeping between the calls under test.
class PlatformFaultPause {
 public:
  PlatformFaultPause();
  ~PlatformFaultPause();
  PlatformFaultPause(const PlatformFaultPause &) = delete;
  PlatformFaultPause &operator=(const PlatformFaultPause &) = delete;
};

#endif  // ZAN_PLATFORM_FAULT_INJECTION_H
