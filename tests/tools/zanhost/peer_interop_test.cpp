// Interoperation with the peers: pages that zanhost codes from PNGs decode in ImageMagick, Pillow
// and netpbm to the PNG's pixels, and zanhost renders pages the peers wrote as the peers decode them.
//
// 1-bit polarity: zanhost follows the page's PhotometricInterpretation, which the driver takes from
// the header's 16-colour palette (entry 0 white: 0 is white; otherwise 0 is black), as netpbm
// does. ImageMagick 6 takes a set bit as black whatever the palette says, and Pillow takes a set
// bit as white whatever the palette says; the checks below expect exactly those differences.
#include <regex>

#include "tool_runner.h"

using namespace tooltest;

namespace {

// How a peer's decoding of a page relates to the page's true pixels.
enum class Expect { Same, Inverted, Unreadable };

struct PageFacts {
  int bits, planes, photometric;
};

// The pages of a file as zanhost's info reports them.
std::vector<PageFacts> PagesOf(const std::string &file) {
  RunResult r = ToolOk("info --json " + Quote(file));
  std::vector<PageFacts> pages;
  std::regex page("\"bits\": (\\d+), \"planes\": (\\d+), \"photometric\": (\\d+)");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), page), end; it != end; ++it)
    pages.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
  return pages;
}

// What each peer is known to give for a page of this kind.
Expect PeerExpectation(Peer peer, const PageFacts &p, bool dcx) {
  const bool oneBit = p.bits == 1 && p.planes == 1;
  switch (peer) {
    case Peer::Magick:
      return oneBit && p.photometric == 1 ? Expect::Inverted : Expect::Same;
    case Peer::Pillow:
      if (p.planes == 1 && (p.bits == 2 || p.bits == 4)) return Expect::Unreadable;  // Pillow 9 reads neither
      if (dcx && p.planes == 1 && p.bits == 8) return Expect::Unreadable;  // it takes the palette at the file's end
      return oneBit && p.photometric == 0 ? Expect::Inverted : Expect::Same;
    case Peer::Netpbm:
      return dcx ? Expect::Unreadable : Expect::Same;  // netpbm reads no DCX
  }
  return Expect::Unreadable;
}

void CheckPeers(const std::string &file, int pageIndex, const PageFacts &facts, const Pixels &truth, const TempDir &dir) {
  const bool dcx = file.size() > 4 && file.compare(file.size() - 4, 4, ".dcx") == 0;
  for (Peer peer : {Peer::Magick, Peer::Pillow, Peer::Netpbm}) {
    Expect expect = PeerExpectation(peer, facts, dcx);
    if (expect == Expect::Unreadable) continue;
    SCOPED_TRACE(PeerName(peer));
    Pixels got = DecodeWithPeer(peer, file, pageIndex, dir);
    ASSERT_GT(got.width, 0) << PeerName(peer) << " could not decode page " << pageIndex + 1 << " of " << file;
    EXPECT_EQ(got, expect == Expect::Inverted ? Inverted(truth) : truth);
  }
}

const char *const kPngs[] = {"tool_bilevel.png",    "tool_bw_palette.png", "tool_grey.png", "tool_palette16.png",
                             "tool_palette256.png", "tool_rgb.png",        "tool_rgba.png"};

}  // namespace

// Each PNG kind as a PCX file, and all of them as the pages of one DCX file.
TEST(ToolPeers, PagesMadeFromPngsDecodeInPeersAsThePng) {
  TempDir dir;
  std::string all;
  std::vector<Pixels> truths;
  for (const char *name : kPngs) {
    SCOPED_TRACE(name);
    const std::string png = Fixture(std::string("tool/") + name), pcx = dir / "one.pcx";
    all += " " + Quote(png);
    truths.push_back(PngPixels(png, dir));
    ToolOk("make " + Quote(pcx) + " " + Quote(png));
    std::vector<PageFacts> facts = PagesOf(pcx);
    ASSERT_EQ(facts.size(), 1u);
    CheckPeers(pcx, 0, facts[0], truths.back(), dir);
    EXPECT_EQ(Rendered(pcx, 1, dir), truths.back());
  }
  const std::string dcx = dir / "all.dcx";
  ToolOk("make " + Quote(dcx) + all);
  std::vector<PageFacts> facts = PagesOf(dcx);
  ASSERT_EQ(facts.size(), truths.size());
  for (size_t i = 0; i < facts.size(); ++i) {
    SCOPED_TRACE(kPngs[i]);
    CheckPeers(dcx, int(i), facts[i], truths[i], dir);
    EXPECT_EQ(Rendered(dcx, int(i) + 1, dir), truths[i]);
  }
}

// Files the peers wrote (see tests/fixtures/README.md), rendered by zanhost and decoded by every
// peer that reads them.
TEST(ToolPeers, RendersPeerFilesAsThePeersDecodeThem) {
  const char *const files[] = {
      "tool/magick_pages.dcx", "tool/netpbm_1bit.pcx", "tool/netpbm_2bit.pcx",   "tool/netpbm_4bit.pcx",
      "tool/netpbm_24bit.pcx", "tool/pillow_1bit.pcx", "tool/pillow_grey.pcx",   "tool/pillow_palette.pcx",
      "tool/pillow_rgb.pcx",   "pages_4bit_netpbm.pcx", "pages_8bit_magick.pcx", "pages_grey8_pillow.pcx",
      "pages_mixed_magick.dcx", "url_pages.dcx",
  };
  TempDir dir;
  for (const char *name : files) {
    const std::string file = Fixture(name);
    std::vector<PageFacts> facts = PagesOf(file);
    ASSERT_FALSE(facts.empty()) << name;
    for (size_t i = 0; i < facts.size(); ++i) {
      SCOPED_TRACE(std::string(name) + " page " + std::to_string(i + 1));
      CheckPeers(file, int(i), facts[i], Rendered(file, int(i) + 1, dir), dir);
    }
  }
}
