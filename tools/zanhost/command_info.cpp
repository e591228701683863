// info: format, page count and the properties of every page, as text or JSON.
#include <charconv>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "commands.h"
#include "failure.h"
#include "messages.h"
#include "raw_file.h"
#include "reasons.h"
#include "text_names.h"

namespace zanhost {

namespace {

// One page as info tells it: its tags and the count of its coded bytes.
struct PageReport {
  PageInfo info;  // without its palette, which only its size is told of
  size_t paletteSize = 0;
  size_t dataBytes = 0;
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
  void AppendTo(std::string &out) const { out.append(text_, size_); }

 private:
  void Put(const char *text, size_t n) {
    memcpy(text_ + size_, text, n);
    size_ += n;
  }
  char text_[256];
  size_t size_ = 0;
};

// "  page N: W x H, B bits x P planes, photometric, X x Y dpi, palette, D data bytes".
void AppendPageLine(size_t number, const PageReport &page, std::string &out) {
  const PageInfo &p = page.info;
  PageLine line;
  line.Put("  page ");
  line.Number(number);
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
  line.AppendTo(out);
}

// Tells the files as they are read, a page at a time, as text lines or as one JSON object: a
// document of many pages is told in little memory.
class Teller {
 public:
  Teller(bool json, bool quiet) : json_(json), quiet_(quiet), terminal_(isatty(fileno(stdout)) == 1) {}
  void Begin() {
    if (json_ && !quiet_) printf("{\"files\": [");
  }
  // A file that cannot be read at all (told on the standard error as well).
  void FileFailed(const std::string &file, const std::string &error) {
    if (json_ && !quiet_)
      printf("%s\n  {\"file\": %s, \"error\": %s}", Separator(files_), JsonString(file).c_str(),
             JsonString(error).c_str());
    ++files_;
  }
  void FileStart(const std::string &file, int32_t format, size_t pages) {
    pages_ = 0;
    if (quiet_) return;
    if (json_) {
      printf("%s\n  {\"file\": %s, \"format\": \"%s\", \"page_count\": %zu, \"pages\": [", Separator(files_),
             JsonString(file).c_str(), FormatName(format), pages);
    } else {
      Flush();
      printf("%s: %s, %s\n", file.c_str(), FormatName(format), CountOf(pages, "page", "pages").c_str());
    }
  }
  void PageRead(size_t number, const PageReport &page) {
    if (!quiet_) {
      if (json_) {
        PrintJsonPage(number, page);
      } else {
        AppendPageLine(number, page, lines_);
        if (terminal_ || lines_.size() >= kLinesHeld) Flush();
      }
    }
    ++pages_;
  }
  void PageFailed(size_t number, const std::string &error) {
    if (!quiet_) {
      if (json_) {
        printf("%s\n    {\"page\": %zu, \"error\": %s}", Separator(pages_), number, JsonString(error).c_str());
      } else {
        Flush();
        printf("  page %zu: cannot be read\n", number);
      }
    }
    ++pages_;
  }
  // The end of a file's pages; error: why the file failed after its pages were told (its close),
  // or empty.
  void FileEnd(const std::string &error) {
    if (json_ && !quiet_) {
      printf("]");
      if (!error.empty()) printf(", \"error\": %s", JsonString(error).c_str());
      printf("}");
    }
    ++files_;
  }
  void End() {
    Flush();
    if (json_ && !quiet_) printf("\n]}\n");
  }

 private:
  static const char *Separator(size_t before) { return before ? "," : ""; }
  void PrintJsonPage(size_t number, const PageReport &page) const {
    const PageInfo &p = page.info;
    printf("%s\n    {\"page\": %zu, \"width\": %d, \"height\": %d, \"bits\": %d, \"planes\": %d, "
           "\"photometric\": %d, \"photometric_name\": \"%s\", \"x_resolution\": [%d, %d], "
           "\"y_resolution\": [%d, %d], \"palette_size\": %zu, \"data_bytes\": %zu}",
           Separator(pages_), number, p.width, p.height, p.bits, p.planes, p.photometric,
           PhotometricName(p.photometric), p.xResolution[0], p.xResolution[1], p.yResolution[0], p.yResolution[1],
           page.paletteSize, page.dataBytes);
  }
  // The page lines held go out in large writes (stdio's 4 KiB buffer made 416 writes of 16,000
  // pages, this 57); a terminal still gets each line as it comes.
  void Flush() {
    fwrite(lines_.data(), 1, lines_.size(), stdout);
    lines_.clear();
  }
  static constexpr size_t kLinesHeld = 60 * 1024;
  const bool json_, quiet_, terminal_;
  std::string lines_;  // page lines not written yet
  size_t files_ = 0;  // files told so far
  size_t pages_ = 0;  // pages of the current file told so far
};

// Reads and tells one file, each page as it is read; a failure is told on the standard error and
// in what is told, so that the other files and pages are still read. True when anything failed.
bool TellFile(const Driver &driver, const std::string &arg, Teller &out, std::vector<uint8_t> &buffer) {
  bool failed = false;
  try {
    std::unique_ptr<Document> doc = OpenForReading(driver, arg);
    const int32_t format = doc->Format();
    const size_t count = size_t(std::max(0, doc->PageCount()));
    if (count == 0) {
      doc->Close();
      // A table that lists no page while pages follow it is damaged, not an empty archive.
      if (format == FORMAT_DCX) {
        const std::string follow = PagesThatFollow(ReadRawFile(driver, arg));
        if (!follow.empty()) {
          fprintf(stderr, "zanhost: %s: its DCX page table lists no page, but %s\n", arg.c_str(), follow.c_str());
          failed = true;
        }
      }
      out.FileStart(arg, format, 0);
      out.FileEnd(std::string());
      return failed;
    }
    out.FileStart(arg, format, count);
    PageReport page;
    for (size_t i = 0; i < count; ++i) {
      try {
        page.info = ReadPageInto(*doc, int32_t(i + 1), buffer, &page.paletteSize);
        page.dataBytes = buffer.size();
        out.PageRead(i + 1, page);
      } catch (const Failure &f) {
        const std::string error = DescribeFailure(f);
        fprintf(stderr, "zanhost: %s\n", error.c_str());
        out.PageFailed(i + 1, error);
        failed = true;
      }
    }
    std::string closeError;
    try {
      doc->Close();
    } catch (const Failure &f) {
      // The pages are told already; the failed close is told with them.
      closeError = DescribeFailure(f);
      fprintf(stderr, "zanhost: %s\n", closeError.c_str());
      failed = true;
    }
    out.FileEnd(closeError);
  } catch (const Failure &f) {
    const std::string error = DescribeFailure(f);
    fprintf(stderr, "zanhost: %s\n", error.c_str());
    out.FileFailed(arg, error);
    failed = true;
  }
  return failed;
}

int RunInfo(const Driver &driver, const Invocation &call) {
  Teller out(call.Has("--json"), Quiet());
  std::vector<uint8_t> buffer;  // every page's bytes in turn, only to count them
  bool failed = false;
  out.Begin();
  for (const std::string &arg : call.args) failed = TellFile(driver, arg, out, buffer) || failed;
  out.End();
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
