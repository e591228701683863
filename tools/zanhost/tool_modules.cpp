// Opening the tool's modules by path, as the driver is opened.
#include "tool_modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "failure.h"

namespace zanhost {

void *ToolModuleEntry(const char *file, const char *entry, const std::string &what) {
  char self[PATH_MAX];
  ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = got > 0 ? std::string(self, size_t(got)) : std::string();
  folder = folder.substr(0, folder.rfind('/') + 1);
  std::string path = folder + file;
  // Installed, the program lies in bin/ and the modules in the tool's folder below the library folder.
  if (access(path.c_str(), F_OK) != 0) path = folder + ZANHOST_FORMATS_FOLDER "/" + file;
  void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) FailPlain("cannot load " + what + " (" + dlerror() + ")", path);
  void *found = dlsym(module, entry);
  if (!found) FailPlain(what + " exports no " + entry, path);
  return found;
}

}  // namespace zanhost
