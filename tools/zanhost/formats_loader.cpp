// RenderToPdf, ReadJpeg and ReadGif for the tool: each loads the formats module and calls it.
#include "formats_module.h"
#include "gif_input.h"
#include "jpeg_input.h"
#include "render_pdf.h"
#include "tool_modules.h"

namespace zanhost {

namespace {

const FormatFns &Formats() {
  auto entry = reinterpret_cast<decltype(&ZanhostFormats)>(
      ToolModuleEntry(ZANHOST_FORMATS_MODULE, "ZanhostFormats", "the formats module"));
  return *entry();
}

}  // namespace

int RenderToPdf(const Driver &driver, const Invocation &call) { return Formats().renderToPdf(driver, call); }

Image ReadJpeg(const std::string &path) { return Formats().readJpeg(path); }

void ReadGif(const std::string &path, const std::function<void(Image)> &take) { Formats().readGif(path, take); }

}  // namespace zanhost
