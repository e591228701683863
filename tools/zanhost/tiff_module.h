// tiff_module.h: the TIFF input and output live in libzanhost-tiff.so, loaded on first use, so
// that the other commands start without libtiff and the seven libraries it brings.
#ifndef ZANHOST_TIFF_MODULE_H
#define ZANHOST_TIFF_MODULE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "raster.h"

namespace zanhost {

// The module's entry table; the tool and the module are built together, so it has no version.
struct TiffFns {
  void (*readTiff)(const std::string &path, const std::function<void(Image)> &take, bool packBilevel);
  bool (*countTiffPages)(const std::string &path, size_t *pages);
  std::vector<uint8_t> (*encodeTiff)(size_t count, const std::function<Image(size_t)> &imageAt,
                                     const std::string &where, std::vector<uint8_t> *firstCodes);
};

}  // namespace zanhost

// The module's one exported name.
extern "C" const zanhost::TiffFns *ZanhostTiff();

#define ZANHOST_TIFF_MODULE "libzanhost-tiff.so"

#endif  // ZANHOST_TIFF_MODULE_H
