// join: a new DCX from the pages of PCX and DCX files, their coded bytes unchanged wherever the
// driver can carry them.
#include <cstdio>

#include "commands.h"
#include "failure.h"

namespace zanhost {

namespace {

int RunJoin(const Driver &driver, const Invocation &call) {
  const Args &args = call.args;
  Output out(driver, Classify(args[0]), false);
  out.doc.Create(FORMAT_DCX);
  int32_t number = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    std::vector<ReadPage> pages = ReadAllPages(driver, args[i]);
    for (size_t k = 0; k < pages.size(); ++k)
      CarryPage(out.doc, ++number, PAGE_INSERT, std::move(pages[k]), PageName(int32_t(k + 1), args[i]));
  }
  out.Finish();
  printf("wrote %s with %s\n", args[0].c_str(), CountOf(size_t(number), "page", "pages").c_str());
  return 0;
}

}  // namespace

extern const Command kJoinCommand{
    "join", "join OUT.dcx IN...",
    "Writes a DCX file whose pages are the pages of the IN files (PCX or DCX), in order, their\n"
    "coded bytes unchanged as with extract.",
    {}, 2, true, RunJoin};

}  // namespace zanhost
