// The formats module's entry. Built with hidden symbols, so that its own ReadJpeg and ReadGif are
// not confused with the tool's loaders of the same names; what it takes from the tool (failures,
// images, the pages' coded data) it finds in the executable.
#include "formats_module.h"

#include "gif_input.h"
#include "jpeg_input.h"
#include "pdf_output.h"

extern "C" __attribute__((visibility("default"))) const zanhost::FormatFns *ZanhostFormats() {
  static const zanhost::FormatFns fns = {zanhost::WritePdf, zanhost::ReadJpeg, zanhost::ReadGif};
  return &fns;
}
