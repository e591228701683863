// join sizes the new file's page table from the count of every input's pages: PCX files, DCX
// files, "mem:" inputs and files the driver refuses must all count as the copy finds them.
#include "tool_runner.h"

using namespace tooltest;

namespace {

uint32_t Word(const Bytes &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(ToolJoin, EveryInputCountsItsPagesInTheTable) {
  TempDir dir;
  const std::string pcx = Fixture("tool/pillow_1bit.pcx"), big = dir / "big.dcx", out = dir / "out.dcx";
  std::string many;
  for (int i = 0; i < 1030; ++i) many += " " + Quote(pcx);
  ToolOk("join " + Quote(big) + many);
  // 1030 pages from a DCX, one from a PCX file, one more from a PCX file (through "mem:", or a
  // local file: a DCX among local files found only when the copy reaches it): a table of 1032.
  for (const std::string &last : {"mem:" + pcx, pcx}) {
    SCOPED_TRACE(last);
    ToolOk("join " + Quote(out) + " " + Quote(pcx) + " " + Quote(big) + " " + Quote(last));
    const Bytes joined = ReadBytes(out);
    EXPECT_EQ(Word(joined, 4), 4u * 1033u);  // the first page right after the table
    const std::vector<Bytes> pages = DcxPages(out);
    ASSERT_EQ(pages.size(), 1032u);
    EXPECT_EQ(pages.front(), DcxPages(big).front());  // each page as join writes a PCX page
    EXPECT_EQ(pages.back(), DcxPages(big).front());
  }
  // A DCX file of no pages among more local PCX files than the default table holds: one entry fewer.
  const std::string empty = dir / "empty.dcx";
  ToolOk("join " + Quote(empty) + " " + Quote(pcx));
  ToolOk("delete " + Quote(empty) + " 1");
  ToolOk("join " + Quote(out) + many + " " + Quote(empty));
  EXPECT_EQ(Word(ReadBytes(out), 4), 4u * 1031u);
  EXPECT_EQ(DcxPages(out).size(), 1030u);
}

// A page the driver cannot carry is recoded, and said so once, whether the join found a DCX
// file among its inputs only as it copied, or failed after the page.
TEST(ToolJoin, ARecodedPageIsToldOnce) {
  TempDir dir;
  const std::string odd = Fixture("peer_4bit.pcx"), pcx = Fixture("tool/pillow_1bit.pcx");
  const std::string dcx = dir / "two.dcx", text = dir / "notes.txt", out = dir / "out.dcx";
  ToolOk("join " + Quote(dcx) + " " + Quote(pcx) + " " + Quote(pcx));
  WriteBytes(text, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'g', 'e', '\n'});
  const std::string note = "page 1 of " + odd + " is recoded";
  for (const std::string &rest : {Quote(pcx), Quote(dcx), Quote(text)}) {
    SCOPED_TRACE(rest);
    RunResult r = Tool("join " + Quote(out) + " " + Quote(odd) + " " + rest);
    const size_t at = r.err.find(note);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(note, at + 1), std::string::npos) << r.err;
    EXPECT_EQ(r.exitCode, rest == Quote(text) ? 1 : 0) << r.err;
    EXPECT_EQ(LineCount(r.err), rest == Quote(text) ? 2 : 1) << r.err;
  }
}

TEST(ToolJoin, AnInputTheDriverRefusesFailsTheJoinAndWritesNothing) {
  TempDir dir;
  const std::string pcx = Fixture("tool/pillow_1bit.pcx"), text = dir / "notes.txt", out = dir / "out.dcx";
  WriteBytes(text, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'g', 'e', '\n'});
  for (const std::string &inputs : {Quote(pcx) + " " + Quote(text), Quote(text) + " " + Quote(pcx),
                                    Quote(pcx) + " " + Quote(dir / "missing.pcx")}) {
    SCOPED_TRACE(inputs);
    RunResult r = Tool("join " + Quote(out) + " " + inputs);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_TRUE(r.err.find("notes.txt") != std::string::npos || r.err.find("missing.pcx") != std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 0u);
  }
}

}  // namespace
