// render to PDF: every page's tags are read first, to lay out the document; its pixels are
// decoded only shortly before the PDF writer reaches it, so memory stays flat in the number of
// pages. The writer lives in the formats module, which loads while the first pages are read and
// coded.
#include "render_pdf.h"

#include <future>
#include <memory>

#include "formats_module.h"
#include "messages.h"
#include "page_list.h"
#include "pdf_output.h"
#include "raster.h"

namespace zanhost {

namespace {

// The image DecodePage makes of a page with these tags, short of its pixels.
PdfPageShape ShapeOfPage(const PageInfo &info) {
  Image image;
  image.width = info.width;
  image.height = info.height;
  image.xDpi = info.xResolution[1] > 0 ? info.xResolution[0] / info.xResolution[1] : 0;
  image.yDpi = info.yResolution[1] > 0 ? info.yResolution[0] / info.yResolution[1] : 0;
  if (info.planes == 3) {
    image.kind = PixelKind::Colour;
  } else if (info.bits == 1) {
    image.kind = PixelKind::Bilevel;
    image.bits = 1;
  } else {
    image.kind = PixelKind::Palette;
    image.bits = info.bits;
    image.palette = PagePalette(info);
  }
  return ShapeOf(image);
}

}  // namespace

int RenderToPdf(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  const std::string path = PdfOutputPath(args[2]);
  if (!path.empty()) RefuseWritingOverInputs(path, {args[0]});
  std::unique_ptr<Document> doc = OpenForReading(driver, args[0]);
  const std::vector<int32_t> numbers = ListedPages(args[1], *doc);
  std::vector<PdfPageShape> shapes;
  std::vector<uint8_t> buffer;
  for (int32_t n : numbers) shapes.push_back(ShapeOfPage(ReadPageInto(*doc, n, buffer)));
  PdfPageCoder coder(shapes, [&](size_t i, std::vector<uint8_t> *data) -> PdfPageCoder::MakeImage {
    const PageInfo info = ReadPageInto(*doc, numbers[i], *data);
    // As for the other outputs, a document whose close failed gives no file.
    if (i + 1 == numbers.size()) doc->Close();
    return [info, where = PageName(numbers[i], args[0])](const std::vector<uint8_t> &bytes, Image *image) {
      DecodePageInto(info, bytes, where, true, image);
    };
  }, args[2]);
  coder.Start();
  // Loading qpdf and the libraries it brings takes about half as long as coding a fax page: it
  // runs meanwhile. Not before the workers start: a new thread waits for the dynamic loader's
  // lock, which dlopen holds while it maps and relocates them.
  std::future<const FormatFns *> formats = std::async(std::launch::async, [] { return &Formats(); });
  formats.get()->writePdf(path, args[2], shapes, coder);
  if (!path.empty()) {  // on the standard output the PDF is all that is printed
    const std::string what = numbers.size() == 1 ? PageName(numbers[0], args[0])
                                                 : CountOf(numbers.size(), "page", "pages") + " of " + args[0];
    Say("rendered " + what + " to " + args[2]);
  }
  return 0;
}

}  // namespace zanhost
