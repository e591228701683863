// A host that dies in the middle of an edit of a peer-made DCX file: from the Nth write
// on no write reaches the file (the platform layer fails every one), for every N until
// the edit runs whole. The file as left opens, and every page it held before the edit
// and keeps is listed, in order, byte for byte, but for one page that the close-time
// compaction was moving (from the table write that lists it at its new place to the
// one, or the cut, that ends it there).
#include <functional>

#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "robustness/fault_runs.h"

using namespace faultrun;

namespace {

struct Edit {
  const char *name;
  std::function<void(PcxDocument *)> run;  // the edit, between the open and the close
  std::vector<int> kept;                   // the fixture's pages (from 0) that stay, in order
  bool compacts;                           // the close moves pages
};

const PageImage &NewPage() {
  static const PageImage page = WrittenPages()[0];
  return page;
}

std::vector<Edit> Edits() {
  return {
      {"insert", [](PcxDocument *doc) { WritePage(doc, 2, PAGE_INSERT, NewPage()); }, {0, 1, 2}, false},
      {"replace", [](PcxDocument *doc) { WritePage(doc, 2, PAGE_REPLACE, NewPage()); }, {0, 2}, true},
      {"delete", [](PcxDocument *doc) { ZanPcxDocPageDelete(doc, 2, 2); }, {0, 2}, true},
      // Both later pages move: each must be listed where its bytes are while the other moves.
      {"delete_first", [](PcxDocument *doc) { ZanPcxDocPageDelete(doc, 1, 1); }, {1, 2}, true},
      {"append", [](PcxDocument *doc) { WritePage(doc, 99, PAGE_INSERT, NewPage()); }, {0, 1, 2}, false},
  };
}

// True when a page read back is the kept page; in an edit that compacts, the page the
// compaction moved last may show its own bytes and trailing ones, until the table write
// or the cut that ends it.
bool IsKeptPage(const std::optional<PageImage> &read, const PageImage &kept, bool removes) {
  return read && (*read == kept || (removes && read->Shows(kept)));
}

// The number of kept pages that the file does not list whole, in their order.
int MissingPages(const ReadOutcome &out, const ReadOutcome &original, const Edit &edit) {
  size_t at = 0;
  int missing = 0;
  for (int k : edit.kept) {
    size_t found = at;
    while (found < out.read.size() && !IsKeptPage(out.read[found], *original.read[k], edit.compacts)) ++found;
    if (found == out.read.size()) {
      ++missing;
    } else {
      at = found + 1;
    }
  }
  return missing;
}

class CrashDuringEdit : public testing::TestWithParam<Edit> {};

void PrintTo(const Edit &edit, std::ostream *out) { *out << edit.name; }

TEST_P(CrashDuringEdit, FileAsLeftListsEveryKeptPage) {
  const Edit &edit = GetParam();
  const Target target{false, zantest::TempPath("crash.dcx")};
  const std::vector<uint8_t> bytes = zantest::ReadBytes(Fixture("pages_mixed_magick.dcx"));
  target.Put(bytes);
  const ReadOutcome original = ReadTarget(target, FORMAT_DCX);
  ASSERT_EQ(original.pages, 3);
  StateTally tally;
  for (uint32_t n = 1; n < kMaxRuns; ++n) {
    target.Put(bytes);
    DocumentPtr doc;
    ASSERT_EQ(target.Make(FORMAT_DCX, kEditMode, &doc), 0);
    PlatformFaultArm(PlatformCall::Write, n, ERROR_DISK_FULL, true);
    bool inClose = false;
    if (ZanPcxDocOpen(doc.get()) == 0) {
      edit.run(doc.get());
      inClose = !PlatformFaultFired();
      ZanPcxDocClose(doc.get());
    }
    bool fired = PlatformFaultFired();
    PlatformFaultDisarm();
    doc.reset();
    SCOPED_TRACE(testing::Message() << edit.name << ", writes stop at write " << n);
    ReadOutcome out = ReadTarget(target, FORMAT_DCX);
    ASSERT_GE(out.pages, 0) << "the file does not open";
    int missing = MissingPages(out, original, edit);
    EXPECT_LE(missing, fired && inClose && edit.compacts ? 1 : 0) << out.pages << " pages listed";
    // At most the new page, and the page the edit took out: until the compaction takes
    // its bytes out, the table lists it after the kept ones.
    EXPECT_LE(out.pages, static_cast<int32_t>(edit.kept.size()) + 1 + (edit.compacts ? 1 : 0));
    tally.Add(std::to_string(out.pages) + " pages, " + std::to_string(missing) + " kept pages missing", n);
    if (!fired) {
      EXPECT_EQ(missing, 0);
      break;
    }
  }
  tally.Print(edit.name);
}

INSTANTIATE_TEST_SUITE_P(Edits, CrashDuringEdit, testing::ValuesIn(Edits()),
                         [](const testing::TestParamInfo<Edit> &info) { return std::string(info.param.name); });

}  // namespace
