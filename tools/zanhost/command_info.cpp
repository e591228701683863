// info: format, page count and the properties of every page, as text or JSON.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "failure.h"
#include "messages.h"
#include "raw_file.h"
#include "reasons.h"
#include "text_names.h"

namespace zanhost {

namespace {

// One page as info tells it: its tags and the count of its coded bytes, or why it cannot be read.
struct PageReport {
  PageInfo info;  // without its palette, which only its size is told of
  size_t paletteSize = 0;
  size_t dataBytes = 0;
  std::string error;  // the failure's line, empty when the page was read
};

struct FileReport {
  std::string file;
  int32_t format = 0;
  std::vector<PageReport> pages;
  std::string error;  // the failure's line when the file cannot be read at all
  bool warned = false;  // a warning was told on the standard error
  bool Failed() const {
    if (!error.empty() || warned) return true;
    for (const PageReport &p : pages)
      if (!p.error.empty()) return true;
    return false;
  }
};

const char *FormatName(int32_t format) {
  return format == FORMAT_DCX ? "DCX" : format == FORMAT_PCX ? "PCX" : "unknown";
}

// One page's line, made in place: a line per page of many is made without printf's parsing
// or a string's growth. Every line fits: its numbers are 32-bit, its words short.
class PageLine {
 public:
  void Put(const char *text) { Put(text, strlen(text)); }
  // (32-bit arithmetic: the 64-bit division of a 32-bit build costs more than the rest.)
  template <typename T>
  void Number(T value) {
    size_ = size_t(std::to_chars(text_ + size_, text_ + sizeof text_, value).ptr - text_);
  }
  // A resolution as dots per inch, or the fraction when it is not a whole number.
  void Resolution(const int32_t *r) {
    Number(r[0]);
    if (r[1] != 1) {
      Put("/", 1);
      Number(r[1]);
    }
  }
  void Print() const { fwrite(text_, 1, size_, stdout); }

 private:
  void Put(const char *text, size_t n) {
    memcpy(text_ + size_, text, n);
    size_ += n;
  }
  char text_[256];
  size_t size_ = 0;
};

// "  page N: W x H, B bits x P planes, photometric, X x Y dpi, palette, D data bytes".
void PrintPageLine(size_t number, const PageReport &page) {
  const PageInfo &p = page.info;
  PageLine line;
  line.Put("  page ");
  line.Number(number);
  if (!page.error.empty()) {
    line.Put(": cannot be read\n");
    line.Print();
    return;
  }
  line.Put(": ");
  line.Number(p.width);
  line.Put(" x ");
  line.Number(p.height);
  line.Put(", ");
  line.Number(p.bits);
  line.Put(p.bits == 1 ? " bit x " : " bits x ");
  line.Number(p.planes);
  line.Put(p.planes == 1 ? " plane, " : " planes, ");
  line.Put(PhotometricName(p.photometric));
  line.Put(", ");
  line.Resolution(p.xResolution);
  line.Put(" x ");
  line.Resolution(p.yResolution);
  line.Put(" dpi, ");
  if (page.paletteSize == 0) {
    line.Put("no palette");
  } else {
    line.Number(page.paletteSize);
    line.Put("-colour palette");
  }
  line.Put(", ");
  line.Number(page.dataBytes);
  line.Put(" data bytes\n");
  line.Print();
}

void PrintText(const FileReport &f) {
  if (!f.error.empty()) return;  // told on the standard error
  const size_t n = f.pages.size();
  printf("%s: %s, %s\n", f.file.c_str(), FormatName(f.format), CountOf(n, "page", "pages").c_str());
  for (size_t i = 0; i < n; ++i) PrintPageLine(i + 1, f.pages[i]);
}

void PrintJson(const std::vector<FileReport> &files) {
  printf("{\"files\": [");
  for (size_t k = 0; k < files.size(); ++k) {
    const FileReport &f = files[k];
    if (!f.error.empty()) {
      printf("%s\n  {\"file\": %s, \"error\": %s}", k ? "," : "", JsonString(f.file).c_str(), JsonString(f.error).c_str());
      continue;
    }
    printf("%s\n  {\"file\": %s, \"format\": \"%s\", \"page_count\": %zu, \"pages\": [", k ? "," : "",
           JsonString(f.file).c_str(), FormatName(f.format), f.pages.size());
    for (size_t i = 0; i < f.pages.size(); ++i) {
      const PageInfo &p = f.pages[i].info;
      if (!f.pages[i].error.empty()) {
        printf("%s\n    {\"page\": %zu, \"error\": %s}", i ? "," : "", i + 1, JsonString(f.pages[i].error).c_str());
        continue;
      }
      printf("%s\n    {\"page\": %zu, \"width\": %d, \"height\": %d, \"bits\": %d, \"planes\": %d, "
             "\"photometric\": %d, \"photometric_name\": \"%s\", \"x_resolution\": [%d, %d], "
             "\"y_resolution\": [%d, %d], \"palette_size\": %zu, \"data_bytes\": %zu}",
             i ? "," : "", i + 1, p.width, p.height, p.bits, p.planes, p.photometric, PhotometricName(p.photometric),
             p.xResolution[0], p.xResolution[1], p.yResolution[0], p.yResolution[1], f.pages[i].paletteSize,
             f.pages[i].dataBytes);
    }
    printf("]}");
  }
  printf("\n]}\n");
}

// Reads what info tells of one file; a failure is kept in the report (and told on the standard
// error), so that the other files and pages are still read.
FileReport ReadReport(const Driver &driver, const std::string &arg, std::vector<uint8_t> &buffer) {
  FileReport report;
  report.file = arg;
  try {
    std::unique_ptr<Document> doc = OpenForReading(driver, arg);
    report.format = doc->Format();
    report.pages.resize(size_t(std::max(0, doc->PageCount())));
    for (size_t i = 0; i < report.pages.size(); ++i) {
      PageReport &page = report.pages[i];
      try {
        page.info = ReadPageInto(*doc, int32_t(i + 1), buffer);
        page.dataBytes = buffer.size();
        page.paletteSize = page.info.palette.size();
        page.info.palette = {};  // a document of many pages is told in little memory
      } catch (const Failure &f) {
        page.error = DescribeFailure(f);
        fprintf(stderr, "zanhost: %s\n", page.error.c_str());
      }
    }
    doc->Close();
    // A table that lists no page while pages follow it is damaged, not an empty archive.
    if (report.format == FORMAT_DCX && report.pages.empty()) {
      const std::string follow = PagesThatFollow(ReadRawFile(driver, arg));
      if (!follow.empty()) {
        fprintf(stderr, "zanhost: %s: its DCX page table lists no page, but %s\n", arg.c_str(), follow.c_str());
        report.warned = true;
      }
    }
  } catch (const Failure &f) {
    report.error = DescribeFailure(f);
    fprintf(stderr, "zanhost: %s\n", report.error.c_str());
  }
  return report;
}

int RunInfo(const Driver &driver, const Invocation &call) {
  const bool json = call.Has("--json");
  std::vector<FileReport> files;
  std::vector<uint8_t> buffer;  // every page's bytes in turn, only to count them
  bool failed = false;
  for (const std::string &arg : call.args) {
    FileReport report = ReadReport(driver, arg, buffer);
    failed = failed || report.Failed();
    if (!json && !Quiet()) PrintText(report);
    // Only the JSON object, printed at the end, needs the pages of every file.
    if (json) files.push_back(std::move(report));
  }
  if (json && !Quiet()) PrintJson(files);
  return failed ? 1 : 0;
}

}  // namespace

extern const Command kInfoCommand{
    "info", "info [--json] FILE...",
    "format, pages, and each page's size, depth, planes, photometric\n"
    "interpretation, resolution, palette and data bytes",
    "Prints each file's format and page count, and for each page its width, height, bits per\n"
    "pixel, planes, photometric interpretation, resolution (as the file gives it), palette size\n"
    "and the number of coded data bytes. --json prints the same as one JSON object, with an\n"
    "\"error\" entry for each file or page that cannot be read. Every file that can be read is\n"
    "told; a line on the standard error tells each failure, and the exit status is then 1.",
    {{"--json", nullptr}}, 1, true, RunInfo};

}  // namespace zanhost
