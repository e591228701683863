// render and make: decoding a page into a PNG, coding PNGs into pages.
#include <strings.h>

#include <cstring>

#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "png_io.h"
#include "raster.h"

namespace zanhost {

namespace {

// Turns one page of a document into a PNG, or PNG files into the pages of a new PCX or DCX.
// Rendering reads the page's coded bytes into memory and closes the document before it decodes
// them. Making goes the other way: the output's extension picks the format, the images are coded,
// and the pages go into an OutputTarget that is committed last.
bool EndsWithNoCase(const std::string &s, const char *suffix) {
  size_t n = strlen(suffix);
  // The length is tested first: with a 3-character name and a 4-character suffix the pointer would
  // land before the string.
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

}  // namespace

int RunRender(const Driver &driver, const Args &args) {
  Location loc = Classify(args[0]);
  StageInput(loc);
  Document doc(driver, loc.driver, loc.shown);
  OpenForReading(doc);
  int32_t number = ParsePageNumber(args[1], doc.PageCount());
  ReadPage page = ReadOnePage(doc, number);
  doc.Close();
  Image image = DecodePage(page.info, page.data, PageName(number, args[0]));
  WritePng(args[2], image);
  printf("rendered %s to %s\n", PageName(number, args[0]).c_str(), args[2].c_str());
  return 0;
}

int RunMake(const Driver &driver, const Args &args) {
  const std::string &outName = args[0];
  int32_t format = 0;
  if (EndsWithNoCase(outName, ".dcx")) {
    format = FORMAT_DCX;
  } else if (EndsWithNoCase(outName, ".pcx")) {
    format = FORMAT_PCX;
  } else {
    FailPlain("name the output .pcx or .dcx, so that its format is plain", outName);
  }
  // Each argument after the output name is one PNG, so the page count is known before a file is
  // read.
  if (format == FORMAT_PCX && args.size() > 2)
    FailPlain("a PCX file holds one page; name the output .dcx for " + std::to_string(args.size() - 1) + " images",
              outName);
  // Every image is read and coded before the output is touched.
  std::vector<CodedPage> pages;
  for (size_t i = 1; i < args.size(); ++i) pages.push_back(EncodeImage(ReadPng(args[i])));
  Location loc = Classify(outName);
  OutputTarget target(loc, false);
  Document doc(driver, target.DriverName(), loc.shown);
  doc.Create(format);
  for (size_t k = 0; k < pages.size(); ++k)
    WriteOnePage(doc, int32_t(k + 1), PAGE_INSERT, pages[k].info, pages[k].data);
  // Close comes first, so that an exception from it skips the Commit.
  doc.Close();
  target.Commit();
  printf("wrote %s with %zu %s\n", outName.c_str(), pages.size(), pages.size() == 1 ? "page" : "pages");
  return 0;
}

}  // namespace zanhost
