// What the commands share: reading and writing pages through the driver.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "raster.h"

namespace zanhost {

std::string PageName(int32_t number, const std::string &file) {
  return "page " + std::to_string(number) + " of " + file;
}

std::string CountOf(size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string ByteRange(size_t from, size_t to) {
  return "bytes " + std::to_string(from) + " to " + std::to_string(to - 1) + " (" +
         CountOf(to - from, "byte", "bytes") + ")";
}

std::string JsonString(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

void Note(const std::string &text) { fprintf(stderr, "zanhost: note: %s\n", text.c_str()); }

int32_t ParsePageNumber(const std::string &text, int32_t most) {
  char *end = nullptr;
  long value = strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > most)
    FailPlain("\"" + text + "\" is not a page number from 1 to " + std::to_string(most));
  return int32_t(value);
}

std::unique_ptr<Document> OpenForReading(const Driver &driver, const std::string &arg) {
  Location loc = Classify(arg);
  StageInput(loc);
  auto doc = std::make_unique<Document>(driver, loc.driver, loc.shown);
  doc->OpenExisting(false);
  return doc;
}

ReadPage ReadOnePage(Document &doc, int32_t number) {
  ReadPage page;
  Page p(doc, number, PAGE_READ | PAGE_KEEP_RESOLUTION);
  page.info = ReadPageInfo(p.Tags(), PageName(number, doc.shown()));
  page.data = p.ReadAll();
  p.Close();
  return page;
}

std::vector<ReadPage> ReadAllPages(const Driver &driver, const std::string &arg) {
  std::unique_ptr<Document> doc = OpenForReading(driver, arg);
  std::vector<ReadPage> pages;
  for (int32_t n = 1; n <= doc->PageCount(); ++n) pages.push_back(ReadOnePage(*doc, n));
  doc->Close();
  return pages;
}

void WriteOnePage(Document &doc, int32_t number, int32_t mode, const PageInfo &info, const std::vector<uint8_t> &data) {
  Page p(doc, number, mode);
  WritePageInfo(p.Tags(), info, PageName(number, doc.shown()));
  p.Write(data);
  p.Close();
}

void CarryPage(Document &doc, int32_t number, int32_t mode, ReadPage page, const std::string &from) {
  std::string why = PrepareCarriedPage(&page.info, &page.data, from);
  if (!why.empty()) Note(from + " is recoded: " + why);
  WriteOnePage(doc, number, mode, page.info, page.data);
}

Output::Output(const Driver &driver, const Location &loc, bool edit)
    : target(loc, edit), doc(driver, target.DriverName(), loc.shown) {}

void Output::Finish() {
  doc.Close();
  target.Commit();
}

}  // namespace zanhost
