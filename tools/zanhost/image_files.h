// image_files.h: image files that pages come from and go to (PNG, PBM/PGM/PPM, TIFF; JPEG and
// GIF in only), their format told by the output's extension or by the input's first bytes.
#ifndef ZANHOST_IMAGE_FILES_H
#define ZANHOST_IMAGE_FILES_H

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "raster.h"

namespace zanhost {

// The image formats; Pnm chooses PBM, PGM or PPM for each page.
enum class ImageFormat { Png, Pnm, Pbm, Pgm, Ppm, Tiff };

// Where images are written.
struct ImageOutput {
  ImageFormat format = ImageFormat::Png;
  std::string path;   // the local file; empty for the standard output
  std::string shown;  // as the command line names it
};

// The output a command-line name gives. "-" is the standard output as PNM, and "tiff:-" (or
// "tif:", "png:", "pnm:", "pbm:", "pgm:", "ppm:") the standard output in that format; "mem:NAME" is the
// local file NAME, as for the driver's outputs; any other name is a local file whose extension
// (.png, .pnm, .pbm, .pgm, .ppm, .tif, .tiff, in any letter case) gives the format. An unknown
// extension and a URL are refused with a Failure.
ImageOutput ChooseImageOutput(const std::string &arg);

// True when the format holds more than one page (a TIFF, or a netpbm stream of images).
bool HoldsManyPages(ImageFormat format);
// True when the format's writer takes bi-level images with packed rows (PNG, TIFF).
bool TakesPackedRows(ImageFormat format);

// Hands every image of a PNG, PBM/PGM/PPM, TIFF, JPEG or GIF file to take, in order, whichever
// format its first bytes say it is; with packBilevel, a TIFF's bi-level pages come packed. Throws
// a Failure.
void ReadImageFile(const std::string &path, const std::function<void(Image)> &take, bool packBilevel = false);
// The number of images ReadImageFile hands over, when it is known without reading them (a PNG,
// a TIFF); false otherwise. Throws nothing.
bool CountImages(const std::string &path, size_t *count);

// Starts loading the module out's format lives in (a TIFF's) on a thread of its own, so that it
// loads while the caller reads and decodes the first page; nothing (not valid) for the formats
// the program writes itself. Hand it to the first WriteImageFile or EncodeImageFile, which wait
// for it before the module's first call; a load that failed is reported there, as without it.
std::future<void> LoadOutputModule(const ImageOutput &out);

// Writes count images, in order, to a file (through a temporary name and a rename) or to the
// standard output; imageAt(i) gives image i when it is due, so that only one is held at a time.
// With loading (LoadOutputModule's), the first image is made, and a bi-level one coded, while the
// module loads. Throws a Failure; a PNG takes one image.
void WriteImageFile(const ImageOutput &out, size_t count, const std::function<Image(size_t)> &imageAt,
                    std::future<void> loading = {});
// The same in two steps, for outputs that must all be ready before the first is written: the
// bytes of one image in out's format, and their writing.
std::vector<uint8_t> EncodeImageFile(const ImageOutput &out, const Image &image, std::future<void> loading = {});
void WriteEncodedImage(const ImageOutput &out, const std::vector<uint8_t> &bytes);

}  // namespace zanhost

#endif  // ZANHOST_IMAGE_FILES_H
