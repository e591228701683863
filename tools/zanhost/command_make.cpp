// make: coding images (PNG, PBM/PGM/PPM, TIFF, JPEG, GIF) into the pages of a new PCX or DCX
// file, with the pages of PCX and DCX inputs copied as join copies them.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "commands.h"
#include "failure.h"
#include "image_depth.h"
#include "image_files.h"
#include "messages.h"
#include "raster.h"
#include "standard_input.h"

namespace zanhost {

namespace {

// Codes every page of the input images into memory, then writes them as one new document. The
// options are parsed first, into values where 0 or false lets the image's own depth or resolution
// stand. ReadImageFile hands each image to a callback, which applies those values and appends a
// CodedPage to a shared list. The length of that list settles whether a PCX will do and how large
// a DCX page table to ask for; the Output is finished last.
bool EndsWithNoCase(const std::string &s, const char *suffix) {
  size_t n = strlen(suffix);
  // A name shorter than the suffix is ruled out first, since the subtraction would point before
  // its start.
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// The --bits value: 1, 4, 8 or 24; 0 when not given (each image's natural depth).
int32_t ParseBits(const Invocation &call) {
  if (!call.Has("--bits")) return 0;
  const std::string &text = call.options.at("--bits");
  for (int32_t bits : {1, 4, 8, 24})
    if (text == std::to_string(bits)) return bits;
  FailUsage("--bits takes 1, 4, 8 or 24, not \"" + text + "\"");
}

// One resolution of --dpi, a whole number from 1 to kLargestDpi; false when it is not one.
bool ParseDpi(const std::string &text, int32_t *dpi) {
  char *end = nullptr;
  // strtol would skip leading blanks and accept a sign, so the first character must be a digit.
  // When it is not, value is 0 and end stays null; the range test below then returns before end is
  // looked at.
  const long value = text.empty() || !isdigit(static_cast<unsigned char>(text[0])) ? 0 : strtol(text.c_str(), &end, 10);
  // The test on end refuses trailing text: "300dpi" gives 300 but stops at the d.
  if (value < 1 || value > kLargestDpi || *end != '\0') return false;
  *dpi = int32_t(value);
  return true;
}

// The --dpi value X or XxY into xDpi and yDpi; false when not given.
bool ParseResolution(const Invocation &call, int32_t *xDpi, int32_t *yDpi) {
  if (!call.Has("--dpi")) return false;
  const std::string &text = call.options.at("--dpi");
  const size_t x = text.find_first_of("xX");
  const bool ok = x == std::string::npos ? ParseDpi(text, xDpi) && ParseDpi(text, yDpi)
                                         : ParseDpi(text.substr(0, x), xDpi) && ParseDpi(text.substr(x + 1), yDpi);
  if (!ok)
    FailUsage("--dpi takes X or XxY, whole dots per inch from 1 to " + std::to_string(kLargestDpi) + ", not \"" +
              text + "\"");
  return true;
}

// A PCX or DCX input, told by its first bytes (the DCX magic, or a PCX header's manufacturer
// byte 10, which no PNG, TIFF or netpbm image begins with); a URL can only be one.
bool IsPcxOrDcx(const std::string &arg) {
  const Location loc = Classify(InputPath(arg));
  if (loc.where == Where::Url) return true;
  uint8_t start[4] = {};
  std::ifstream(loc.disk, std::ios::binary).read(reinterpret_cast<char *>(start), sizeof start);
  const uint32_t word = uint32_t(start[0]) | uint32_t(start[1]) << 8 | uint32_t(start[2]) << 16 | uint32_t(start[3]) << 24;
  return word == 0x3ADE68B1 || start[0] == 10;
}

// The number of images of the inputs, when it is known before they are read (none of them a PCX
// or DCX input, whose pages are read whole).
bool CountInputs(const Args &args, size_t *total) {
  *total = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    size_t count = 0;
    if (IsPcxOrDcx(args[i]) || !CountImages(InputPath(args[i]), &count)) return false;
    *total += count;
  }
  return true;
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
    FailUsage("name the output .pcx or .dcx, so that its format is plain", outName);
  }
  RefuseWritingOverInputs(outName, Args(args.begin() + 1, args.end()));
  const int32_t bits = ParseBits(call);
  int32_t xDpi = 0, yDpi = 0;
  const bool dpiGiven = ParseResolution(call, &xDpi, &yDpi);
  // Hands each page of the inputs, coded (or carried, from a PCX or DCX input), to use, in order.
  auto eachPage = [&](const std::function<void(CodedPage)> &use) {
    for (size_t i = 1; i < args.size(); ++i) {
      size_t fromThis = 0;
      if (IsPcxOrDcx(args[i])) {
        for (ReadPage &page : ReadAllPages(driver, args[i])) {
          const std::string from = PageName(int32_t(++fromThis), args[i]);
          const std::string why = PrepareCarriedPage(&page.info, &page.data, from);
          if (!why.empty()) Note(from + " is recoded: " + why);
          if (dpiGiven) {
            page.info.xResolution[0] = xDpi, page.info.xResolution[1] = 1;
            page.info.yResolution[0] = yDpi, page.info.yResolution[1] = 1;
          }
          use({std::move(page.info), std::move(page.data)});
        }
        continue;
      }
      ReadImageFile(
          InputPath(args[i]),
          [&](Image image) {
            if (dpiGiven) {
              image.xDpi = xDpi;
              image.yDpi = yDpi;
              image.unitless = false;
            }
            const std::string where = fromThis++ == 0 ? args[i] : args[i] + " (page " + std::to_string(fromThis) + ")";
            use(EncodeImage(image, bits ? bits : NaturalBits(image), where));
          },
          true);
    }
  };
  // When the inputs tell their number of images and the output holds them, each page is written
  // as soon as it is coded, so that one is held at a time; the output is committed only when all
  // are written. Otherwise every image is read and coded first, and the coded pages are kept.
  size_t expected = 0;
  int32_t table = 1;
  bool streamed = CountInputs(args, &expected) && (format == FORMAT_DCX || expected == 1);
  if (streamed && format == FORMAT_DCX) {
    try {
      table = DcxTableFor(call, expected);
    } catch (const Failure &) {
      streamed = false;  // told in its turn, after the images are read, as then
    }
  }
  std::vector<CodedPage> pages;
  if (!streamed) {
    eachPage([&](CodedPage page) { pages.push_back(std::move(page)); });
    if (format == FORMAT_PCX && pages.size() > 1)
      FailPlain("a PCX file holds one page; name the output .dcx for " + std::to_string(pages.size()) + " images",
                outName);
    table = format == FORMAT_DCX ? DcxTableFor(call, pages.size()) : 1;
  }
  Output out(driver, Classify(outName), false);
  out.doc.Create(format, table);
  size_t written = 0;
  if (streamed) {
    eachPage([&](CodedPage page) {
      if (written == expected) FailPlain("the inputs hold more images than when they were counted", outName);
      WriteOnePage(out.doc, int32_t(++written), PAGE_INSERT, page.info, page.data);
    });
    if (written != expected) FailPlain("the inputs hold fewer images than when they were counted", outName);
  } else {
    for (const CodedPage &page : pages) WriteOnePage(out.doc, int32_t(++written), PAGE_INSERT, page.info, page.data);
  }
  out.Finish();
  Say("wrote " + outName + " with " + CountOf(written, "page", "pages"));
  return 0;
}

}  // namespace

extern const Command kMakeCommand{
    "make", "make [--bits 1|4|8|24] [--dpi X[xY]] [--max-pages N] OUT.pcx|OUT.dcx IN...",
    "code PNG, PBM/PGM/PPM, TIFF (every page), JPEG and GIF (every frame)\n"
    "images into pages, with the pages of PCX and DCX inputs copied; bi-level\n"
    "images become 1-bit pages unless --bits says otherwise",
    "Codes images into a PCX file (one image) or a DCX file (one page per image). IN is a PNG,\n"
    "a PBM, PGM or PPM (every image of a netpbm stream), a TIFF (every page), a JPEG or a GIF\n"
    "(every frame, as a viewer shows it), told by its first bytes; a PCX or DCX IN gives its pages\n"
    "as join does (their coded bytes copied, --dpi setting their resolution, --bits not applying\n"
    "to them). Without --bits a bi-level image (1-bit grey, a black-and-white palette, PBM, a\n"
    "1-bit TIFF) becomes a 1-bit page, a palette of up to 16 colours a 4-bit page and of more an\n"
    "8-bit page, grey an 8-bit grey page, colour a 24-bit page; so a colour JPEG (CMYK laid out\n"
    "as RGB) becomes a 24-bit page and a grey one an 8-bit grey page, its decoded pixels kept as\n"
    "they are, since a page is coded without loss. --bits 1 thresholds at half brightness; --bits\n"
    "4 and 8 take the image's own colours (16 grey levels for a grey image at 4) and refuse an\n"
    "image with more; --bits 24 takes anything. --dpi sets the resolution written (X for both\n"
    "directions); otherwise the image's own is kept (a JPEG's EXIF resolution, else its JFIF\n"
    "density), or 300 when it has none; a TIFF or PNG whose resolution has no unit (as render\n"
    "writes a page of unknown resolution) gives a page of unknown resolution (0 x 0).\n"
    "16-bit samples keep their high byte; transparency (alpha, a PNG's tRNS, a GIF's transparent\n"
    "colour) is laid over white.\n"
    "A DCX gets a page table as join gives it (--max-pages N as there).",
    {{"--bits", "1|4|8|24"}, {"--dpi", "X[xY]"}, kMaxPagesOption}, 2, true, RunMake};

}  // namespace zanhost
