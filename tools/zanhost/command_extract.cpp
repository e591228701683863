// extract: pages of a document into PCX files of their own, their coded bytes unchanged
// wherever the driver can carry them.
#include <strings.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include "commands.h"
#include "failure.h"
#include "messages.h"
#include "name_pattern.h"
#include "page_list.h"
#include "text_names.h"
#include "znramn.h"

namespace zanhost {

namespace {

// From this many pages a folder's listing costs less than a stat of each name.
constexpr size_t kListedFrom = 64;
// From this many pages the local outputs' temporary files are made ahead on a worker thread.
constexpr size_t kAheadFrom = 64;

// The file names of the pages: "-" for the standard output; the user's pattern; OUTPREFIX
// itself for one page and a name ending in .pcx; inside a folder, the input's name; else
// OUTPREFIX-N.pcx with N zero-padded to the width of the page count, so that a shell glob lists
// them in page order. What they depend on is found once, not at each page.
class OutputNames {
 public:
  OutputNames(const std::string &prefix, size_t pages, int32_t pageCount, const std::string &file) {
    if (prefix == "-") {
      if (pages != 1) FailUsage("the standard output takes one page, not " + std::to_string(pages));
      whole_ = prefix;
      return;
    }
    if (IsNamePattern(prefix)) {
      pattern_ = ParsePattern(prefix);
      isPattern_ = true;
      return;
    }
    if (pages == 1 && prefix.size() > 4 && strcasecmp(prefix.c_str() + prefix.size() - 4, ".pcx") == 0) {
      whole_ = prefix;
      return;
    }
    stem_ = prefix;
    struct stat st;
    const Location loc = Classify(prefix, false);
    if (loc.where != Where::Url && stat(loc.disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string base = file.substr(file.find_last_of('/') + 1);
      stem_ = prefix + (prefix.back() == '/' ? "" : "/") + base.substr(0, std::min(base.size(), base.rfind('.')));
    }
    width_ = int(std::to_string(pageCount).size());
  }

  // Whether every page's name is in one folder, by its making (not a pattern).
  bool OneFolder() const { return whole_.empty() && !isPattern_; }

  // The name of page n.
  std::string For(int32_t n) const {
    if (!whole_.empty()) return whole_;
    if (isPattern_) return NameFor(pattern_, n);
    // As "%0*d" gives it (page numbers are positive), without a formatted print a page.
    char digits[16];
    const size_t length = size_t(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    std::string name;
    name.reserve(stem_.size() + size_t(width_) + 6);
    name.append(stem_).append(1, '-');
    if (size_t(width_) > length) name.append(size_t(width_) - length, '0');
    return name.append(digits, length).append(".pcx");
  }

 private:
  std::string whole_;  // the one name of every page
  bool isPattern_ = false;
  NamePattern pattern_;
  std::string stem_;
  int width_ = 0;
};

// One page as a PCX file on the standard output, written by the driver into the memory module.
void WriteToStandardOutput(const Driver &driver, const PageInfo &info, std::vector<uint8_t> &data,
                           const std::string &from) {
  static const char kName[] = "mem:zanhost-standard-output.pcx";
  const std::u16string name(kName, kName + sizeof kName - 1);
  std::vector<uint8_t> bytes;
  try {
    Document doc(driver, kName, "the standard output");
    doc.Create(FORMAT_PCX);
    CarryPage(doc, 1, PAGE_INSERT, info, data, from);
    doc.Close();
    const int32_t size = ZnramnGetFile(name.c_str(), nullptr, 0);
    bytes.resize(size_t(std::max(size, 0)));
    if (size < 0 || ZnramnGetFile(name.c_str(), bytes.data(), size) != size)
      Fail("cannot take the page from the memory module", size, "the standard output");
  } catch (...) {
    ZnramnRemoveFile(name.c_str());
    throw;
  }
  ZnramnRemoveFile(name.c_str());
  if (fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || fflush(stdout) != 0)
    FailSystem("cannot write to the standard output", "");
}

// The pages' files, written in turn and put in place only when all of them are: a local file
// waits as a shared temporary file (a few bytes each), a "mem:" or module file as a target.
class Outputs {
 public:
  explicit Outputs(size_t count) { local_.Reserve(count); }
  // The name the driver writes page k's file to.
  std::string Add(const Location &loc) {
    if (loc.where == Where::Local) return DriverName(local_.Add(loc.disk));
    targets_.push_back(std::make_unique<OutputTarget>(loc, false));
    return targets_.back()->DriverName();
  }
  // The next count local files are in the folder of the last: made ahead.
  void MakeAhead(size_t count) { local_.MakeAhead(count); }
  void PutInPlace(size_t k, const Location &loc) {
    if (loc.where == Where::Local)
      local_.PutInPlace(k, loc.disk, loc.shown);
    else
      targets_.at(k)->Commit();
  }

 private:
  // The name the driver reaches a temporary file by. A folder whose name is not UTF-8 is reached
  // through a descriptor held for the rest of the run: one per folder, not one per page, so
  // that thousands of pages stay within the descriptor limit.
  std::string DriverName(const std::string &temp) {
    const size_t base = temp.rfind('/') + 1;  // 0 without a folder
    // The pages of one command share their folder: the last one is at hand.
    if (!last_ || last_->first.size() != base || temp.compare(0, base, last_->first) != 0) {
      auto [it, fresh] = driverFolders_.try_emplace(temp.substr(0, base));
      if (fresh) {
        const std::string whole = DriverPathOf(temp);  // ends with the file's own UTF-8 name
        it->second = whole.substr(0, whole.size() - (temp.size() - base));
      }
      last_ = &*it;
    }
    std::string name;
    name.reserve(last_->second.size() + (temp.size() - base));
    return name.append(last_->second).append(temp, base, std::string::npos);
  }

  WaitingFiles local_;
  std::map<std::string, std::string> driverFolders_;  // a folder's name as the driver reaches it
  const std::pair<const std::string, std::string> *last_ = nullptr;  // the folder asked for last
  std::vector<std::unique_ptr<OutputTarget>> targets_;
};

int RunExtract(const Driver &driver, const Invocation &call) {
  const std::string &file = call.args[0];
  std::unique_ptr<Document> source = OpenForReading(driver, file);
  const int32_t count = source->PageCount();
  std::vector<int32_t> pages = ListedPages(call.args[1], *source);
  // The names are made again where needed rather than kept: each one kept costs memory per page.
  const OutputNames names(call.args[2], pages.size(), count, file);
  auto name = [&](size_t k) { return names.For(pages[k]); };
  if (call.args[2] != "-") {
    // Many pages: each folder listed once, and only the names it holds compared with the input.
    FolderEntries entries(2 * pages.size() + 64);
    FolderEntries *listed = pages.size() >= kListedFrom ? &entries : nullptr;
    const std::vector<std::string> inputs = {file};
    for (size_t k = 0; k < pages.size(); ++k) RefuseWritingOverInputs(name(k), inputs, listed);
  }
  // Only the written files wait for their names: each page's file is closed once written, so
  // that memory stays flat however many pages there are.
  Outputs outputs(pages.size());
  std::vector<uint8_t> buffer;  // each page in turn
  // One driver document bound to each output in turn (the driver reopens a closed document).
  // One whose last error is set is not taken again: a close failing with that same code would
  // go untold, where a new document reports it.
  std::optional<Document> out;
  // Many local pages in one folder: once the first file is made (the folder's anchor with it),
  // the others' are made ahead while the driver writes.
  const bool ahead = pages.size() >= kAheadFrom && names.OneFolder() &&
                     Classify(name(0), false).where == Where::Local;
  for (size_t k = 0; k < pages.size(); ++k) {
    PageInfo info = ReadPageInto(*source, pages[k], buffer);
    if (call.args[2] == "-") {
      source->Close();
      WriteToStandardOutput(driver, info, buffer, PageName(pages[k], file));
      return 0;
    }
    const Location loc = Classify(name(k), false);  // reached through its temporary file
    if (out && out->LastError() == RC_OK) {
      out->Rebind(outputs.Add(loc), loc.shown);
    } else {
      out.reset();
      out.emplace(driver, outputs.Add(loc), loc.shown);
    }
    if (ahead && k == 0) outputs.MakeAhead(pages.size() - 1);
    out->Create(FORMAT_PCX);
    CarryPage(*out, 1, PAGE_INSERT, info, buffer, PageName(pages[k], file));
    out->Close();
  }
  source->Close();
  // Every page is written before any output takes its name.
  for (size_t k = 0; k < pages.size(); ++k) {
    const Location loc = Classify(name(k), false);  // reached through its temporary file
    outputs.PutInPlace(k, loc);
    Say("wrote " + loc.shown);
  }
  return 0;
}

}  // namespace

extern const Command kExtractCommand{
    "extract", "extract FILE PAGES OUTPREFIX",
    "pages into PCX files OUTPREFIX-NN.pcx (or a %d pattern)",
    "Writes the pages PAGES of FILE as PCX files OUTPREFIX-N.pcx, N zero-padded to the width of\n"
    "the page count (page-01.pcx ... page-12.pcx), so that a shell glob gives them in page order;\n"
    "an OUTPREFIX holding %d (with an optional 0 and width, as in scan-%04d.pcx; %% for a %) is\n"
    "the whole name instead. One page and an OUTPREFIX ending in .pcx: that name; an OUTPREFIX\n"
    "that is a folder: FILE's name in it (scans/a-1.pcx); \"-\": one page to the standard output.\n"
    "The coded bytes are copied unchanged where the driver's header rules allow; a page\n"
    "whose BytesPerLine differs from the one the driver writes, or a white-is-zero 1-bit page, is\n"
    "recoded with its pixels unchanged, and a note says so.",
    {}, 3, false, RunExtract};

}  // namespace zanhost
