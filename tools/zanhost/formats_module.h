// formats_module.h: the PDF output and the JPEG and GIF inputs live in libzanhost-formats.so,
// loaded on first use, so that the other commands start without qpdf, libjpeg and giflib.
#ifndef ZANHOST_FORMATS_MODULE_H
#define ZANHOST_FORMATS_MODULE_H

#include <functional>
#include <string>
#include <vector>

#include "raster.h"

namespace zanhost {

class PdfPageCoder;
struct PdfPageShape;

// The module's entry table; the tool and the module are built together, so it has no version.
struct FormatFns {
  void (*writePdf)(const std::string &path, const std::string &shown, const std::vector<PdfPageShape> &shapes,
                   PdfPageCoder &images);
  Image (*readJpeg)(const std::string &path);
  void (*readGif)(const std::string &path, const std::function<void(Image)> &take);
};

// The module's table, the module loaded first when it is not yet (beside the program, else in
// its installed folder). Safe on any thread. Throws a Failure.
const FormatFns &Formats();

}  // namespace zanhost

// The module's one exported name.
extern "C" const zanhost::FormatFns *ZanhostFormats();

#define ZANHOST_FORMATS_MODULE "libzanhost-formats.so"

#endif  // ZANHOST_FORMATS_MODULE_H
