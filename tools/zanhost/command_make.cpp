// make: coding PNGs into the pages of a new PCX or DCX file.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "failure.h"
#include "png_io.h"
#include "raster.h"

namespace zanhost {

namespace {

bool EndsWithNoCase(const std::string &s, const char *suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

int RunMake(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  const std::string &outName = args[0];
  int32_t format = 0;
  if (EndsWithNoCase(outName, ".dcx")) {
    format = FORMAT_DCX;
  } else if (EndsWithNoCase(outName, ".pcx")) {
    format = FORMAT_PCX;
  } else {
    FailPlain("name the output .pcx or .dcx, so that its format is plain", outName);
  }
  if (format == FORMAT_PCX && args.size() > 2)
    FailPlain("a PCX file holds one page; name the output .dcx for " + std::to_string(args.size() - 1) + " images",
              outName);
  // Every image is read and coded before the output is touched.
  std::vector<CodedPage> pages;
  for (size_t i = 1; i < args.size(); ++i) pages.push_back(EncodeImage(ReadPng(args[i])));
  Output out(driver, Classify(outName), false);
  out.doc.Create(format);
  for (size_t k = 0; k < pages.size(); ++k)
    WriteOnePage(out.doc, int32_t(k + 1), PAGE_INSERT, pages[k].info, pages[k].data);
  out.Finish();
  printf("wrote %s with %s\n", outName.c_str(), CountOf(pages.size(), "page", "pages").c_str());
  return 0;
}

}  // namespace

extern const Command kMakeCommand{
    "make", "make OUT.pcx|OUT.dcx IN.png...",
    "Codes PNG images into a PCX file (one image) or a DCX file (one page per image): a 1-bit\n"
    "grey or black-and-white PNG into a 1-bit page, a palette PNG of up to 16 colours into a\n"
    "4-bit page and of more into an 8-bit page, a grey PNG into an 8-bit grey page, a colour PNG\n"
    "into a 24-bit page. 16-bit samples keep their high byte; transparency is laid over white.",
    {}, 2, true, RunMake};

}  // namespace zanhost
