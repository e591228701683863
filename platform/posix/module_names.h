// module_names.h: how a Win32 module name becomes a shared-library file on Linux.
#ifndef ZAN_PLATFORM_MODULE_NAMES_H
#define ZAN_PLATFORM_MODULE_NAMES_H

#include <string>
#include <vector>

namespace platform {

// The files to try for a module name, in order: case and a ".dll" ending are
// ignored, so "zntiffn.dll" and "ZNTIFFN" both become libzntiffn.so and "WININET"
// libwininet.so, first beside the binary that holds the platform layer (the
// driver), then by the loader's own search. A name holding a '/' is a path and is
// tried as it stands.
std::vector<std::string> ModuleCandidates(const std::string &name);

// The folder of the binary that holds the platform layer, with a trailing '/'.
std::string OwnFolder();

}  // namespace platform

#endif  // ZAN_PLATFORM_MODULE_NAMES_H
