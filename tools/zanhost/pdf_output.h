// pdf_output.h: a PDF of images, one page each, written with qpdf.
#ifndef ZANHOST_PDF_OUTPUT_H
#define ZANHOST_PDF_OUTPUT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pdf_page_coder.h"

namespace zanhost {

// The resolutions a page without one is laid out at: a fax's for a bi-level page, the screen's
// for the others.
constexpr int32_t kPdfBilevelDpi = 200;
constexpr int32_t kPdfOtherDpi = 72;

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
// The image data of each page comes from images as the writer reaches it, in page order, and
// matches shapes[i]: Group 4 codes for bi-level pages, Flate data for the others. The Info
// dictionary's CreationDate is SOURCE_DATE_EPOCH when that is set, so that the same input gives
// the same bytes. Lives in the formats module. Throws a Failure.
void WritePdf(const std::string &path, const std::string &shown, const std::vector<PdfPageShape> &shapes,
              PdfPageCoder &images);

}  // namespace zanhost

#endif  // ZANHOST_PDF_OUTPUT_H
