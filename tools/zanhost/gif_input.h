// gif_input.h: GIF images in, through giflib.
#ifndef ZANHOST_GIF_INPUT_H
#define ZANHOST_GIF_INPUT_H

#include <functional>
#include <string>

#include "raster.h"

namespace zanhost {

// Reads every frame of a GIF as a page of the logical screen's size, as a viewer shows it: each
// frame drawn over what the ones before it left (by their disposal), the transparent colour and
// the unpainted screen white. A page of at most 256 colours is a Palette of those colours, any
// other Colour; a GIF has no resolution. Throws a Failure naming path.
void ReadGif(const std::string &path, const std::function<void(Image)> &take);

}  // namespace zanhost

#endif  // ZANHOST_GIF_INPUT_H
