// render: decoding pages into an image file (PNG, PBM/PGM/PPM, TIFF) or the standard output.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "image_files.h"
#include "messages.h"
#include "page_list.h"
#include "raster.h"

namespace zanhost {

namespace {

int RunRender(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  const ImageOutput out = ChooseImageOutput(args[2]);  // an unknown format is refused before any work
  if (!out.path.empty()) RefuseWritingOverInputs(out.path, {args[0]});
  std::unique_ptr<Document> doc = OpenForReading(driver, args[0]);
  const std::vector<int32_t> numbers = ParsePageList(args[1], doc->PageCount());
  WriteImageFile(out, numbers.size(), [&](size_t i) {
    ReadPage page = ReadOnePage(*doc, numbers[i]);
    // The close is checked before the last image goes out, so that a file is never written
    // from a document whose close failed.
    if (i + 1 == numbers.size()) doc->Close();
    return DecodePage(page.info, page.data, PageName(numbers[i], args[0]), TakesPackedRows(out.format));
  });
  if (!out.path.empty()) {  // on the standard output the image is all that is printed
    const std::string what = numbers.size() == 1 ? PageName(numbers[0], args[0])
                                                 : CountOf(numbers.size(), "page", "pages") + " of " + args[0];
    Say("rendered " + what + " to " + args[2]);
  }
  return 0;
}

}  // namespace

extern const Command kRenderCommand{
    "render", "render FILE PAGES OUT.png|OUT.pnm|OUT.tif|-",
    "Decodes pages of FILE into an image file whose extension names its format: .png (one\n"
    "page), .pnm (PBM for a 1-bit page, PGM for grey, PPM for colour), .pbm, .pgm or .ppm (that\n"
    "kind, refused when it cannot hold the page), .tif or .tiff (one multi-page TIFF: 1-bit pages\n"
    "in CCITT Group 4, the others LZW, each with its resolution). \"-\" writes PNM to the standard\n"
    "output, and \"tiff:-\" (or pnm:-, pbm:-, pgm:-, ppm:-) that format; a netpbm output of several\n"
    "pages is a stream of images. \"mem:NAME\" writes the local file NAME. A 1-bit page's polarity\n"
    "follows its photometric interpretation; a one-plane page of 2 to 8 bits keeps its palette.",
    {}, 3, false, RunRender};

}  // namespace zanhost
