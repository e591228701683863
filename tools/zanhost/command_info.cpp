// info: format, page count and the properties of every page, as text or JSON.
#include <cstdio>

#include "commands.h"
#include "failure.h"

namespace zanhost {

namespace {

struct FileReport {
  std::string file;
  int32_t format = 0;
  std::vector<ReadPage> pages;
};

const char *FormatName(int32_t format) {
  return format == FORMAT_DCX ? "DCX" : format == FORMAT_PCX ? "PCX" : "unknown";
}

// A resolution as dots per inch, or the fraction when it is not a whole number.
std::string Resolution(const int32_t *r) {
  if (r[1] == 1) return std::to_string(r[0]);
  return std::to_string(r[0]) + "/" + std::to_string(r[1]);
}

void PrintText(const FileReport &f) {
  const size_t n = f.pages.size();
  printf("%s: %s, %s\n", f.file.c_str(), FormatName(f.format), CountOf(n, "page", "pages").c_str());
  for (size_t i = 0; i < n; ++i) {
    const PageInfo &p = f.pages[i].info;
    printf("  page %zu: %d x %d, %d bit%s x %d plane%s, %s, %s x %s dpi, ", i + 1, p.width, p.height, p.bits,
           p.bits == 1 ? "" : "s", p.planes, p.planes == 1 ? "" : "s", PhotometricName(p.photometric),
           Resolution(p.xResolution).c_str(), Resolution(p.yResolution).c_str());
    if (p.palette.empty()) {
      printf("no palette");
    } else {
      printf("%zu-colour palette", p.palette.size());
    }
    printf(", %zu data bytes\n", f.pages[i].data.size());
  }
}

void PrintJson(const std::vector<FileReport> &files) {
  printf("{\"files\": [");
  for (size_t k = 0; k < files.size(); ++k) {
    const FileReport &f = files[k];
    printf("%s\n  {\"file\": %s, \"format\": \"%s\", \"page_count\": %zu, \"pages\": [", k ? "," : "",
           JsonString(f.file).c_str(), FormatName(f.format), f.pages.size());
    for (size_t i = 0; i < f.pages.size(); ++i) {
      const PageInfo &p = f.pages[i].info;
      printf("%s\n    {\"page\": %zu, \"width\": %d, \"height\": %d, \"bits\": %d, \"planes\": %d, "
             "\"photometric\": %d, \"photometric_name\": \"%s\", \"x_resolution\": [%d, %d], "
             "\"y_resolution\": [%d, %d], \"palette_size\": %zu, \"data_bytes\": %zu}",
             i ? "," : "", i + 1, p.width, p.height, p.bits, p.planes, p.photometric, PhotometricName(p.photometric),
             p.xResolution[0], p.xResolution[1], p.yResolution[0], p.yResolution[1], p.palette.size(),
             f.pages[i].data.size());
    }
    printf("]}");
  }
  printf("\n]}\n");
}

int RunInfo(const Driver &driver, const Invocation &call) {
  std::vector<FileReport> files;
  for (const std::string &arg : call.args) {
    std::unique_ptr<Document> doc = OpenForReading(driver, arg);
    FileReport report;
    report.file = arg;
    report.format = doc->Format();
    for (int32_t n = 1; n <= doc->PageCount(); ++n) report.pages.push_back(ReadOnePage(*doc, n));
    doc->Close();
    files.push_back(std::move(report));
  }
  if (call.Has("--json")) {
    PrintJson(files);
  } else {
    for (const FileReport &f : files) PrintText(f);
  }
  return 0;
}

}  // namespace

extern const Command kInfoCommand{
    "info", "info [--json] FILE...",
    "Prints each file's format and page count, and for each page its width, height, bits per\n"
    "pixel, planes, photometric interpretation, resolution (as the file gives it), palette size\n"
    "and the number of coded data bytes. --json prints the same as one JSON object.",
    {{"--json", nullptr}}, 1, true, RunInfo};

}  // namespace zanhost
