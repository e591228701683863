// render: decoding a page into a PNG.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "png_io.h"
#include "raster.h"

namespace zanhost {

namespace {

int RunRender(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  std::unique_ptr<Document> doc = OpenForReading(driver, args[0]);
  int32_t number = ParsePageNumber(args[1], doc->PageCount());
  ReadPage page = ReadOnePage(*doc, number);
  doc->Close();
  Image image = DecodePage(page.info, page.data, PageName(number, args[0]));
  WritePng(args[2], image);
  printf("rendered %s to %s\n", PageName(number, args[0]).c_str(), args[2].c_str());
  return 0;
}

}  // namespace

extern const Command kRenderCommand{
    "render", "render FILE PAGE OUT.png",
    "Decodes page PAGE of FILE into a PNG: a 1-bit page becomes a bi-level PNG whose polarity\n"
    "follows the page's photometric interpretation, a one-plane page of 2 to 8 bits a palette\n"
    "PNG with the page's palette, a 24-bit page an RGB PNG.",
    {}, 3, false, RunRender};

}  // namespace zanhost
