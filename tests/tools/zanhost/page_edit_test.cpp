// Moving and editing pages: extract then join gives the pages back, and delete, insert and
// replace leave every other page byte for byte as it was.
#include <algorithm>

#include "tool_runner.h"

using namespace tooltest;

namespace {

// A DCX of five pages, one of each layout the tool writes: 1, 8 (grey), 4, 8 (palette), 24 bits.
std::string MakeFivePages(const TempDir &dir) {
  const std::string dcx = dir / "five.dcx";
  std::string args = "make " + Quote(dcx);
  for (const char *png : {"tool_bilevel.png", "tool_grey.png", "tool_palette16.png", "tool_palette256.png", "tool_rgb.png"})
    args += " " + Quote(Fixture(std::string("tool/") + png));
  ToolOk(args);
  return dcx;
}

Bytes DataOf(const Bytes &page) { return Bytes(page.begin() + 128, page.end()); }

// Extracts every page and joins the PCX files again; returns the joined file and the notes.
std::string ExtractAndJoin(const std::string &source, const TempDir &dir, size_t pages, std::string *notes) {
  RunResult r = ToolOk("extract " + Quote(source) + " 1- " + Quote(dir / "page"));
  *notes = r.err;
  std::string join = "join " + Quote(dir / "joined.dcx");
  for (size_t n = 1; n <= pages; ++n) join += " " + Quote(dir / ("page-" + std::to_string(n) + ".pcx"));
  ToolOk(join);
  return dir / "joined.dcx";
}

}  // namespace

// Pages the driver wrote come back byte for byte, header included.
TEST(ToolPageEdit, ExtractThenJoinGivesTheToolsPagesBack) {
  TempDir dir;
  const std::string source = MakeFivePages(dir);
  std::string notes;
  std::vector<Bytes> before = DcxPages(source);
  ASSERT_EQ(before.size(), 5u);
  EXPECT_EQ(DcxPages(ExtractAndJoin(source, dir, 5, &notes)), before);
  EXPECT_EQ(notes, "");
  // Each extracted PCX holds the page's header and coded bytes first.
  Bytes pcx = ReadBytes(dir / "page-4.pcx");
  ASSERT_GE(pcx.size(), before[3].size());
  EXPECT_EQ(Bytes(pcx.begin(), pcx.begin() + long(before[3].size())), before[3]);
}

// Pages other writers made keep their pixels; their coded bytes stay unchanged unless the tool
// notes that it recoded the page (a BytesPerLine the driver would not write back, or a
// white-is-zero 1-bit page).
TEST(ToolPageEdit, ExtractThenJoinKeepsPeerPages) {
  struct Case {
    const char *file;
    std::vector<int> recoded;  // page numbers the tool must recode
  };
  const Case cases[] = {
      {"tool/magick_pages.dcx", {1, 3}},  // widths 31 and 33 at 8 bits: ImageMagick writes odd BytesPerLine
      {"pages_mixed_magick.dcx", {3}},
      {"url_pages.dcx", {2}},  // white is zero
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const std::string source = Fixture(c.file);
    std::vector<Bytes> before = DcxPages(source);
    std::string notes;
    const std::string joined = ExtractAndJoin(source, dir, before.size(), &notes);
    std::vector<Bytes> after = DcxPages(joined);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      const int n = int(i) + 1;
      SCOPED_TRACE("page " + std::to_string(n));
      const bool recoded = std::find(c.recoded.begin(), c.recoded.end(), n) != c.recoded.end();
      const std::string note = "page " + std::to_string(n) + " of " + source + " is recoded";
      EXPECT_EQ(notes.find(note) != std::string::npos, recoded) << notes;
      if (!recoded) {
        EXPECT_EQ(DataOf(after[i]), DataOf(before[i]));
      }
      EXPECT_EQ(Rendered(joined, n, dir), Rendered(source, n, dir));
    }
  }
}

// Each edit names the pages of the result: a number is an original page, 0 the new one.
TEST(ToolPageEdit, EditsLeaveTheOtherPagesAsTheyWere) {
  struct Case {
    std::string command;  // with {FILE} and {IN} in place of the paths
    std::vector<int> result;
  };
  const Case cases[] = {
      {"delete {FILE} 2", {1, 3, 4, 5}},
      {"delete {FILE} 1,3-4", {2, 5}},
      {"delete {FILE} 4-", {1, 2, 3}},
      {"delete {FILE} 1-5", {}},
      {"insert {FILE} 1 {IN}", {0, 1, 2, 3, 4, 5}},
      {"insert {FILE} 3 {IN}", {1, 2, 0, 3, 4, 5}},
      {"insert {FILE} 6 {IN}", {1, 2, 3, 4, 5, 0}},
      {"replace {FILE} 1 {IN}", {0, 2, 3, 4, 5}},
      {"replace {FILE} 3 {IN}", {1, 2, 0, 4, 5}},
      {"replace {FILE} 5 {IN}", {1, 2, 3, 4, 0}},
  };
  const std::string in = Fixture("tool/pillow_rgb.pcx");
  TempDir scratch;
  const Pixels newPage = Rendered(in, 1, scratch);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    TempDir dir;
    const std::string file = MakeFivePages(dir);
    std::vector<Bytes> before = DcxPages(file);
    ToolOk(Substitute(c.command, {{"FILE", file}, {"IN", in}}));
    std::vector<Bytes> after = DcxPages(file);
    ASSERT_EQ(after.size(), c.result.size());
    for (size_t i = 0; i < after.size(); ++i) {
      if (c.result[i] == 0) {
        EXPECT_EQ(Rendered(file, int(i) + 1, dir), newPage);
      } else {
        EXPECT_EQ(after[i], before[size_t(c.result[i] - 1)]) << "page " << i + 1;
      }
    }
    EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 0u);
  }
}

// An edit that fails leaves the file exactly as it was, and no temporary file behind.
TEST(ToolPageEdit, FailedEditsChangeNothing) {
  const char *const commands[] = {
      "delete {FILE} 6",         "delete {FILE} 2-1",       "insert {FILE} 7 {IN}",     "insert {FILE} 0 {IN}",
      "replace {FILE} 6 {IN}",     "replace {FILE} 1 {TWO}",    "insert {FILE} 1 {MISSING}", "delete {IN} 1",
  };
  for (const char *c : commands) {
    SCOPED_TRACE(c);
    TempDir dir;
    const std::string file = MakeFivePages(dir), pcx = dir / "one.pcx", two = dir / "two.dcx";
    ToolOk("make " + Quote(pcx) + " " + Quote(Fixture("tool/tool_rgb.png")));
    ToolOk("make " + Quote(two) + " " + Quote(Fixture("tool/tool_rgb.png")) + " " + Quote(Fixture("tool/tool_grey.png")));
    const Bytes fileBefore = ReadBytes(file), pcxBefore = ReadBytes(pcx);
    RunResult r = Tool(Substitute(c, {{"FILE", file}, {"IN", pcx}, {"TWO", two}, {"MISSING", dir / "missing.pcx"}}));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(ReadBytes(file), fileBefore);
    EXPECT_EQ(ReadBytes(pcx), pcxBefore);
    EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 0u);
  }
}
