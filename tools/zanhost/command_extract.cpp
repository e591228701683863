// extract: pages of a document into PCX files of their own, their coded bytes unchanged
// wherever the driver can carry them.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "page_list.h"

namespace zanhost {

namespace {

int RunExtract(const Driver &driver, const Invocation &call) {
  const std::string &file = call.args[0];
  std::unique_ptr<Document> source = OpenForReading(driver, file);
  std::vector<int32_t> pages = ParsePageList(call.args[1], source->PageCount());
  std::vector<std::unique_ptr<Output>> outputs;
  for (int32_t n : pages) {
    ReadPage page = ReadOnePage(*source, n);
    auto out = std::make_unique<Output>(driver, Classify(call.args[2] + "-" + std::to_string(n) + ".pcx"), false);
    out->doc.Create(FORMAT_PCX);
    CarryPage(out->doc, 1, PAGE_INSERT, std::move(page), PageName(n, file));
    out->doc.Close();
    outputs.push_back(std::move(out));
  }
  source->Close();
  // Every page is written before any output takes its name.
  for (auto &out : outputs) {
    out->target.Commit();
    printf("wrote %s\n", out->doc.shown().c_str());
  }
  return 0;
}

}  // namespace

extern const Command kExtractCommand{
    "extract", "extract FILE PAGES OUTPREFIX",
    "Writes the pages PAGES of FILE as PCX files OUTPREFIX-N.pcx, moving their coded bytes\n"
    "unchanged. A page the driver cannot carry as it is (a BytesPerLine other than the one the\n"
    "driver writes, or a white-is-zero 1-bit page) is recoded, and a note says so.",
    {}, 3, false, RunExtract};

}  // namespace zanhost
