// ReadTiff, CountTiffPages and EncodeTiff for the tool: each loads the TIFF module
// and calls it.
#include "failure.h"
#include "tiff_io.h"
#include "tiff_module.h"
#include "tool_modules.h"

namespace zanhost {

namespace {

const TiffFns &Tiff() {
  auto entry = reinterpret_cast<decltype(&ZanhostTiff)>(ToolModuleEntry(ZANHOST_TIFF_MODULE, "ZanhostTiff", "the TIFF module"));
  return *entry();
}

}  // namespace

void LoadTiffModule() {
  try {
    Tiff();
  } catch (const Failure &) {
    // the call that needs the module says why
  }
}

void ReadTiff(const std::string &path, const std::function<void(Image)> &take, bool packBilevel) {
  Tiff().readTiff(path, take, packBilevel);
}

bool CountTiffPages(const std::string &path, size_t *pages) {
  try {
    return Tiff().countTiffPages(path, pages);
  } catch (const Failure &) {
    return false;  // ReadTiff says why
  }
}

std::vector<uint8_t> EncodeTiff(size_t count, const std::function<Image(size_t)> &imageAt, const std::string &where,
                                std::vector<uint8_t> *firstCodes) {
  return Tiff().encodeTiff(count, imageAt, where, firstCodes);
}

}  // namespace zanhost
