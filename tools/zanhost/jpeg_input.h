// jpeg_input.h: JPEG images in, through libjpeg (libjpeg-turbo).
#ifndef ZANHOST_JPEG_INPUT_H
#define ZANHOST_JPEG_INPUT_H

#include <string>

#include "raster.h"

namespace zanhost {

// Reads a JPEG, baseline or progressive: a grey one as Grey, any other as Colour (CMYK laid out
// as RGB as the TIFF reader does, an Adobe file's inverted inks undone). The resolution is the
// EXIF one when the file has it, else the JFIF density when that is in dots per inch or per
// centimetre. Throws a Failure naming path.
Image ReadJpeg(const std::string &path);

}  // namespace zanhost

#endif  // ZANHOST_JPEG_INPUT_H
