// Fax archives in and out: a multi-page fax TIFF becomes a DCX and a TIFF again, pixel for pixel;
// render writes PNG, netpbm and TIFF files (or the standard output) by the output's name; make
// reads PNG, netpbm and TIFF inputs at the depth and resolution asked. The peers (ImageMagick,
// Pillow, netpbm, libtiff's tools) decode what zanhost writes, as black boxes.
#include <regex>
#include <sstream>

#include "tool_runner.h"

using namespace tooltest;

namespace {

struct PageFacts {
  int bits, planes, xDpi, yDpi;
};

// The pages of a PCX or DCX file as zanhost's info reports them.
std::vector<PageFacts> PagesOf(const std::string &file) {
  RunResult r = ToolOk("info " + Quote(file));
  std::vector<PageFacts> pages;
  std::regex page("(\\d+) bits? x (\\d+) planes?, [^,]+, (\\d+) x (\\d+) dpi");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), page), end; it != end; ++it)
    pages.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
  return pages;
}

// One line per page of a TIFF, as Pillow reads its tags: "COMPRESSION XDPIxYDPI".
std::vector<std::string> TiffPageTags(const std::string &tiff) {
  RunResult r = Shell(Python() +
                      " -c 'import sys; from PIL import Image, ImageSequence\n"
                      "for p in ImageSequence.Iterator(Image.open(sys.argv[1])):\n"
                      "  d = p.info.get(\"dpi\", (0, 0)); print(p.info.get(\"compression\"), \"%dx%d\" % (round(d[0]), round(d[1])))' " +
                      Quote(tiff));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Page i of any image file (PNG, netpbm, TIFF) as ImageMagick and Pillow decode it; both must agree.
Pixels PeerPixels(const std::string &file, int i, const TempDir &dir) {
  Pixels magick = DecodeWithPeer(Peer::Magick, file, i, dir);
  EXPECT_GT(magick.width, 0) << "ImageMagick cannot decode page " << i + 1 << " of " << file;
  EXPECT_EQ(DecodeWithPeer(Peer::Pillow, file, i, dir), magick) << "Pillow and ImageMagick differ on " << file;
  return magick;
}

// For each page of two multi-page files, "same" when a peer decodes both to the same pixels.
// The peers compare large fax pages themselves, which is far quicker than reading them here.
std::vector<std::string> PagesComparedByPeer(Peer peer, const std::string &a, const std::string &b, int pages) {
  std::vector<std::string> verdicts;
  if (peer == Peer::Pillow) {
    RunResult r = Shell(Python() +
                        " -c 'import sys; from PIL import Image, ImageSequence, ImageChops\n"
                        "pages = [[p.convert(\"L\") for p in ImageSequence.Iterator(Image.open(f))] for f in sys.argv[1:]]\n"
                        "for x, y in zip(*pages): print(\"same\" if x.size == y.size and not ImageChops.difference(x, y).getbbox() else \"differ\")\n"
                        "print(len(pages[0]), len(pages[1]))' " +
                        Quote(a) + " " + Quote(b));
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) verdicts.push_back(line);
    return verdicts;
  }
  for (int i = 0; i < pages; ++i) {
    const std::string page = "[" + std::to_string(i) + "]";
    RunResult r = Shell("compare -metric AE " + Quote(a + page) + " " + Quote(b + page) + " null:");
    verdicts.push_back(r.exitCode == 0 && r.err == "0" ? "same" : "differ");
  }
  verdicts.push_back(std::to_string(pages) + " " + std::to_string(pages));
  return verdicts;
}

}  // namespace

// The archive conversion the tool is for: fax TIFFs as fax servers write them (Group 4, Group 3
// two-dimensional with the low bit first, uncompressed), three pages at standard, fine and
// 200 dpi, into a DCX and back to one TIFF of Group 4 pages.
TEST(ToolFaxArchive, MultiPageFaxTiffRoundTripsThroughDcxPixelForPixel) {
  TempDir dir;
  const std::string source = Fixture("tool/fax_pages.tif");
  const std::string variants[] = {"-c g4", "-c g3:2d -f lsb2msb", "-c none"};
  for (const std::string &variant : variants) {
    SCOPED_TRACE(variant);
    const std::string fax = dir / "fax.tif", dcx = dir / "fax.dcx", back = dir / "back.tif";
    ASSERT_EQ(Shell("tiffcp " + variant + " " + Quote(source) + " " + Quote(fax)).exitCode, 0);
    ToolOk("make " + Quote(dcx) + " " + Quote(fax));
    std::vector<PageFacts> facts = PagesOf(dcx);
    ASSERT_EQ(facts.size(), 3u);
    const int dpi[3][2] = {{204, 98}, {204, 196}, {200, 200}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(facts[i].bits, 1);
      EXPECT_EQ(facts[i].xDpi, dpi[i][0]);
      EXPECT_EQ(facts[i].yDpi, dpi[i][1]);
    }
    ToolOk("render " + Quote(dcx) + " 1- " + Quote(back));
    EXPECT_EQ(TiffPageTags(back), (std::vector<std::string>{"group4 204x98", "group4 204x196", "group4 200x200"}));
    for (Peer peer : {Peer::Magick, Peer::Pillow})
      EXPECT_EQ(PagesComparedByPeer(peer, fax, back, 3), (std::vector<std::string>{"same", "same", "same", "3 3"}))
          << PeerName(peer);
  }
}

// Each kind of page into netpbm by extension, and PNM and TIFF on the standard output, decoded
// by netpbm and the other peers as the page's PNG rendering.
TEST(ToolRender, NetpbmAndTiffOutputsHoldThePagesPixels) {
  TempDir dir;
  // 24-bit, two 8-bit palette pages, a 1-bit page; then an 8-bit grey page, a 2-bit and a 4-bit page.
  const std::string dcx = Fixture("tool/magick_pages.dcx"), grey = Fixture("tool/pillow_grey.pcx");
  const struct {
    std::string file;
    int page;
    const char *magic;
  } cases[] = {{dcx, 1, "P6"},
               {dcx, 2, "P6"},
               {dcx, 4, "P4"},
               {grey, 1, "P5"},
               {Fixture("tool/netpbm_2bit.pcx"), 1, "P6"},
               {Fixture("tool/netpbm_4bit.pcx"), 1, "P6"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file + " page " + std::to_string(c.page));
    const Pixels truth = Rendered(c.file, c.page, dir);
    const std::string pnm = dir / "page.pnm", page = " " + std::to_string(c.page) + " ";
    ToolOk("render " + Quote(c.file) + page + Quote(pnm));
    EXPECT_EQ(ReadText(pnm).substr(0, 2), c.magic);
    EXPECT_EQ(PngPixels(pnm, dir), truth);
    ToolOk("render " + Quote(c.file) + page + Quote(dir / "page.ppm"));  // any page fits a PPM
    EXPECT_EQ(ReadText(dir / "page.ppm").substr(0, 2), "P6");
    EXPECT_EQ(PngPixels(dir / "page.ppm", dir), truth);
    ToolOk("render " + Quote(c.file) + page + Quote(dir / "page.tif"));
    EXPECT_EQ(PeerPixels(dir / "page.tif", 0, dir), truth);
    // Pipes: netpbm reads the standard output.
    RunResult piped = Tool("render " + Quote(c.file) + page + "- | pnmtopng > " + Quote(dir / "piped.png"));
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(PngPixels(dir / "piped.png", dir), truth);
  }
  const std::string tiff = dir / "all.tif";
  ASSERT_EQ(Tool("render " + Quote(dcx) + " 1-4 tiff:- > " + Quote(tiff)).exitCode, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PeerPixels(tiff, i, dir), Rendered(dcx, i + 1, dir)) << "page " << i + 1;
  // The pages give no resolution (0 x 0 dpi): the TIFF and a PNG say their pixels have no unit,
  // and make brings the pages back without a resolution, not at the 300 dpi an image that says
  // nothing gets.
  EXPECT_EQ(Shell("tiffinfo " + Quote(tiff) + " | grep -c 'Resolution: 1, 1 (unitless)'").out, "4\n");
  ToolOk("render " + Quote(dcx) + " 2 " + Quote(dir / "page.png"));
  ToolOk("make " + Quote(dir / "back.dcx") + " " + Quote(tiff) + " " + Quote(dir / "page.png"));
  const std::vector<PageFacts> back = PagesOf(dir / "back.dcx");
  ASSERT_EQ(back.size(), 5u);
  for (const PageFacts &f : back) {
    EXPECT_EQ(f.xDpi, 0);
    EXPECT_EQ(f.yDpi, 0);
  }
  std::vector<std::string> tags = TiffPageTags(tiff);
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[0].substr(0, tags[0].find(' ')), "tiff_lzw");
  EXPECT_EQ(tags[3].substr(0, tags[3].find(' ')), "group4");
}

TEST(ToolRender, OutputNamesThatCannotHoldThePagesAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string dcx = Fixture("tool/magick_pages.dcx");
  const struct {
    const char *pages, *out, *says;
    int exitCode;  // 2 for a name that is a usage mistake whatever the pages
  } cases[] = {
      {"1", "page.jpg", "name the image output .png, .pnm, .pbm, .pgm, .ppm, .tif or .tiff", 2},
      {"1", "page", "name the image output", 2},
      {"1", "page-%s.png", "a name pattern holds one %d", 2},
      {"1-2", "pages.png", "a PNG holds one page", 1},
      {"1-2", "png:-", "a PNG holds one page", 1},
      {"1", "page.pbm", "a PBM cannot hold this page's pixels; name the output .ppm or .pnm", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.out);
    const std::string out = std::string(c.out).find(":-") != std::string::npos ? c.out : Quote(dir / c.out);
    RunResult r = Tool("render " + Quote(dcx) + " " + c.pages + " " + out);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(CountFilesStartingWith(dir.path, ""), 0u);
  }
}

// "mem:NAME" names the local file NAME for render as it does for make.
TEST(ToolRender, MemoryNameWritesTheLocalFile) {
  TempDir dir;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  ToolOk("render " + Quote(Fixture("tool/magick_pages.dcx")) + " 4 mem:page.png");
  EXPECT_TRUE(fs::exists(dir / "page.png"));
  EXPECT_FALSE(fs::exists(dir / "mem:page.png"));
  EXPECT_EQ(PngPixels(dir / "page.png", dir), Rendered(Fixture("tool/magick_pages.dcx"), 4, dir));
}

// Every image of a netpbm stream and every page of a TIFF becomes a page, bi-level ones 1-bit.
TEST(ToolMake, ReadsNetpbmStreamsAndMultiPageTiffs) {
  TempDir dir;
  const std::string bilevel = Fixture("tool/tool_bilevel.png"), grey = Fixture("tool/tool_grey.png"),
                    palette = Fixture("tool/tool_palette16.png"), rgb = Fixture("tool/tool_rgb.png");
  const std::string stream = dir / "stream.pnm", tiff = dir / "pages.tif";
  ASSERT_EQ(Shell("{ pngtopnm " + Quote(bilevel) + "; pngtopnm " + Quote(grey) + "; pngtopnm " + Quote(rgb) + "; } > " +
                  Quote(stream)).exitCode, 0);
  // One page of each kind, the bi-level one in Group 4, joined by libtiff's tiffcp.
  ASSERT_EQ(Shell("cd " + Quote(dir.path.string()) + " && convert " + Quote(bilevel) + " -compress group4 1.tif && convert " +
                  Quote(grey) + " 2.tif && convert " + Quote(palette) + " 3.tif && convert " + Quote(rgb) +
                  " -compress lzw 4.tif && tiffcp 1.tif 2.tif 3.tif 4.tif " + Quote(tiff) + " && rm [1-4].tif").exitCode, 0);
  const struct {
    std::string input;
    std::vector<std::string> pngs;
    std::vector<int> bits;
  } cases[] = {{stream, {bilevel, grey, rgb}, {1, 8, 24}}, {tiff, {bilevel, grey, palette, rgb}, {1, 8, 4, 24}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    const std::string dcx = dir / "made.dcx";
    ToolOk("make " + Quote(dcx) + " " + Quote(c.input));
    std::vector<PageFacts> facts = PagesOf(dcx);
    ASSERT_EQ(facts.size(), c.pngs.size());
    for (size_t i = 0; i < facts.size(); ++i) {
      SCOPED_TRACE(c.pngs[i]);
      EXPECT_EQ(facts[i].bits * facts[i].planes, c.bits[i]);
      EXPECT_EQ(Rendered(dcx, int(i) + 1, dir), PngPixels(c.pngs[i], dir));
    }
  }
}

// --bits chooses the depth (1 is ImageMagick's 50% threshold), --dpi the resolution written.
TEST(ToolMake, BitsAndDpiChooseTheDepthAndResolution) {
  TempDir dir;
  const std::string grey = Fixture("tool/tool_grey.png"), bilevel = Fixture("tool/tool_bilevel.png"),
                    palette = Fixture("tool/tool_palette16.png");
  const std::string thresholded = dir / "threshold.png";
  ASSERT_EQ(Shell("convert " + Quote(grey) + " -threshold 50% " + Quote(thresholded)).exitCode, 0);
  const struct {
    std::string png, options;
    int bits, planes, xDpi, yDpi;
    std::string looksLike;
  } cases[] = {
      {grey, "--bits 1 --dpi 204x98", 1, 1, 204, 98, thresholded},
      {grey, "--bits 4", 4, 1, 300, 300, ""},
      {bilevel, "--bits 8 --dpi 200", 8, 1, 200, 200, bilevel},
      {palette, "--bits 24", 8, 3, 300, 300, palette},
      {palette, "--dpi 150X75 --bits 8", 8, 1, 150, 75, palette},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.options);
    const std::string pcx = dir / "page.pcx";
    ToolOk("make " + c.options + " " + Quote(pcx) + " " + Quote(c.png));
    std::vector<PageFacts> facts = PagesOf(pcx);
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].bits, c.bits);
    EXPECT_EQ(facts[0].planes, c.planes);
    EXPECT_EQ(facts[0].xDpi, c.xDpi);
    EXPECT_EQ(facts[0].yDpi, c.yDpi);
    if (!c.looksLike.empty()) {
      EXPECT_EQ(Rendered(pcx, 1, dir), PngPixels(c.looksLike, dir));
    }
  }
  // Values no image could take are usage mistakes (exit 2); too many colours for 4 bits is this
  // image's fault (exit 1).
  for (const std::string refused : {"--bits 3", "--bits 4x", "--dpi 0", "--dpi 40000", "--dpi 200x", "--dpi -5",
                                     "--bits 4 --dpi 100"}) {
    SCOPED_TRACE(refused);
    const std::string pcx = dir / "refused.pcx";
    RunResult r = Tool("make " + refused + " " + Quote(pcx) + " " + Quote(Fixture("tool/tool_rgb.png")));
    EXPECT_EQ(r.exitCode, refused == "--bits 4 --dpi 100" ? 1 : 2) << r.err;
    EXPECT_FALSE(fs::exists(pcx));
  }
  RunResult many = Tool("make " + Quote(dir / "one.pcx") + " " + Quote(thresholded) + " " + Quote(grey));
  EXPECT_NE(many.err.find("a PCX file holds one page"), std::string::npos) << many.err;
}

// Transparency given as a tRNS chunk (a palette's alphas, a grey or RGB colour) is laid over white.
TEST(ToolMake, PngTransparencyFromTrnsIsLaidOverWhite) {
  TempDir dir;
  for (const char *name : {"tool_trns_palette.png", "tool_trns_grey.png", "tool_trns_rgb.png"}) {
    SCOPED_TRACE(name);
    const std::string png = Fixture(std::string("tool/") + name), pcx = dir / "page.pcx";
    ToolOk("make " + Quote(pcx) + " " + Quote(png));
    const Pixels truth = PngPixels(png, dir);
    EXPECT_EQ(Rendered(pcx, 1, dir), truth);
    EXPECT_EQ(DecodeWithPeer(Peer::Magick, pcx, 0, dir), truth);
  }
}

// The TIFF input and output come from a module loaded only when a TIFF is met: a program without
// it renders and makes the other formats, and a TIFF in or out fails plainly, naming the module,
// before anything is written.
TEST(ToolTiff, WithoutTheTiffModuleOnlyTiffsFail) {
  TempDir dir;
  const std::string alone = dir / "zanhost", dcx = Fixture("tool/magick_pages.dcx"), made = dir / "made.dcx";
  fs::copy_file(ToolPath(), alone);
  fs::permissions(alone, fs::perms::owner_all);
  const std::string bin = ZAN_BIN_DIR;
  const std::string run = "LD_LIBRARY_PATH=" + Quote(bin) + " " + Quote(alone) + " --driver " + Quote(bin + "/libznpcx.so") + " -q ";
  for (const std::string &args : {"render " + Quote(dcx) + " 1 " + Quote(dir / "page.png"),
                                  "render " + Quote(dcx) + " 1- " + Quote(dir / "pages.pnm"),
                                  "make " + Quote(made) + " " + Quote(Fixture("tool/tool_bilevel.png"))}) {
    RunResult r = Shell(run + args);
    EXPECT_EQ(r.exitCode, 0) << args << ": " << r.err;
  }
  fs::remove(made);
  // A TIFF output's module starts loading before the pages are read; its failure is still the
  // command's.
  for (const std::string &args : {"render " + Quote(dcx) + " 1- " + Quote(dir / "pages.tif"),
                                  "render " + Quote(dcx) + " 1 tiff:-",
                                  "render " + Quote(dcx) + " 4- " + Quote(dir / "pages.tif"),
                                  "render " + Quote(dcx) + " 1- " + Quote(dir / "p-%d.tif"),
                                  "make " + Quote(made) + " " + Quote(Fixture("tool/fax_pages.tif"))}) {
    RunResult r = Shell(run + args);
    EXPECT_EQ(r.exitCode, 1) << args;
    EXPECT_NE(r.err.find("cannot load the TIFF module"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("libzanhost-tiff.so"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << args;
    EXPECT_FALSE(fs::exists(dir / "pages.tif") || fs::exists(dir / "p-1.tif") || fs::exists(made)) << args;
  }
}
