// extract: pages of a document into PCX files of their own, their coded bytes unchanged
// wherever the driver can carry them.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "messages.h"
#include "page_list.h"

namespace zanhost {

namespace {

// The one conversion of a name pattern, as %d with an optional 0 flag and width (page-%03d.pcx);
// %% stands for a '%'. Throws a Failure for any other form, which printf could misread.
struct NamePattern {
  std::string before, after, conversion;
};

NamePattern ParsePattern(const std::string &text) {
  NamePattern p;
  const std::string bad = "a name pattern holds one %d, with an optional 0 and width (as in page-%03d.pcx): \"" +
                          text + "\"";
  bool found = false;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string &part = found ? p.after : p.before;
    if (text[i] != '%') {
      part += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      part += '%';
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && end - i <= 3 && text[end] >= '0' && text[end] <= '9') ++end;
    if (found || end >= text.size() || text[end] != 'd') FailPlain(bad);
    p.conversion = text.substr(i, end - i + 1);
    found = true;
    i = end;
  }
  if (!found) FailPlain(bad);
  return p;
}

// The file name of page n: OUTPREFIX-N.pcx with N zero-padded to the width of the page count, so
// that a shell glob lists them in page order, or the user's pattern.
std::string OutputName(const std::string &prefix, int32_t n, int32_t pageCount) {
  char number[32];
  if (prefix.find('%') == std::string::npos) {
    snprintf(number, sizeof number, "%0*d", int(std::to_string(pageCount).size()), n);
    return prefix + "-" + number + ".pcx";
  }
  const NamePattern p = ParsePattern(prefix);
  snprintf(number, sizeof number, p.conversion.c_str(), n);
  return p.before + number + p.after;
}

int RunExtract(const Driver &driver, const Invocation &call) {
  const std::string &file = call.args[0];
  std::unique_ptr<Document> source = OpenForReading(driver, file);
  const int32_t count = source->PageCount();
  std::vector<int32_t> pages = ParsePageList(call.args[1], count);
  // The names are made again where needed rather than kept: each one kept costs memory per page.
  auto name = [&](size_t k) { return OutputName(call.args[2], pages[k], count); };
  for (size_t k = 0; k < pages.size(); ++k) RefuseWritingOverInputs(name(k), {file});
  // Only the written files wait for their names: each page's driver document is freed once its
  // file is written, so that memory stays flat however many pages there are.
  std::vector<std::unique_ptr<OutputTarget>> targets;
  targets.reserve(pages.size());
  std::vector<uint8_t> buffer;  // each page in turn
  for (size_t k = 0; k < pages.size(); ++k) {
    PageInfo info = ReadPageInto(*source, pages[k], buffer);
    const Location loc = Classify(name(k));
    auto target = std::make_unique<OutputTarget>(loc, false);
    Document out(driver, target->DriverName(), loc.shown);
    out.Create(FORMAT_PCX);
    CarryPage(out, 1, PAGE_INSERT, info, buffer, PageName(pages[k], file));
    out.Close();
    targets.push_back(std::move(target));
  }
  source->Close();
  // Every page is written before any output takes its name.
  for (size_t k = 0; k < targets.size(); ++k) {
    targets[k]->Commit();
    Say("wrote " + name(k));
  }
  return 0;
}

}  // namespace

extern const Command kExtractCommand{
    "extract", "extract FILE PAGES OUTPREFIX",
    "Writes the pages PAGES of FILE as PCX files OUTPREFIX-N.pcx, N zero-padded to the width of\n"
    "the page count (page-01.pcx ... page-12.pcx), so that a shell glob gives them in page order;\n"
    "an OUTPREFIX holding %d (with an optional 0 and width, as in scan-%04d.pcx) is the whole name\n"
    "instead. The coded bytes are copied unchanged where the driver's header rules allow; a page\n"
    "whose BytesPerLine differs from the one the driver writes, or a white-is-zero 1-bit page, is\n"
    "recoded with its pixels unchanged, and a note says so.",
    {}, 3, false, RunExtract};

}  // namespace zanhost
