// 1-bit pages, whose rows render and make carry packed: each output and each page made holds the
// pixels an independent decoder gives, whatever the polarity, the width or the depth asked.
#include "tool_runner.h"

using namespace tooltest;

namespace {

// The 1-bit page of netpbm (45 pixels wide: rows end inside a byte) and the same page with its
// header palette's first entry white, which makes it a white-is-zero page.
std::vector<std::string> BilevelPages(const TempDir &dir) {
  const std::string blackAtZero = Fixture("tool/netpbm_1bit.pcx"), whiteAtZero = dir / "white_at_zero.pcx";
  Bytes b = ReadBytes(blackAtZero);
  const uint8_t whiteThenBlack[6] = {255, 255, 255, 0, 0, 0};
  std::copy(whiteThenBlack, whiteThenBlack + 6, b.begin() + 16);
  WriteBytes(whiteAtZero, b);
  EXPECT_NE(ToolOk("info " + Quote(whiteAtZero)).out.find("white is zero"), std::string::npos);
  return {blackAtZero, whiteAtZero};
}

}  // namespace

TEST(ToolBilevel, RenderedPagesHoldThePixelsPcxtoppmDecodes) {
  TempDir dir;
  for (const std::string &page : BilevelPages(dir)) {
    SCOPED_TRACE(page);
    const Pixels truth = DecodeWithPeer(Peer::Netpbm, page, 0, dir);
    ASSERT_EQ(truth.width, 45);
    for (const char *name : {"page.png", "page.tif", "page.pbm"}) {
      SCOPED_TRACE(name);
      ToolOk("render " + Quote(page) + " 1 " + Quote(dir / name));
      EXPECT_EQ(PngPixels(dir / name, dir), truth);
    }
  }
}

// Bi-level TIFFs of either polarity, made into pages of every depth.
TEST(ToolBilevel, PagesMadeFromBilevelTiffsHoldTheirPixelsAtEveryDepth) {
  TempDir dir;
  const std::string png = Fixture("tool/tool_bilevel.png");
  const std::string whiteAtZero = dir / "g4.tif", blackAtZero = dir / "black_at_zero.tif";
  ASSERT_EQ(Shell("convert " + Quote(png) + " -compress group4 " + Quote(whiteAtZero)).exitCode, 0);
  ASSERT_EQ(Shell("convert " + Quote(png) + " pbm:- | pamtotiff -minisblack > " + Quote(blackAtZero)).exitCode, 0);
  const Pixels truth = PngPixels(png, dir);
  for (const std::string &tiff : {whiteAtZero, blackAtZero}) {
    for (const char *bits : {"", "--bits 1 ", "--bits 4 ", "--bits 8 ", "--bits 24 "}) {
      SCOPED_TRACE(tiff + " " + bits);
      const std::string pcx = dir / "page.pcx";
      ToolOk("make " + std::string(bits) + Quote(pcx) + " " + Quote(tiff));
      EXPECT_EQ(DecodeWithPeer(Peer::Netpbm, pcx, 0, dir), truth) << "pcxtoppm";
      EXPECT_EQ(Rendered(pcx, 1, dir), truth) << "zanhost render";
    }
  }
}

// Pages are written as they are coded; a later input that cannot be read still leaves the output
// as it was, and no file beside it.
TEST(ToolBilevel, AMakeThatFailsPartWayLeavesTheOutputAsItWas) {
  TempDir dir;
  const std::string fax = Fixture("tool/fax_pages.tif"), damaged = dir / "damaged.tif", out = dir / "out.dcx";
  // The second page's Group 4 strip (bytes 13446 to 30575) partly zeroed: its directories are sound.
  Bytes b = ReadBytes(fax);
  std::fill(b.begin() + 14000, b.begin() + 16000, uint8_t{0});
  WriteBytes(damaged, b);
  ToolOk("make " + Quote(out) + " " + Quote(Fixture("tool/tool_bilevel.png")));
  const Bytes before = ReadBytes(out);
  RunResult r = Tool("make " + Quote(out) + " " + Quote(fax) + " " + Quote(damaged));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("damaged.tif"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(out), before);
  size_t files = 0;
  for (const auto &entry : fs::directory_iterator(dir.path)) files += entry.path().filename() != "damaged.tif";
  EXPECT_EQ(files, 1u) << "only the output";
}
