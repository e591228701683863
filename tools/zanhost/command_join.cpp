// join: a new DCX from the pages of PCX and DCX files, their coded bytes unchanged wherever the
// driver can carry them.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "messages.h"

namespace zanhost {

namespace {

constexpr size_t kInputsKeptOpen = 256;

int RunJoin(const Driver &driver, const Invocation &call) {
  const std::string &outName = call.args[0];
  const Args inputs(call.args.begin() + 1, call.args.end());
  RefuseWritingOverInputs(outName, inputs);
  // The pages are counted first, so that the new file's page table holds them all. The
  // first inputs stay open for the copy, the rest (past what a process may hold open) are
  // opened again.
  size_t total = 0;
  std::vector<std::unique_ptr<Document>> counted;
  for (const std::string &in : inputs) {
    std::unique_ptr<Document> doc = OpenForReading(driver, in);
    total += size_t(std::max(0, doc->PageCount()));
    if (counted.size() < kInputsKeptOpen) {
      counted.push_back(std::move(doc));
    } else {
      doc->Close();
    }
  }
  Output out(driver, Classify(outName), false);
  out.doc.Create(FORMAT_DCX, DcxTableFor(call, total));
  int32_t number = 0;
  std::vector<uint8_t> buffer;  // each page in turn
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string &in = inputs[i];
    std::unique_ptr<Document> doc = i < counted.size() ? std::move(counted[i]) : OpenForReading(driver, in);
    for (int32_t k = 1; k <= doc->PageCount(); ++k) {
      PageInfo info = ReadPageInto(*doc, k, buffer);
      CarryPage(out.doc, ++number, PAGE_INSERT, info, buffer, PageName(k, in));
    }
    doc->Close();
  }
  out.Finish();
  Say("wrote " + outName + " with " + CountOf(size_t(number), "page", "pages"));
  return 0;
}

}  // namespace

extern const Command kJoinCommand{
    "join", "join [--max-pages N] OUT.dcx IN...",
    "a DCX from the pages of PCX (or DCX) files",
    "Writes a DCX file whose pages are the pages of the IN files (PCX or DCX), in order, their\n"
    "coded bytes unchanged as with extract. Its page table holds 1024 pages, or as many as are\n"
    "joined, up to 16382; --max-pages N chooses another size (room for later inserts).",
    {kMaxPagesOption}, 2, true, RunJoin};

}  // namespace zanhost
