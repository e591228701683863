// delete, insert, replace: editing the pages of a DCX file in place; the other pages keep their
// bytes.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "messages.h"
#include "page_list.h"

namespace zanhost {

namespace {

// The options every edit takes: how long to wait for another editor, and whether a file with
// other hard links may be split from them.
const std::vector<OptionSpec> kEditOptions = {{"--wait", "SECONDS"}, {"--break-links", nullptr}};

std::unique_ptr<Output> OpenDcxForEditing(const Driver &driver, const Invocation &call, const std::string &arg) {
  Location loc = Classify(arg);
  const EditRules rules = EditRulesOf(call.Has("--wait") ? &call.options.at("--wait") : nullptr, call.Has("--break-links"));
  auto out = std::make_unique<Output>(driver, loc, true, rules);
  OpenDocument(out->doc, loc, true);
  if (out->doc.Format() != FORMAT_DCX)
    FailPlain("only a DCX file can have pages deleted, inserted or replaced; this is a PCX file", arg);
  return out;
}

int RunDelete(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  auto out = OpenDcxForEditing(driver, call, args[0]);
  std::vector<int32_t> pages = ListedPages(args[1], out->doc);
  // From the last run down, so that the numbers still to delete stay put; each run of
  // consecutive pages in one call, which moves the later entries once.
  for (size_t end = pages.size(); end > 0;) {
    size_t begin = end - 1;
    while (begin > 0 && pages[begin - 1] == pages[begin] - 1) --begin;
    out->doc.DeletePages(pages[begin], pages[end - 1]);
    end = begin;
  }
  const int32_t left = out->doc.PageCount();
  out->Finish();
  Say("deleted " + CountOf(pages.size(), "page", "pages") + " from " + args[0] + "; " + std::to_string(left) + " left");
  return 0;
}

int RunInsert(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  std::vector<ReadPage> pages = ReadAllPages(driver, args[2]);
  auto out = OpenDcxForEditing(driver, call, args[0]);
  int32_t at = ParsePageNumber(args[1], out->doc.PageCount() + 1, args[0]);
  for (size_t k = 0; k < pages.size(); ++k)
    CarryPage(out->doc, at + int32_t(k), PAGE_INSERT, pages[k].info, pages[k].data, PageName(int32_t(k + 1), args[2]));
  out->Finish();
  Say("inserted " + CountOf(pages.size(), "page", "pages") + " into " + args[0] + " at page " + std::to_string(at));
  return 0;
}

int RunReplace(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  std::vector<ReadPage> pages = ReadAllPages(driver, args[2]);
  if (pages.size() != 1)
    FailPlain("replace takes a file of one page; this one has " + std::to_string(pages.size()), args[2]);
  auto out = OpenDcxForEditing(driver, call, args[0]);
  int32_t at = ParsePageNumber(args[1], out->doc.PageCount(), args[0]);
  CarryPage(out->doc, at, PAGE_REPLACE, pages[0].info, pages[0].data, PageName(1, args[2]));
  out->Finish();
  Say("replaced page " + std::to_string(at) + " of " + args[0]);
  return 0;
}

}  // namespace

extern const Command kDeleteCommand{
    "delete", "delete FILE PAGES",
    "delete pages of a DCX file in place",
    "Deletes the pages PAGES of the DCX file FILE, in place; the other pages keep their bytes.",
    kEditOptions, 2, false, RunDelete};

extern const Command kInsertCommand{
    "insert", "insert FILE N IN",
    "insert the pages of IN as page N on",
    "Inserts the pages of IN into the DCX file FILE, the first becoming page N (from 1 to the\n"
    "page count plus 1); the pages from N on move up. The file's page table does not grow: an\n"
    "insert into a full table fails and changes nothing.",
    kEditOptions, 3, false, RunInsert};

extern const Command kReplaceCommand{
    "replace", "replace FILE N IN", "replace page N with the single page of IN",
    "Replaces page N of the DCX file FILE with the single page of IN.",
    kEditOptions, 3, false, RunReplace};

}  // namespace zanhost
