// extract, join, delete, insert, replace: moving pages between documents through the driver,
// their coded bytes unchanged wherever the driver can carry them.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "failure.h"
#include "page_list.h"

namespace zanhost {

namespace {

// A document being written to a new file or edited in place, committed only when all went well.
struct Output {
  // Must stay declared before doc: members are built in this order, and doc's constructor is given
  // target.DriverName(). Destruction runs the other way, so doc goes before target.
  OutputTarget target;
  Document doc;
  Output(const Driver &driver, const Location &loc, bool edit)
      : target(loc, edit), doc(driver, target.DriverName(), loc.shown) {}
};

// The format can be checked only once the document is open; on a PCX the exception destroys the
// Output uncommitted. The caller must end with Finish for its edits to be committed.
std::unique_ptr<Output> OpenDcxForEditing(const Driver &driver, const std::string &arg) {
  Location loc = Classify(arg);
  auto out = std::make_unique<Output>(driver, loc, true);
  out->doc.OpenExisting(true);
  if (out->doc.Format() != FORMAT_DCX)
    FailPlain("only a DCX file can have pages deleted, inserted or replaced; this is a PCX file", arg);
  return out;
}

// Close has to come before Commit: if it throws, the target stays uncommitted.
void Finish(Output &out) {
  out.doc.Close();
  out.target.Commit();
}

}  // namespace

// Each page becomes a PCX of its own, named from the third argument: "out" and page 3 give
// out-3.pcx. An output is closed once written but kept in a list, so a failure on a later page
// leaves none committed.
int RunExtract(const Driver &driver, const Args &args) {
  const std::string &file = args[0];
  Location loc = Classify(file);
  StageInput(loc);
  Document source(driver, loc.driver, loc.shown);
  OpenForReading(source);
  std::vector<int32_t> pages = ParsePageList(args[1], source.PageCount());
  std::vector<std::unique_ptr<Output>> outputs;
  for (int32_t n : pages) {
    ReadPage page = ReadOnePage(source, n);
    auto out = std::make_unique<Output>(driver, Classify(args[2] + "-" + std::to_string(n) + ".pcx"), false);
    out->doc.Create(FORMAT_PCX);
    CarryPage(out->doc, 1, PAGE_INSERT, std::move(page), PageName(n, file));
    out->doc.Close();
    outputs.push_back(std::move(out));
  }
  source.Close();
  // Every page is written before any output takes its name.
  for (auto &out : outputs) {
    out->target.Commit();
    printf("wrote %s\n", out->doc.shown().c_str());
  }
  return 0;
}

// number runs on across the inputs while k restarts with each: after a file of 2 pages, the next
// file's first page is inserted as page 3 but named as page 1 of its own file.
int RunJoin(const Driver &driver, const Args &args) {
  Output out(driver, Classify(args[0]), false);
  out.doc.Create(FORMAT_DCX);
  int32_t number = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    std::vector<ReadPage> pages = ReadAllPages(driver, args[i]);
    for (size_t k = 0; k < pages.size(); ++k)
      CarryPage(out.doc, ++number, PAGE_INSERT, std::move(pages[k]), PageName(int32_t(k + 1), args[i]));
  }
  Finish(out);
  printf("wrote %s with %d %s\n", args[0].c_str(), number, number == 1 ? "page" : "pages");
  return 0;
}

int RunDelete(const Driver &driver, const Args &args) {
  auto out = OpenDcxForEditing(driver, args[0]);
  std::vector<int32_t> pages = ParsePageList(args[1], out->doc.PageCount());
  // From the last page down, so that the numbers still to delete stay put.
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) out->doc.DeletePages(*it, *it);
  // Read before Finish, which closes the document.
  const int32_t left = out->doc.PageCount();
  Finish(*out);
  printf("deleted %zu %s from %s; %d left\n", pages.size(), pages.size() == 1 ? "page" : "pages", args[0].c_str(),
         left);
  return 0;
}

int RunInsert(const Driver &driver, const Args &args) {
  // Read in full before the target is opened, so an unreadable source fails before any edit
  // begins.
  std::vector<ReadPage> pages = ReadAllPages(driver, args[2]);
  auto out = OpenDcxForEditing(driver, args[0]);
  // One past the last page is allowed and appends: a 10-page file takes 1 to 11.
  int32_t at = ParsePageNumber(args[1], out->doc.PageCount() + 1);
  // Counting up from at keeps the source order: with at 4, three pages go in at 4, 5 and 6.
  for (size_t k = 0; k < pages.size(); ++k)
    CarryPage(out->doc, at + int32_t(k), PAGE_INSERT, std::move(pages[k]), PageName(int32_t(k + 1), args[2]));
  Finish(*out);
  printf("inserted %zu %s into %s at page %d\n", pages.size(), pages.size() == 1 ? "page" : "pages",
         args[0].c_str(), at);
  return 0;
}

int RunReplace(const Driver &driver, const Args &args) {
  std::vector<ReadPage> pages = ReadAllPages(driver, args[2]);
  if (pages.size() != 1)
    FailPlain("replace takes a file of one page; this one has " + std::to_string(pages.size()), args[2]);
  auto out = OpenDcxForEditing(driver, args[0]);
  // The limit is the page count itself, without RunInsert's extra one, since there must be a page
  // to replace.
  int32_t at = ParsePageNumber(args[1], out->doc.PageCount());
  CarryPage(out->doc, at, PAGE_REPLACE, std::move(pages[0]), PageName(1, args[2]));
  Finish(*out);
  printf("replaced page %d of %s\n", at, args[0].c_str());
  return 0;
}

}  // namespace zanhost
