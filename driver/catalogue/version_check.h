// version_check.h: the check that the loaded core library is recent enough.
#ifndef ZAN_COMMON_VERSION_CHECK_H
#define ZAN_COMMON_VERSION_CHECK_H

#include <cstdint>
#include <mutex>

// The core library's version, read once per process by the first check, under
// coreVersionOnce, so that every check sees both numbers of that one reading. Both
// are -1 until it is read; afterwards coreMinor is -1 when no version could be
// obtained, and both are 0 when the file gave no usable version text.
extern int32_t coreMajor;
extern int32_t coreMinor;
extern std::once_flag coreVersionOnce;

// The oldest core library the driver works with: 51.180.
constexpr int32_t kCoreMinimumMajor = 51;
constexpr int32_t kCoreMinimumMinor = 180;

// Reads the file version of the loaded "zntiffn.dll" into coreMajor and coreMinor;
// run through coreVersionOnce only.
void ReadCoreVersion();

// RC_OK when the core library is recent enough or its version cannot be
// obtained; otherwise warns the user in a message box naming driverName and
// returns RC_CORE_TOO_OLD once the box is closed.
int32_t CheckCoreVersion(const char *driverName);

#endif  // ZAN_COMMON_VERSION_CHECK_H
