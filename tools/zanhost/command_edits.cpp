// delete, insert, replace: editing the pages of a DCX file in place; the other pages keep their
// bytes.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "page_list.h"

namespace zanhost {

namespace {

std::unique_ptr<Output> OpenDcxForEditing(const Driver &driver, const std::string &arg) {
  Location loc = Classify(arg);
  auto out = std::make_unique<Output>(driver, loc, true);
  out->doc.OpenExisting(true);
  if (out->doc.Format() != FORMAT_DCX)
    FailPlain("only a DCX file can have pages deleted, inserted or replaced; this is a PCX file", arg);
  return out;
}

int RunDelete(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  auto out = OpenDcxForEditing(driver, args[0]);
  std::vector<int32_t> pages = ParsePageList(args[1], out->doc.PageCount());
  // From the last page down, so that the numbers still to delete stay put.
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) out->doc.DeletePages(*it, *it);
  const int32_t left = out->doc.PageCount();
  out->Finish();
  printf("deleted %s from %s; %d left\n", CountOf(pages.size(), "page", "pages").c_str(), args[0].c_str(), left);
  return 0;
}

int RunInsert(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  std::vector<ReadPage> pages = ReadAllPages(driver, args[2]);
  auto out = OpenDcxForEditing(driver, args[0]);
  int32_t at = ParsePageNumber(args[1], out->doc.PageCount() + 1);
  for (size_t k = 0; k < pages.size(); ++k)
    CarryPage(out->doc, at + int32_t(k), PAGE_INSERT, std::move(pages[k]), PageName(int32_t(k + 1), args[2]));
  out->Finish();
  printf("inserted %s into %s at page %d\n", CountOf(pages.size(), "page", "pages").c_str(), args[0].c_str(), at);
  return 0;
}

int RunReplace(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  std::vector<ReadPage> pages = ReadAllPages(driver, args[2]);
  if (pages.size() != 1)
    FailPlain("replace takes a file of one page; this one has " + std::to_string(pages.size()), args[2]);
  auto out = OpenDcxForEditing(driver, args[0]);
  int32_t at = ParsePageNumber(args[1], out->doc.PageCount());
  CarryPage(out->doc, at, PAGE_REPLACE, std::move(pages[0]), PageName(1, args[2]));
  out->Finish();
  printf("replaced page %d of %s\n", at, args[0].c_str());
  return 0;
}

}  // namespace

extern const Command kDeleteCommand{
    "delete", "delete FILE PAGES",
    "Deletes the pages PAGES of the DCX file FILE, in place; the other pages keep their bytes.",
    {}, 2, false, RunDelete};

extern const Command kInsertCommand{
    "insert", "insert FILE N IN",
    "Inserts the pages of IN into the DCX file FILE, the first becoming page N (from 1 to the\n"
    "page count plus 1); the pages from N on move up.",
    {}, 3, false, RunInsert};

extern const Command kReplaceCommand{
    "replace", "replace FILE N IN", "Replaces page N of the DCX file FILE with the single page of IN.",
    {}, 3, false, RunReplace};

}  // namespace zanhost
