// The core library's file version, read by drivers that need a minimum version.
#include "platform/version_resource.h"

namespace {

// 51.180 is the first version with the format services drivers rely on.
alignas(4) __attribute__((used, section(".versioninfo")))
constexpr auto kVersionInfo = platform::VersionResource("51.180.0.0");

}  // namespace
