// tool_modules.h: the tool's own modules, each holding formats whose libraries most commands
// never need, opened on first use.
#ifndef ZANHOST_TOOL_MODULES_H
#define ZANHOST_TOOL_MODULES_H

#include <string>

namespace zanhost {

// The entry named entry of the module file (beside the program, else in the tool's installed
// folder below the library folder). what names the module in a failure ("the formats module").
// dlopen counts the loads, so a module already loaded is found again at once. Throws a Failure.
void *ToolModuleEntry(const char *file, const char *entry, const std::string &what);

}  // namespace zanhost

#endif  // ZANHOST_TOOL_MODULES_H
