// The formats module for the tool, and ReadJpeg and ReadGif, which call it.
#include "formats_module.h"
#include "gif_input.h"
#include "jpeg_input.h"
#include "tool_modules.h"

namespace zanhost {

const FormatFns &Formats() {
  auto entry = reinterpret_cast<decltype(&ZanhostFormats)>(
      ToolModuleEntry(ZANHOST_FORMATS_MODULE, "ZanhostFormats", "the formats module"));
  return *entry();
}

Image ReadJpeg(const std::string &path) { return Formats().readJpeg(path); }

void ReadGif(const std::string &path, const std::function<void(Image)> &take) { Formats().readGif(path, take); }

}  // namespace zanhost
