// render: decoding pages into an image file (PNG, PBM/PGM/PPM, TIFF) or the standard output.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "image_files.h"
#include "messages.h"
#include "name_pattern.h"
#include "page_list.h"
#include "raster.h"
#include "pdf_output.h"
#include "render_pdf.h"

namespace zanhost {

namespace {

// Each page to a file of its own, named by a %d pattern; every file is made before any is written.
int RenderEachPage(const Driver &driver, const Args &args) {
  const NamePattern pattern = ParsePattern(args[2]);
  std::unique_ptr<Document> doc = OpenForReading(driver, args[0]);
  const std::vector<int32_t> numbers = ListedPages(args[1], *doc);
  std::vector<std::pair<ImageOutput, std::vector<uint8_t>>> files;
  std::future<void> loading;  // the output's module, while the first page is read and decoded
  for (int32_t n : numbers) {
    ImageOutput out = ChooseImageOutput(NameFor(pattern, n));
    if (out.path.empty()) FailUsage("a name pattern names files, not the standard output", args[2]);
    RefuseWritingOverInputs(out.path, {args[0]});
    if (files.empty()) loading = LoadOutputModule(out);
    ReadPage page = ReadOnePage(*doc, n);
    files.emplace_back(out, EncodeImageFile(out, DecodePage(page.info, page.data, PageName(n, args[0])),
                                            std::move(loading)));
  }
  doc->Close();
  for (const auto &[out, bytes] : files) {
    WriteEncodedImage(out, bytes);
    Say("rendered to " + out.shown);
  }
  return 0;
}

int RunRender(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  if (IsPdfOutput(args[2])) return RenderToPdf(driver, call);
  if (IsNamePattern(args[2])) return RenderEachPage(driver, args);
  const ImageOutput out = ChooseImageOutput(args[2]);  // an unknown format is refused before any work
  if (!out.path.empty()) RefuseWritingOverInputs(out.path, {args[0]});
  std::future<void> loading = LoadOutputModule(out);  // a TIFF's module loads while the first page is decoded
  std::unique_ptr<Document> doc = OpenForReading(driver, args[0]);
  const std::vector<int32_t> numbers = ListedPages(args[1], *doc);
  WriteImageFile(out, numbers.size(), [&](size_t i) {
    ReadPage page = ReadOnePage(*doc, numbers[i]);
    // The close is checked before the last image goes out, so that a file is never written
    // from a document whose close failed.
    if (i + 1 == numbers.size()) doc->Close();
    return DecodePage(page.info, page.data, PageName(numbers[i], args[0]), TakesPackedRows(out.format));
  }, std::move(loading));
  if (!out.path.empty()) {  // on the standard output the image is all that is printed
    const std::string what = numbers.size() == 1 ? PageName(numbers[0], args[0])
                                                 : CountOf(numbers.size(), "page", "pages") + " of " + args[0];
    Say("rendered " + what + " to " + args[2]);
  }
  return 0;
}

}  // namespace

extern const Command kRenderCommand{
    "render", "render FILE PAGES OUT.png|OUT.pnm|OUT.tif|OUT.pdf|-",
    "decode pages to PNG (one page), PBM, PGM or PPM, one multi-page TIFF\n"
    "(1-bit pages CCITT Group 4, others LZW, resolutions kept) or one PDF;\n"
    "- writes to the standard output",
    "Decodes pages of FILE into an image file whose extension names its format: .png (one\n"
    "page), .pnm (PBM for a 1-bit page, PGM for grey, PPM for colour), .pbm, .pgm or .ppm (that\n"
    "kind, refused when it cannot hold the page), .tif or .tiff (one multi-page TIFF: 1-bit pages\n"
    "in CCITT Group 4, the others LZW, each with its resolution). \"-\" writes PNM to the standard\n"
    "output, and \"tiff:-\" (or png:-, pnm:-, pbm:-, pgm:-, ppm:-, pdf:-) that format; a netpbm\n"
    "output of several pages is a stream of images. An OUT holding %d (p-%d.png, scan-%03d.tif; %%\n"
    "for a %) names one file per page. \"mem:NAME\" writes the local file NAME. A 1-bit page's\n"
    "polarity follows its photometric interpretation; a one-plane page of 2 to 8 bits keeps its\n"
    "palette.\n"
    ".pdf (and \"pdf:-\") writes one PDF of the pages, a page each, sized by the page's resolution:\n"
    "1-bit pages in CCITT Group 4, the others Flate-compressed (palettes kept, colour as RGB). A\n"
    "page without a resolution is laid out at 200 dpi when it is 1-bit, 72 dpi otherwise. With\n"
    "SOURCE_DATE_EPOCH set, that is the document's creation date, and the same pages give the\n"
    "same file.",
    {}, 3, false, RunRender};

}  // namespace zanhost
