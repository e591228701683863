// The core library's file version, read by drivers that need a minimum version; its
// value is given once, in this folder's CMakeLists.txt.
#include "platform/version_resource.h"

namespace {

alignas(4) __attribute__((used, section(".versioninfo")))
constexpr auto kVersionInfo = platform::VersionResource(ZAN_FILE_VERSION);

}  // namespace
