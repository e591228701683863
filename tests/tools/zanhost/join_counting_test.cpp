// join sizes the new file's page table from a count of every input's pages made before the copy:
// PCX files, DCX files, "mem:" inputs and files the driver refuses must all count as the copy
// finds them.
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
  // 1030 pages from a DCX, one from a PCX file, one from a PCX file through "mem:": a table of 1032.
  ToolOk("join " + Quote(out) + " " + Quote(big) + " " + Quote(pcx) + " " + Quote("mem:" + pcx));
  const Bytes joined = ReadBytes(out);
  EXPECT_EQ(Word(joined, 4), 4u * 1033u);  // the first page right after the table
  ASSERT_EQ(DcxPages(out).size(), 1032u);
  EXPECT_EQ(DcxPages(out).back(), DcxPages(big).front());  // the mem: page, as join writes a PCX page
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
