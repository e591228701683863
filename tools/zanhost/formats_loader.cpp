// The formats module for the tool, and ReadJpeg and ReadGif, which call it. dlopen counts the
// loads, so a module already loaded is found again at once.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "failure.h"
#include "formats_module.h"
#include "gif_input.h"
#include "jpeg_input.h"

namespace zanhost {

const FormatFns &Formats() {
  char self[PATH_MAX];
  ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = got > 0 ? std::string(self, size_t(got)) : std::string();
  folder = folder.substr(0, folder.rfind('/') + 1);
  std::string path = folder + ZANHOST_FORMATS_MODULE;
  // Installed, the program lies in bin/ and the module in the tool's folder below the library folder.
  if (access(path.c_str(), F_OK) != 0) path = folder + ZANHOST_FORMATS_FOLDER "/" ZANHOST_FORMATS_MODULE;
  void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) FailPlain(std::string("cannot load the formats module (") + dlerror() + ")", path);
  auto entry = reinterpret_cast<decltype(&ZanhostFormats)>(dlsym(module, "ZanhostFormats"));
  if (!entry) FailPlain("the formats module exports no ZanhostFormats", path);
  return *entry();
}

Image ReadJpeg(const std::string &path) { return Formats().readJpeg(path); }

void ReadGif(const std::string &path, const std::function<void(Image)> &take) { Formats().readGif(path, take); }

}  // namespace zanhost
