// What the commands share: reading and writing pages through the driver.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "raster.h"

namespace zanhost {

const std::vector<Command> &Commands() {
  static const std::vector<Command> commands = {
      {"info", "info [--json] FILE...",
       "Prints each file's format and page count, and for each page its width, height, bits per\n"
       "pixel, planes, photometric interpretation, resolution (as the file gives it), palette size\n"
       "and the number of coded data bytes. --json prints the same as one JSON object.",
       1, true, RunInfo},
      {"extract", "extract FILE PAGES OUTPREFIX",
       "Writes the pages PAGES of FILE as PCX files OUTPREFIX-N.pcx, moving their coded bytes\n"
       "unchanged. A page the driver cannot carry as it is (a BytesPerLine other than the one the\n"
       "driver writes, or a white-is-zero 1-bit page) is recoded, and a note says so.",
       3, false, RunExtract},
      {"join", "join OUT.dcx IN...",
       "Writes a DCX file whose pages are the pages of the IN files (PCX or DCX), in order, their\n"
       "coded bytes unchanged as with extract.",
       2, true, RunJoin},
      {"delete", "delete FILE PAGES",
       "Deletes the pages PAGES of the DCX file FILE, in place; the other pages keep their bytes.",
       2, false, RunDelete},
      {"insert", "insert FILE N IN",
       "Inserts the pages of IN into the DCX file FILE, the first becoming page N (from 1 to the\n"
       "page count plus 1); the pages from N on move up.",
       3, false, RunInsert},
      {"replace", "replace FILE N IN",
       "Replaces page N of the DCX file FILE with the single page of IN.", 3, false, RunReplace},
      {"render", "render FILE PAGE OUT.png",
       "Decodes page PAGE of FILE into a PNG: a 1-bit page becomes a bi-level PNG whose polarity\n"
       "follows the page's photometric interpretation, a one-plane page of 2 to 8 bits a palette\n"
       "PNG with the page's palette, a 24-bit page an RGB PNG.",
       3, false, RunRender},
      {"make", "make OUT.pcx|OUT.dcx IN.png...",
       "Codes PNG images into a PCX file (one image) or a DCX file (one page per image): a 1-bit\n"
       "grey or black-and-white PNG into a 1-bit page, a palette PNG of up to 16 colours into a\n"
       "4-bit page and of more into an 8-bit page, a grey PNG into an 8-bit grey page, a colour PNG\n"
       "into a 24-bit page. 16-bit samples keep their high byte; transparency is laid over white.",
       2, true, RunMake},
  };
  return commands;
}

std::string PageName(int32_t number, const std::string &file) {
  return "page " + std::to_string(number) + " of " + file;
}

void Note(const std::string &text) { fprintf(stderr, "zanhost: note: %s\n", text.c_str()); }

int32_t ParsePageNumber(const std::string &text, int32_t most) {
  char *end = nullptr;
  long value = strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > most)
    FailPlain("\"" + text + "\" is not a page number from 1 to " + std::to_string(most));
  return int32_t(value);
}

void OpenForReading(Document &doc) { doc.OpenExisting(false); }

ReadPage ReadOnePage(Document &doc, int32_t number) {
  ReadPage page;
  Page p(doc, number, PAGE_READ | PAGE_KEEP_RESOLUTION);
  page.info = ReadPageInfo(p.Tags(), PageName(number, doc.shown()));
  page.data = p.ReadAll();
  p.Close();
  return page;
}

std::vector<ReadPage> ReadAllPages(const Driver &driver, const std::string &arg) {
  Location loc = Classify(arg);
  StageInput(loc);
  Document doc(driver, loc.driver, loc.shown);
  OpenForReading(doc);
  std::vector<ReadPage> pages;
  for (int32_t n = 1; n <= doc.PageCount(); ++n) pages.push_back(ReadOnePage(doc, n));
  doc.Close();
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

}  // namespace zanhost
