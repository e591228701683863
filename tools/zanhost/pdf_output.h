// pdf_output.h: a PDF of images, one page each, written with qpdf.
#ifndef ZANHOST_PDF_OUTPUT_H
#define ZANHOST_PDF_OUTPUT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "raster.h"

namespace zanhost {

// The resolutions a page without one is laid out at: a fax's for a bi-level page, the screen's
// for the others.
constexpr int32_t kPdfBilevelDpi = 200;
constexpr int32_t kPdfOtherDpi = 72;

// What a page's image will be, known before its pixels are: the page and image dictionaries are
// built first, the pixels decoded only when the writer reaches them.
struct PdfPageShape {
  int32_t width = 0, height = 0;
  PixelKind kind = PixelKind::Colour;
  int32_t bits = 8;
  std::vector<Rgb> palette;
  int32_t xDpi = 0, yDpi = 0;  // 0 when not known
};

// The shape of an image.
PdfPageShape ShapeOf(const Image &image);

// The length in points of pixels at dpi (72 points to the inch), to four decimals and just under
// the exact length.
double PointsFor(int32_t pixels, int32_t dpi);

// True when a command-line output name asks for PDF: "pdf:-" (the standard output) or a name
// ending in .pdf (any letter case), "mem:NAME" included.
bool IsPdfOutput(const std::string &arg);

// The local file a PDF output name gives ("mem:NAME" is the file NAME), empty for the standard
// output; a URL is refused with a Failure.
std::string PdfOutputPath(const std::string &arg);

// Writes a PDF of shapes.size() pages to the local file path (through a temporary name and a
// rename) or, when path is empty, to the standard output; shown names the output in messages.
// readPage(i) is called once for each page, in order, shortly before the writer reaches it: it
// reads what the page needs on the caller's thread and returns the function that makes its
// image (matching shapes[i]) on a worker thread, so that a few pages are held at a time.
// Bi-level pages are coded in CCITT Group 4, the others with Flate. The Info dictionary's
// CreationDate is SOURCE_DATE_EPOCH when that is set, so that the same input gives the same
// bytes. Throws a Failure.
void WritePdf(const std::string &path, const std::string &shown, const std::vector<PdfPageShape> &shapes,
              const std::function<std::function<Image()>(size_t)> &readPage);

}  // namespace zanhost

#endif  // ZANHOST_PDF_OUTPUT_H
