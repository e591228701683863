// zanhost check and recover on damaged DCX files made from peer-made pages, and on sound files
// made by each peer.
#include <regex>
#include <set>

#include "damaged_dcx.h"
#include "tool_runner.h"
#include "zntiffn_codec.h"

namespace {

using damaged::Builder;
using damaged::PeerPage;
using tooltest::Bytes;
using tooltest::Fixture;
using tooltest::Quote;
using tooltest::Tool;

struct Pages {
  PeerPage bilevel = damaged::FromPcx(tooltest::ReadBytes(Fixture("peer_1bit.pcx")));      // Pillow
  PeerPage palette = damaged::FromPcx(tooltest::ReadBytes(Fixture("peer_8bit.pcx")));      // Pillow
  PeerPage rgb = damaged::FromPcx(tooltest::ReadBytes(Fixture("peer_24bit.pcx")));         // Pillow
  PeerPage twoBit = damaged::FromPcx(tooltest::ReadBytes(Fixture("peer_2bit.pcx")));       // netpbm
  PeerPage fourBit = damaged::FromPcx(tooltest::ReadBytes(Fixture("pages_4bit_netpbm.pcx")));
  PeerPage gradient = damaged::FromPcx(tooltest::DcxPages(Fixture("peer_pages.dcx"))[1]);  // ImageMagick, runs
  // The 8-bit page with the whole 2-bit page written into its palette block's colours.
  PeerPage blockHoldingAPage = [this] {
    Bytes b = palette.bytes;
    std::copy(twoBit.bytes.begin(), twoBit.bytes.end(), b.end() - 700);
    return damaged::FromPcx(b);
  }();
};

// A page recover should get back: the peer's page, where it was found, and for a page cut short
// the coded bytes that are left of it.
struct Expected {
  // Not owned: points at a member of the Pages object given to Cases.
  const PeerPage *page;
  const char *source;  // words of its line in the report
  Bytes cutData;       // not empty: the page was cut short and these bytes remain
  bool blockLost = false;  // an 8-bit page stored without its palette block
};

// One damaged file and all that check and recover should say about it. No problems means check
// must exit with 0, even if notes are expected.
struct Case {
  const char *name;
  Bytes file;
  // A multiset, because repeats count and order does not: three unlisted pages need three
  // "unlisted_page" here.
  std::multiset<std::string> problems;  // the kinds check names
  std::vector<Expected> pages;          // in file order
  std::multiset<std::string> notes = {};  // the kinds check tells as notes
};

// Cut off before the ending so that it matches both "table entry 2" and "table entries 1 and 3".
constexpr const char *kTable = "table entr";
constexpr const char *kScan = "found only by the scan";
constexpr const char *kHidden = "hidden by the 0 entry";

std::vector<Case> Cases(const Pages &p) {
  std::vector<Case> cases;
  {
    Builder b;
    uint32_t a = b.Add(p.bilevel.bytes), c = b.Add(p.palette.bytes), d = b.Add(p.rgb.bytes);
    b.Table({a, c, d});
    cases.push_back({"sound", b.file, {}, {{&p.bilevel, kTable, {}}, {&p.palette, kTable, {}}, {&p.rgb, kTable, {}}}});
  }
  {
    Builder b;  // a 0 entry hides the later pages
    uint32_t a = b.Add(p.bilevel.bytes);
    b.Add(p.twoBit.bytes);
    uint32_t c = b.Add(p.rgb.bytes), d = b.Add(p.fourBit.bytes);
    b.Table({a, 0, c, d});
    cases.push_back({"cut by a 0 entry", b.file, {"zero_entry", "unlisted_page", "unlisted_page", "unlisted_page"},
                     {{&p.bilevel, kTable, {}}, {&p.twoBit, kScan, {}}, {&p.rgb, kHidden, {}}, {&p.fourBit, kHidden, {}}}});
  }
  {
    Builder b;
    uint32_t a = b.Add(p.bilevel.bytes), c = b.Add(p.rgb.bytes);
    b.Table({a, 0x7FFFFF00u, c, 0xFFFFFF00u});
    cases.push_back({"entries past the end", b.file, {"entry_past_end"}, {{&p.bilevel, kTable, {}}, {&p.rgb, kTable, {}}}});
  }
  {
    Builder b;
    uint32_t a = b.Add(p.bilevel.bytes), c = b.Add(p.twoBit.bytes), d = b.Add(p.palette.bytes);
    b.Table({a, c, a, d, c});
    cases.push_back({"duplicates", b.file, {"entry_duplicate", "entry_duplicate"},
                     {{&p.bilevel, "table entries 1 and 3", {}}, {&p.twoBit, "table entries 2 and 5", {}},
                      {&p.palette, kTable, {}}}});
  }
  {
    Builder b;
    uint32_t a = b.Add(p.bilevel.bytes), c = b.Add(p.twoBit.bytes), d = b.Add(p.fourBit.bytes);
    b.Table({d, c, a});  // two entries out of order, told in one note
    cases.push_back({"out of order", b.file, {},
                     {{&p.bilevel, "table entry 3", {}}, {&p.twoBit, "table entry 2", {}}, {&p.fourBit, "table entry 1", {}}},
                     {"entry_out_of_order"}});
  }
  {
    Builder b;
    uint32_t a = b.Add(p.bilevel.bytes), c = b.Add(p.twoBit.bytes);
    b.Table({a, 12, c});
    cases.push_back({"an entry inside the table", b.file, {"entry_in_table"},
                     {{&p.bilevel, kTable, {}}, {&p.twoBit, kTable, {}}}});
  }
  {
    Builder b;  // an orphan page between two listed pages
    uint32_t a = b.Add(p.palette.bytes);
    b.Add(p.rgb.bytes);
    uint32_t c = b.Add(p.bilevel.bytes);
    b.Table({a, c});
    cases.push_back({"an orphan page", b.file, {"unlisted_page"},
                     {{&p.palette, kTable, {}}, {&p.rgb, kScan, {}}, {&p.bilevel, kTable, {}}}});
  }
  {
    Builder b;  // what an old end leaves after a page moved down: the rest of a page's data
    uint32_t a = b.Add(p.bilevel.bytes), c = b.Add(p.twoBit.bytes);
    b.Add(Bytes(p.rgb.data.begin() + long(p.rgb.data.size() / 2), p.rgb.data.end()));
    b.Table({a, c});
    cases.push_back({"a stale tail", b.file, {"stale_tail"}, {{&p.bilevel, kTable, {}}, {&p.twoBit, kTable, {}}}});
  }
  {
    Builder b;  // a writer that stopped halfway through its last page
    uint32_t a = b.Add(p.bilevel.bytes);
    const size_t keep = 128 + p.rgb.data.size() / 2;
    uint32_t c = b.Add(Bytes(p.rgb.bytes.begin(), p.rgb.bytes.begin() + long(keep)));
    b.Table({a, c});
    Bytes cut(p.rgb.data.begin(), p.rgb.data.begin() + long(keep - 128));
    cases.push_back({"a truncated last page", b.file, {"data_short"}, {{&p.bilevel, kTable, {}}, {&p.rgb, kTable, cut}}});
  }
  {
    Builder b;
    uint32_t a = b.Add(p.bilevel.bytes), c = b.Add(p.palette.bytes), d = b.Add(p.fourBit.bytes);
    b.Table({a, c, d});
    b.Noise();
    cases.push_back({"a table of noise", b.file,
                     {"table_unclosed", "entry_past_end", "unlisted_page", "unlisted_page", "unlisted_page"},
                     {{&p.bilevel, kScan, {}}, {&p.palette, kScan, {}}, {&p.fourBit, kScan, {}}}});
  }
  {
    Builder b;  // palette blocks: one missing, one where none belongs; a header the driver refuses
    uint32_t a = b.Add(damaged::WithoutBlock(p.palette)), c = b.Add(damaged::WithBlock(p.rgb));
    uint32_t d = b.Add(damaged::Unencoded(p.bilevel)), e = b.Add(p.twoBit.bytes);
    b.Table({a, c, d, e});
    cases.push_back({"palette blocks and a refused header", b.file,
                     {"missing_palette", "stray_palette", "bad_header"},
                     {{&p.palette, kTable, {}, true}, {&p.rgb, kTable, {}}, {&p.twoBit, kTable, {}}}});
  }
  {
    Builder b;  // zeros written over the middle of a page's data: its data runs on into the next page
    Bytes rgb = p.rgb.bytes;
    std::fill(rgb.begin() + 200, rgb.begin() + 250, 0);
    uint32_t a = b.Add(p.bilevel.bytes), c = b.Add(rgb), d = b.Add(p.twoBit.bytes), e = b.Add(p.fourBit.bytes);
    b.Table({a, c, d, e});
    cases.push_back({"damage inside a page followed by whole pages", b.file, {"data_short"},
                     {{&p.bilevel, kTable, {}}, {&p.rgb, kTable, Bytes(rgb.begin() + 128, rgb.end())},
                      {&p.twoBit, kTable, {}}, {&p.fourBit, kTable, {}}}});
    b.Noise();  // the same with no table to tell where the next page begins
    cases.push_back({"damage inside a page, a table of noise", b.file,
                     {"table_unclosed", "entry_past_end", "unlisted_page", "unlisted_page", "unlisted_page",
                      "unlisted_page"},
                     {{&p.bilevel, kScan, {}}, {&p.rgb, kScan, Bytes(rgb.begin() + 128, rgb.end())},
                      {&p.twoBit, kScan, {}}, {&p.fourBit, kScan, {}}}});
  }
  {
    Builder b;  // another page's header copied into a page's data: no page of its own
    Bytes gradient = p.gradient.bytes;
    std::copy(p.bilevel.bytes.begin(), p.bilevel.bytes.begin() + 128, gradient.begin() + 140);
    uint32_t a = b.Add(gradient), c = b.Add(p.twoBit.bytes);
    b.Table({a, c});
    cases.push_back({"a header planted in a page's data", b.file, {"data_short"},
                     {{&p.gradient, kTable, Bytes(gradient.begin() + 128, gradient.end())}, {&p.twoBit, kTable, {}}}});
  }
  {
    Builder b;  // a palette block whose colours hold a whole page's bytes
    uint32_t a = b.Add(p.blockHoldingAPage.bytes), c = b.Add(p.bilevel.bytes);
    b.Table({a, c});
    cases.push_back({"a palette block holding a page", b.file, {},
                     {{&p.blockHoldingAPage, kTable, {}}, {&p.bilevel, kTable, {}}}});
  }
  {
    Builder b;  // an entry whose page's header the end of the file cuts short
    uint32_t a = b.Add(p.bilevel.bytes), c = b.Add(p.twoBit.bytes);
    b.Table({a, c, uint32_t(b.file.size() - 50)});
    cases.push_back({"an entry whose header runs past the end", b.file, {"entry_past_end"},
                     {{&p.bilevel, kTable, {}}, {&p.twoBit, kTable, {}}}});
  }
  for (long tail : {49, 48}) {
    Builder b;  // a 4-bit page's palette block of its 16 colours; 48 bytes from a 12 hold no whole colours
    Bytes fourBit = p.fourBit.bytes;
    fourBit.push_back(12);
    fourBit.insert(fourBit.end(), p.fourBit.bytes.begin() + 16, p.fourBit.bytes.begin() + 16 + tail - 1);
    uint32_t a = b.Add(p.bilevel.bytes), c = b.Add(fourBit);
    b.Table({a, c});
    cases.push_back({tail == 49 ? "a 4-bit page's short block at the end" : "a 4-bit page and a tail starting with 12",
                     b.file, tail == 49 ? std::multiset<std::string>{} : std::multiset<std::string>{"stale_tail"},
                     {{&p.bilevel, kTable, {}}, {&p.fourBit, kTable, {}}}});
  }
  return cases;
}

// The kinds of one file's "problems" (or, with notes, "notes") list.
std::multiset<std::string> ProblemKinds(std::string json, bool notes = false) {
  // Relies on "problems" standing before "notes" in the JSON. The "notes" key must be present when
  // notes are asked for, as substr throws on a position that was not found.
  const size_t split = json.find("\"notes\"");
  json = notes ? json.substr(split) : json.substr(0, split);
  std::multiset<std::string> kinds;
  static const std::regex kind("\"kind\": \"([a-z_]+)\"");
  // The iterators point into json, which is this function's own copy and so lives as long as the
  // loop.
  for (auto it = std::sregex_iterator(json.begin(), json.end(), kind); it != std::sregex_iterator(); ++it)
    kinds.insert((*it)[1]);
  return kinds;
}

// Reads a little-endian 16-bit header field: the bytes 3F 01 give 0x013F, or 319.
int16_t Field16(const Bytes &header, size_t at) { return int16_t(header[at] | header[at + 1] << 8); }

PcxRleLayout LineLayoutOfHeader(const Bytes &header) {
  return {Field16(header, 8) - Field16(header, 4) + 1, Field16(header, 10) - Field16(header, 6) + 1, header[3],
          header[65], Field16(header, 66)};
}

// One recovered page against the page the generator put in.
void ExpectRecovered(const Bytes &got, const Expected &want, const std::string &where) {
  SCOPED_TRACE(where);
  const Bytes &peer = want.page->bytes;
  ASSERT_GE(got.size(), 128u);
  for (size_t at : {3u, 4u, 6u, 8u, 65u}) EXPECT_EQ(got[at], peer[at]) << "header byte " << at;
  // The driver ends a page of 4 bits or more in one plane with a palette block.
  Bytes data(got.begin() + 128, got.end());
  if (peer[3] >= 4 && peer[65] == 1) {
    const size_t coded = want.cutData.empty() ? want.page->data.size() : 0;
    if (coded) {
      ASSERT_GT(data.size(), coded);
      EXPECT_EQ(data[coded], 12) << "the palette block's marker";
      if (peer[3] == 8 && !want.blockLost)
        EXPECT_TRUE(std::equal(got.end() - 768, got.end(), peer.end() - 768)) << "the palette block";
      data.resize(coded);
    }
  }
  if (want.cutData.empty()) {
    EXPECT_EQ(Field16(got, 10), Field16(peer, 10));
    EXPECT_EQ(data, want.page->data) << "the coded bytes";
    return;
  }
  // Cut short: the whole lines that remain, their coded bytes as stored.
  PcxRleLayout full = LineLayoutOfHeader(peer);
  Bytes scratch(size_t(full.height) * size_t(PcxRleLineSize(&full)));
  int32_t lines = 0;
  PcxRleDecodeImage(&full, want.cutData.data(), int32_t(want.cutData.size()), scratch.data(), int32_t(scratch.size()),
                    &lines, nullptr);
  ASSERT_GT(lines, 0);
  const PcxRleLayout kept = LineLayoutOfHeader(got);
  EXPECT_EQ(kept.height, lines);
  ASSERT_LE(data.size(), want.cutData.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), want.cutData.begin())) << "the coded bytes";
  int32_t keptLines = 0;
  EXPECT_EQ(PcxRleDecodeImage(&kept, data.data(), int32_t(data.size()), scratch.data(), int32_t(scratch.size()),
                              &keptLines, nullptr),
            0);
}

TEST(CheckAndRecover, DamagedFilesAreNamedAndTheirPagesComeBack) {
  const Pages pages;
  tooltest::TempDir dir;
  for (const Case &c : Cases(pages)) {
    SCOPED_TRACE(c.name);
    // Every case uses the same two names, so from the second case on recover also has to replace
    // an output that exists.
    const std::string in = dir / "in.dcx", out = dir / "out.dcx";
    { std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(c.file.data()), long(c.file.size())); }

    tooltest::RunResult check = Tool("check --json " + Quote(in));
    EXPECT_EQ(check.exitCode, c.problems.empty() ? 0 : 1) << check.out << check.err;
    EXPECT_EQ(ProblemKinds(check.out), c.problems) << check.out;
    EXPECT_EQ(ProblemKinds(check.out, true), c.notes) << check.out;
    // The leading colon keeps the two texts apart: ": sound" does not occur inside ": not sound".
    EXPECT_EQ(Tool("check " + Quote(in)).out.find(c.problems.empty() ? ": sound" : ": not sound") == std::string::npos,
              false);

    tooltest::RunResult recover = Tool("recover " + Quote(in) + " " + Quote(out));
    ASSERT_EQ(recover.exitCode, 0) << recover.out << recover.err;
    // The pages must be copied as stored, not decoded and coded again.
    EXPECT_EQ(recover.err.find("recoded"), std::string::npos) << recover.err;
    EXPECT_EQ(tooltest::ReadBytes(in), c.file) << "the input changed";
    const std::vector<Bytes> got = tooltest::DcxPages(out);
    // The loop below indexes both lists by the same i, so the sizes must agree first, here and for
    // the report lines.
    ASSERT_EQ(got.size(), c.pages.size()) << recover.out;
    std::istringstream report(recover.out);
    std::string line;
    std::vector<std::string> pageLines;
    while (std::getline(report, line))
      if (line.rfind("  page ", 0) == 0) pageLines.push_back(line);
    ASSERT_EQ(pageLines.size(), c.pages.size()) << recover.out;
    for (size_t i = 0; i < got.size(); ++i) {
      ExpectRecovered(got[i], c.pages[i], "page " + std::to_string(i + 1));
      EXPECT_NE(pageLines[i].find(c.pages[i].source), std::string::npos) << pageLines[i];
    }
    // A warning is due only when something of a page could not be restored: its palette block or
    // its last lines. Stale tails or bad entries alone must not cause one.
    bool warned = false;
    for (const Expected &e : c.pages) warned = warned || e.blockLost || !e.cutData.empty();
    EXPECT_EQ(recover.out.find("warning") != std::string::npos, warned) << recover.out;
    EXPECT_EQ(Tool("check " + Quote(out)).exitCode, 0) << "the recovered file is sound";
  }
}

// The exit status tells whether every file is sound, whichever comes last; long lists of entries
// name the first eight and count the rest.
TEST(CheckAndRecover, EveryFileCountsAndLongListsAreCounted) {
  const Pages pages;
  tooltest::TempDir dir;
  const std::string good = Fixture("tool/magick_pages.dcx");
  for (size_t past : {8, 9}) {
    Builder b;
    std::vector<uint32_t> entries = {b.Add(pages.bilevel.bytes)};
    entries.insert(entries.end(), past, 0x7FFFFF00u);
    b.Table(entries);
    const std::string bad = dir / ("bad" + std::to_string(past) + ".dcx");
    tooltest::WriteBytes(bad, b.file);
    for (const std::string &files : {Quote(bad) + " " + Quote(good), Quote(good) + " " + Quote(bad)})
      EXPECT_EQ(Tool("check " + files).exitCode, 1) << files;
    const std::string out = Tool("check " + Quote(bad)).out;
    EXPECT_NE(out.find("entries 2, 3, 4, 5, 6, 7, 8, 9" + std::string(past == 8 ? " point past" : " and 1 more point past")),
              std::string::npos)
        << out;
  }
  EXPECT_EQ(Tool("check " + Quote(good) + " " + Quote(good)).exitCode, 0);
}

TEST(CheckAndRecover, LeftOutBytesAreNamed) {
  const Pages pages;
  tooltest::TempDir dir;
  Builder b;
  uint32_t a = b.Add(pages.bilevel.bytes);
  // Forty bytes that belong to no page, at junkAt up to and including junkAt + 39.
  uint32_t junkAt = b.Add(Bytes(40, 0xEE));
  uint32_t c = b.Add(pages.rgb.bytes);
  b.Table({a, c});
  const std::string in = dir / "in.dcx";
  { std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(b.file.data()), long(b.file.size())); }
  tooltest::RunResult r = tooltest::ToolOk("recover " + Quote(in) + " " + Quote(dir / "out.dcx"));
  // 4 bytes of magic and 1025 entries of 4 bytes make 4104, so the last byte is 4103.
  EXPECT_NE(r.out.find("left out: bytes 0 to 4103 (4104 bytes), the magic and the page table"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("left out: bytes " + std::to_string(junkAt) + " to " + std::to_string(junkAt + 39) + " (40 bytes)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(Tool("check " + Quote(in)).out.find("bytes " + std::to_string(junkAt) + " to " +
                                                std::to_string(junkAt + 39) + " (40 bytes) are covered by no listed page"),
            std::string::npos);
}

// More pages than the driver's default table holds: the new table has room for all and its 0.
TEST(CheckAndRecover, MorePagesThanADefaultTableComeBack) {
  const Pages pages;
  tooltest::TempDir dir;
  Builder b;
  // No Table call follows, so no offset is handed to the table. With the closing 0, 1100 pages
  // need 1101 entries, more than the 1025 that fit in 4104 bytes.
  for (int i = 0; i < 1100; ++i) b.Add(pages.twoBit.bytes);
  const std::string in = dir / "in.dcx", out = dir / "out.dcx";
  { std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(b.file.data()), long(b.file.size())); }
  tooltest::ToolOk("recover " + Quote(in) + " " + Quote(out));
  const std::vector<Bytes> got = tooltest::DcxPages(out);
  ASSERT_EQ(got.size(), 1100u);
  EXPECT_EQ(Bytes(got[1099].begin() + 128, got[1099].end()), pages.twoBit.data);
  EXPECT_EQ(Tool("check " + Quote(out)).out, out + ": sound (DCX, 1100 listed pages)\n");
}

TEST(CheckAndRecover, SoundFilesOfEachPeerCheckAsSound) {
  const char *files[] = {
      "tool/magick_pages.dcx", "pages_mixed_magick.dcx", "url_pages.dcx",        // ImageMagick
      "tool/pillow_1bit.pcx", "tool/pillow_grey.pcx", "tool/pillow_palette.pcx",  // Pillow
      "tool/pillow_rgb.pcx", "peer_8bit.pcx",
      "tool/netpbm_1bit.pcx", "tool/netpbm_2bit.pcx", "tool/netpbm_4bit.pcx",     // netpbm
      "tool/netpbm_24bit.pcx", "pages_4bit_netpbm.pcx",
  };
  std::string all;
  for (const char *f : files) all += " " + Quote(Fixture(f));
  // One call for all files, so a single unsound one is enough to change the exit code.
  tooltest::RunResult r = Tool("check" + all);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("not sound"), std::string::npos) << r.out;
}

TEST(CheckAndRecover, WorkThroughTheMemoryModuleAndNeverWrite) {
  const Pages pages;
  tooltest::TempDir dir;
  Builder b;
  uint32_t a = b.Add(pages.bilevel.bytes);
  b.Add(pages.twoBit.bytes);
  b.Table({a});
  const std::string in = dir / "in.dcx";
  { std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(b.file.data()), long(b.file.size())); }
  tooltest::RunResult check = Tool("check mem:" + Quote(in));
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("hold a page that no entry lists"), std::string::npos) << check.out;
  // An empty prefix matches every name, so this counts all files in the folder: in.dcx and nothing
  // else.
  EXPECT_EQ(tooltest::CountFilesStartingWith(dir.path, ""), 1u) << "check wrote a file";

  tooltest::ToolOk("recover mem:" + Quote(in) + " mem:" + Quote(dir / "out.dcx"));
  EXPECT_EQ(tooltest::ReadBytes(in), b.file);
  // The listed page and the one without an entry.
  EXPECT_EQ(tooltest::DcxPages(dir / "out.dcx").size(), 2u);
  EXPECT_EQ(Tool("recover " + Quote(in) + " " + Quote(in)).exitCode, 1) << "the output may not be the input";
  EXPECT_EQ(tooltest::ReadBytes(in), b.file);
}

TEST(CheckAndRecover, UsageErrorsExitWith2) {
  // Exit code 2 is for a wrong command line; 1 is for a command that ran and failed or found
  // problems.
  EXPECT_EQ(Tool("check").exitCode, 2);
  EXPECT_EQ(Tool("recover " + Quote(Fixture("peer_pages.dcx"))).exitCode, 2);
  EXPECT_EQ(Tool("recover a b c").exitCode, 2);
  EXPECT_NE(tooltest::ToolOk("--help").out.find("recover IN.dcx OUT.dcx"), std::string::npos);
}

}  // namespace
