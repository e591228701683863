// render to PDF: every kind of page comes out pixel for pixel when poppler's pdftoppm renders it
// at the page's own resolution, in the image coding that suits it (Group 4 for 1-bit pages,
// Flate with the palette, grey or RGB for the others), on a page whose size in points follows
// from that resolution; qpdf finds every written PDF sound; SOURCE_DATE_EPOCH makes a run
// repeatable; a page that fails leaves no file.
#include <cmath>
#include <regex>
#include <sstream>

#include "tool_runner.h"

using namespace tooltest;

namespace {

// qpdf's own check of a PDF's structure and streams: exit status 0 is neither error nor warning.
void ExpectSoundPdf(const std::string &pdf) {
  RunResult r = Shell("qpdf --check " + Quote(pdf));
  EXPECT_EQ(r.exitCode, 0) << pdf << "\n" << r.out << r.err;
}

// Page `page` (from 1) of a PDF as pdftoppm renders it at xDpi x yDpi.
Pixels PdfPagePixels(const std::string &pdf, int page, int xDpi, int yDpi, const TempDir &dir) {
  const std::string base = dir / "poppler";
  const std::string n = std::to_string(page);
  RunResult r = Shell("pdftoppm -f " + n + " -l " + n + " -rx " + std::to_string(xDpi) + " -ry " + std::to_string(yDpi) +
                      " -singlefile " + Quote(pdf) + " " + Quote(base));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return ReadPnm(base + ".ppm");
}

// Each page's size in points, as pdfinfo reports it.
std::vector<std::pair<double, double>> PageSizes(const std::string &pdf) {
  RunResult r = Shell("pdfinfo -f 1 -l 9999 " + Quote(pdf));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::pair<double, double>> sizes;
  std::regex size("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), size), end; it != end; ++it)
    sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return sizes;
}

// One line per image, as pdfimages -list tells it: "COLOUR COMPONENTS BITS ENCODING".
std::vector<std::string> ImageCodings(const std::string &pdf) {
  RunResult r = Shell("pdfimages -list " + Quote(pdf));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);  // the heading and its rule
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string page, num, type, width, height, colour, comps, bits, enc;
    fields >> page >> num >> type >> width >> height >> colour >> comps >> bits >> enc;
    lines.push_back(colour + " " + comps + " " + bits + " " + enc);
  }
  return lines;
}

struct KindCase {
  const char *file;  // under tests/fixtures
  int page;
  const char *what;
  int xDpi, yDpi;      // the resolution the page is laid out at
  const char *coding;  // as ImageCodings tells it
};

}  // namespace

// Every kind of page a PCX carries, each of the 1-bit polarities, and pages without a
// resolution (laid out at 200 dpi when 1-bit, 72 otherwise).
TEST(ToolRenderPdf, EveryKindOfPageIsPixelIdenticalAtItsOwnResolution) {
  const KindCase cases[] = {
      {"tool/pillow_1bit.pcx", 1, "1-bit, black is zero", 100, 100, "gray 1 1 ccitt"},
      {"url_pages.dcx", 2, "1-bit, white is zero, no resolution", 200, 200, "gray 1 1 ccitt"},
      {"peer_2bit.pcx", 1, "2-bit palette", 24, 8, "index 1 2 image"},
      {"tool/netpbm_4bit.pcx", 1, "4-bit palette", 29, 13, "index 1 4 image"},
      {"tool/pillow_palette.pcx", 1, "8-bit palette", 100, 100, "index 1 8 image"},
      {"tool/pillow_grey.pcx", 1, "8-bit grey", 100, 100, "gray 1 8 image"},
      {"tool/pillow_rgb.pcx", 1, "24-bit", 100, 100, "rgb 3 8 image"},
      {"tool/magick_pages.dcx", 1, "24-bit, no resolution", 72, 72, "rgb 3 8 image"},
  };
  for (const KindCase &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string pdf = dir / "page.pdf", input = Fixture(c.file);
    ToolOk("render " + Quote(input) + " " + std::to_string(c.page) + " " + Quote(pdf));
    ExpectSoundPdf(pdf);
    EXPECT_EQ(ImageCodings(pdf), std::vector<std::string>{c.coding});
    const Pixels expected = Rendered(input, c.page, dir);
    ASSERT_GT(expected.width, 0);
    const auto sizes = PageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].first, expected.width * 72.0 / c.xDpi, 0.001);
    EXPECT_NEAR(sizes[0].second, expected.height * 72.0 / c.yDpi, 0.001);
    EXPECT_EQ(PdfPagePixels(pdf, 1, c.xDpi, c.yDpi, dir), expected);
  }
}

// A fax archive as fax servers write it (standard 204 x 98, fine 204 x 196 and 200 x 200 dpi)
// keeps its non-square resolutions: a 1728 x 2200 fine page is 609.9 x 808.2 points.
TEST(ToolRenderPdf, FaxPagesKeepTheirResolutionsAsPageSizes) {
  TempDir dir;
  const std::string dcx = dir / "fax.dcx", pdf = dir / "fax.pdf";
  ToolOk("-q make " + Quote(dcx) + " " + Quote(Fixture("tool/fax_pages.tif")));
  ToolOk("render " + Quote(dcx) + " 1- " + Quote(pdf));
  ExpectSoundPdf(pdf);
  const auto sizes = PageSizes(pdf);
  ASSERT_EQ(sizes.size(), 3u);
  const int dpi[3][2] = {{204, 98}, {204, 196}, {200, 200}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const Pixels expected = Rendered(dcx, i + 1, dir);
    EXPECT_NEAR(sizes[size_t(i)].first, expected.width * 72.0 / dpi[i][0], 0.001);
    EXPECT_NEAR(sizes[size_t(i)].second, expected.height * 72.0 / dpi[i][1], 0.001);
    EXPECT_EQ(PdfPagePixels(pdf, i + 1, dpi[i][0], dpi[i][1], dir), expected);
  }
  EXPECT_NEAR(sizes[1].first, 609.9, 0.05);
  EXPECT_NEAR(sizes[1].second, 808.2, 0.05);
  EXPECT_EQ(ImageCodings(pdf), std::vector<std::string>(3, "gray 1 1 ccitt"));
}

// The chosen pages of a mixed document, one PDF page each, in the document's order; the
// colour pages without a resolution at 72 dpi.
TEST(ToolRenderPdf, ChosenPagesEachMakeAPage) {
  TempDir dir;
  const std::string input = Fixture("url_pages.dcx"), pdf = dir / "chosen.pdf";
  ToolOk("render " + Quote(input) + " 3,1 " + Quote(pdf));
  ExpectSoundPdf(pdf);
  ASSERT_EQ(PageSizes(pdf).size(), 2u);
  EXPECT_EQ(PdfPagePixels(pdf, 1, 72, 72, dir), Rendered(input, 1, dir));
  EXPECT_EQ(PdfPagePixels(pdf, 2, 72, 72, dir), Rendered(input, 3, dir));
}

// Pages of one layout share their image's dictionary, but each shows its own image.
TEST(ToolRenderPdf, PagesOfOneLayoutEachShowTheirOwnImage) {
  TempDir dir;
  std::string files;
  for (int n : {1, 2}) {  // two checkerboards of one size, of cells n + 1 by n + 2
    std::string pbm = "P1\n24 16\n";
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x) pbm += (x / (n + 1) + y / (n + 2)) % 2 ? "1 " : "0 ";
    const std::string file = dir / ("board" + std::to_string(n) + ".pbm");
    WriteBytes(file, Bytes(pbm.begin(), pbm.end()));
    files += " " + Quote(file);
  }
  const std::string dcx = dir / "boards.dcx", pdf = dir / "boards.pdf";
  ToolOk("-q make " + Quote(dcx) + files + files);
  ToolOk("render " + Quote(dcx) + " 1- " + Quote(pdf));
  ExpectSoundPdf(pdf);
  ASSERT_EQ(Rendered(dcx, 1, dir), Rendered(dcx, 3, dir));
  ASSERT_FALSE(Rendered(dcx, 1, dir) == Rendered(dcx, 2, dir));
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    EXPECT_EQ(PdfPagePixels(pdf, page, 300, 300, dir), Rendered(dcx, page, dir));
  }
}

// The page coder's workers keep their buffers from page to page: pages of every kind and size
// in turn, three times over, each still show their own image, whatever a page before them
// left in a buffer (larger pixels, other rows, longer codes).
TEST(ToolRenderPdf, PagesOfEveryKindInTurnEachShowTheirOwnImage) {
  TempDir dir;
  std::string inputs;
  for (int round = 0; round < 3; ++round)
    for (const char *file : {"fax_page.pcx", "tool/pillow_rgb.pcx", "peer_2bit.pcx", "url_pages.dcx", "tool/pillow_1bit.pcx",
                             "tool/netpbm_4bit.pcx", "tool/pillow_grey.pcx", "tool/pillow_palette.pcx"})
      inputs += " " + Quote(Fixture(file));
  const std::string dcx = dir / "mixed.dcx", pdf = dir / "mixed.pdf";
  ToolOk("-q join " + Quote(dcx) + inputs);
  ToolOk("render " + Quote(dcx) + " 1- " + Quote(pdf));
  ExpectSoundPdf(pdf);
  const auto sizes = PageSizes(pdf);
  ASSERT_EQ(sizes.size(), 30u);
  for (int page = 1; page <= 30; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const Pixels expected = Rendered(dcx, page, dir);
    // The resolution the page was laid out at, from its size in points.
    const int xDpi = int(std::lround(expected.width * 72.0 / sizes[size_t(page - 1)].first)),
              yDpi = int(std::lround(expected.height * 72.0 / sizes[size_t(page - 1)].second));
    EXPECT_EQ(PdfPagePixels(pdf, page, xDpi, yDpi, dir), expected);
  }
}

// A 1-bit page's image data is the Group 4 strip of the TIFF output's page, byte for byte: the
// codes alone, without the TIFF's header or directory around them.
TEST(ToolRenderPdf, GroupFourDataIsTheTiffOutputsStrip) {
  TempDir dir;
  const std::string input = Fixture("fax_page.pcx"), tif = dir / "page.tif", pdf = dir / "page.pdf";
  ToolOk("-q render " + Quote(input) + " 1 " + Quote(tif));
  ToolOk("-q render " + Quote(input) + " 1 " + Quote(pdf));
  RunResult dump = Shell("tiffdump " + Quote(tif));
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  std::smatch offset, count;
  ASSERT_TRUE(std::regex_search(dump.out, offset, std::regex("StripOffsets \\(273\\) LONG \\(4\\) 1<([0-9]+)>"))) << dump.out;
  ASSERT_TRUE(std::regex_search(dump.out, count, std::regex("StripByteCounts \\(279\\) LONG \\(4\\) 1<([0-9]+)>"))) << dump.out;
  const Bytes file = ReadBytes(tif);
  const size_t at = std::stoul(offset[1]), size = std::stoul(count[1]);
  ASSERT_LE(at + size, file.size());
  RunResult raw = Shell("pdfimages -ccitt " + Quote(pdf) + " " + Quote(dir / "image"));
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_EQ(ReadBytes(dir / "image-000.ccitt"), Bytes(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + size)));
}

// With SOURCE_DATE_EPOCH the same pages give the same bytes, to a file or to the standard
// output, and the date is the document's creation date; a date that is not one, or that the
// clock cannot hold, is refused.
TEST(ToolRenderPdf, SourceDateEpochMakesRunsRepeatable) {
  TempDir dir;
  const std::string input = Quote(Fixture("url_pages.dcx")), first = dir / "first.pdf", second = dir / "second.pdf";
  RunResult written = Shell("SOURCE_DATE_EPOCH=1700000000 " + Quote(ToolPath()) + " render " + input + " 1- " + Quote(first));
  ASSERT_EQ(written.exitCode, 0) << written.err;
  sleep(1);  // a clock that leaked into the file would now differ
  RunResult piped = Shell("SOURCE_DATE_EPOCH=1700000000 " + Quote(ToolPath()) + " render " + input + " 1- pdf:- > " + Quote(second));
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  ExpectSoundPdf(second);
  EXPECT_EQ(ReadBytes(first), ReadBytes(second));
  RunResult info = Shell("pdfinfo -isodates " + Quote(second));
  EXPECT_TRUE(std::regex_search(info.out, std::regex("CreationDate: +2023-11-14T22:13:20Z"))) << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex("Producer: +zanhost [0-9]"))) << info.out;

  // Not a number, and a date past what a 32-bit clock holds (it would wrap to 1902).
  for (const char *epoch : {"yesterday", "99999999999"}) {
    const std::string refused = dir / "refused.pdf";
    RunResult bad = Shell(std::string("SOURCE_DATE_EPOCH=") + epoch + " " + Quote(ToolPath()) + " render " + input + " 1 " + Quote(refused));
    EXPECT_EQ(bad.exitCode, 1) << epoch;
    EXPECT_NE(bad.err.find("SOURCE_DATE_EPOCH"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(refused));
  }
}

// A page that cannot be decoded, met while the PDF is being written, fails the command: the
// target keeps what it held and no temporary file is left beside it.
TEST(ToolRenderPdf, APageThatFailsLeavesNoFile) {
  TempDir dir;
  const std::string dcx = dir / "cut.dcx", pdf = dir / "out.pdf";
  ToolOk("-q make " + Quote(dcx) + " " + Quote(Fixture("tool/tool_rgb.png")) + " " + Quote(Fixture("tool/tool_rgb.png")));
  Bytes whole = ReadBytes(dcx);
  WriteBytes(dcx, whole, whole.size() - 600);  // the second page's data ends early
  WriteBytes(pdf, Bytes{'o', 'l', 'd'});
  RunResult r = Tool("render " + Quote(dcx) + " 1- " + Quote(pdf));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("page 2"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(pdf), (Bytes{'o', 'l', 'd'}));
  size_t files = 0;
  for (const auto &e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u) << "a temporary file was left";
}

// The PDF output and the JPEG and GIF inputs come from a module loaded only when one is asked
// for: a program without it does every other command, and those three fail plainly, naming it.
TEST(ToolRenderPdf, WithoutTheFormatsModuleOnlyItsFormatsFail) {
  TempDir dir;
  const std::string alone = dir / "zanhost", pdf = dir / "out.pdf", dcx = dir / "made.dcx";
  fs::copy_file(ToolPath(), alone);
  fs::permissions(alone, fs::perms::owner_all);
  const std::string bin = ZAN_BIN_DIR;
  const std::string run = "LD_LIBRARY_PATH=" + Quote(bin) + " " + Quote(alone) + " --driver " + Quote(bin + "/libznpcx.so") + " ";
  RunResult info = Shell(run + "info " + Quote(Fixture("url_pages.dcx")));
  EXPECT_EQ(info.exitCode, 0) << info.err;
  RunResult png = Shell(run + "-q render " + Quote(Fixture("url_pages.dcx")) + " 1 " + Quote(dir / "page.png"));
  EXPECT_EQ(png.exitCode, 0) << png.err;
  for (const std::string &args : {"render " + Quote(Fixture("url_pages.dcx")) + " 1 " + Quote(pdf),
                                  "make " + Quote(dcx) + " " + Quote(Fixture("tool/tool_baseline.jpg")),
                                  "make " + Quote(dcx) + " " + Quote(Fixture("tool/tool_frames.gif"))}) {
    RunResult r = Shell(run + args);
    EXPECT_EQ(r.exitCode, 1) << args;
    EXPECT_NE(r.err.find("cannot load the formats module"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("libzanhost-formats.so"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(pdf) || fs::exists(dcx)) << args;
  }
}
