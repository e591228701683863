// What the commands share: reading and writing pages through the driver.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "commands.h"
#include "failure.h"
#include "messages.h"
#include "page_list.h"
#include "raster.h"
#include "reasons.h"
#include "standard_input.h"
#include "text_names.h"

namespace zanhost {

std::string PageName(int32_t number, const std::string &file) {
  return "page " + std::to_string(number) + " of " + file;
}

std::string CountOf(size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The end is exclusive, so 4 and 8 give "bytes 4 to 7 (4 bytes)". Callers must pass from < to: an
// empty range has no last byte, and at 0 the subtraction would wrap.
std::string ByteRange(size_t from, size_t to) {
  return "bytes " + std::to_string(from) + " to " + std::to_string(to - 1) + " (" +
         CountOf(to - from, "byte", "bytes") + ")";
}

// A JSON string; bytes that are not UTF-8 (a file name may hold any) become U+FFFD.
std::string JsonString(const std::string &text) {
  std::string out = "\"";
  // Unsigned, so that the bytes of a multi-byte character compare above 0x7F and are copied as
  // they are instead of passing for control characters.
  for (unsigned char c : ValidUtf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Text that is not all digits is a usage failure; a well-formed number out of range is a plain
// one. Leading zeros are allowed: "007" is page 7.
int32_t ParsePageNumber(const std::string &text, int32_t most, const std::string &file) {
  const std::string range = "\"" + text + "\" is not a page number from 1 to " + std::to_string(most);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) FailUsage(range, file);
  // Digits beyond the tenth exceed every page count; they must not wrap into one.
  const size_t first = std::min(text.find_first_not_of('0'), text.size());
  // For "000" no digit but 0 is found, so first is the whole length and the value becomes 0, which
  // the range check refuses. Ten digits at most are left, which fit in 64 bits.
  if (text.size() - first > 10) FailPlain(range, file);
  const int64_t value = text.size() == first ? 0 : std::stoll(text.substr(first));
  if (value < 1 || value > most) FailPlain(range, file);
  return int32_t(value);
}

std::vector<int32_t> ListedPages(const std::string &list, const Document &doc) {
  try {
    return ParsePageList(list, doc.PageCount());
  } catch (Failure &f) {
    // ParsePageList is given only the list and the page count, so the file's name is added here.
    f.file = doc.shown();
    throw;
  }
}

void OpenDocument(Document &doc, const Location &loc, bool forWriting, bool withSize) {
  if (loc.where == Where::Url) HoldInternetLibrary(doc.driver());
  try {
    doc.OpenExisting(forWriting);
  } catch (Failure &f) {
    ExplainOpenFailure(f, loc, forWriting);
    throw;
  }
  // ReadPageInto needs this path to explain a page whose header is refused. The size is looked up
  // only when asked for; -1 stands for not taken.
  if (loc.where != Where::Url) doc.SetLocalFile(loc.disk, withSize ? LocalSize(loc) : -1);
}

std::unique_ptr<Document> OpenForReading(const Driver &driver, const std::string &arg) {
  Location loc = Classify(InputPath(arg));
  // The location is worked out from InputPath's result, but messages must name the file as the
  // user gave it.
  loc.shown = arg;
  StageInput(loc);
  auto doc = std::make_unique<Document>(driver, loc.driver, loc.shown);
  OpenDocument(*doc, loc, false);
  return doc;
}

// Opens the page, reads its tags, checks its size and only then decodes into the caller's buffer,
// which can serve page after page. A failure at any step throws, and the optional then destroys
// the page.
PageInfo ReadPageInto(Document &doc, int32_t number, std::vector<uint8_t> &buffer, size_t *paletteEntries,
                      int64_t extentGuess) {
  std::optional<Page> p;  // in place: a page of many costs no allocation of the tool's own
  try {
    p.emplace(doc, number, PAGE_READ | PAGE_KEEP_RESOLUTION);
  } catch (Failure &f) {
    const std::vector<int32_t> offsets = doc.PageOffsets();
    // The offsets are indexed by the page number itself. A PCX file, or a number the list does not
    // reach, is explained from the header at offset 0.
    if (f.code == RC_BAD_FORMAT && !doc.localFile().empty())
      f.reason = RefusedHeaderReason(doc.localFile(), doc.Format() == FORMAT_DCX && size_t(number) < offsets.size()
                                                          ? offsets[size_t(number)] : 0);
    throw;
  }
  PageInfo info;
  try {
    info = ReadPageInfo(p->Tags(), std::string(), paletteEntries);
  } catch (Failure &f) {
    f.file = PageName(number, doc.shown());  // made only when told: a page of many costs no name
    throw;
  }
  // The driver reads the window's corners as signed 16-bit numbers: corners above 32767 give a
  // size that is no size, which no command may print or decode.
  if (info.width < 1 || info.height < 1)
    FailPlain("the driver gives the page no pixels: it reads the header's window as signed 16-bit numbers, "
              "and this window has a corner above 32767 or runs backwards",
              PageName(number, doc.shown()));
  const int64_t extent = doc.PageExtent(number);
  // A negative extent from the document is no extent, so the caller's guess takes its place.
  p->ReadInto(buffer, extent >= 0 ? extent : extentGuess);
  p->Close();
  return info;
}

ReadPage ReadOnePage(Document &doc, int32_t number) {
  ReadPage page;
  page.info = ReadPageInto(doc, number, page.data);
  return page;
}

// Holds every page in memory at once. The first page that fails throws, so a caller gets the whole
// file or nothing.
std::vector<ReadPage> ReadAllPages(const Driver &driver, const std::string &arg) {
  std::unique_ptr<Document> doc = OpenForReading(driver, arg);
  std::vector<ReadPage> pages;
  for (int32_t n = 1; n <= doc->PageCount(); ++n) pages.push_back(ReadOnePage(*doc, n));
  doc->Close();
  return pages;
}

// The tags go in before the data, and the page is closed last; a throw on the way skips the steps
// after it.
void WriteOnePage(Document &doc, int32_t number, int32_t mode, const PageInfo &info, const std::vector<uint8_t> &data) {
  std::unique_ptr<Page> p;
  try {
    p = std::make_unique<Page>(doc, number, mode);
  } catch (const Failure &f) {
    // The driver's code alone does not say that the table is full. Only an insert into a DCX file
    // already at its capacity is told so; any other refusal passes on unchanged.
    const int32_t capacity = doc.TableCapacity();
    if (f.code == RC_BAD_PARAMETER && mode == PAGE_INSERT && doc.Format() == FORMAT_DCX && doc.PageCount() >= capacity)
      FailPlain("the DCX page table is full (" + CountOf(size_t(capacity), "page", "pages") + ")", doc.shown());
    throw;
  }
  try {
    WritePageInfo(p->Tags(), info, std::string());
  } catch (Failure &f) {
    f.file = PageName(number, doc.shown());  // made only when told: a page of many costs no name
    throw;
  }
  p->Write(data);
  p->Close();
}

// info is a copy, but data is the caller's own buffer and may come back recoded, so a caller must
// not count on its old content afterwards.
void CarryPage(Document &doc, int32_t number, int32_t mode, PageInfo info, std::vector<uint8_t> &data,
               const std::string &from) {
  std::string why = PrepareCarriedPage(&info, &data, from);
  if (!why.empty()) Note(from + " is recoded: " + why);
  WriteOnePage(doc, number, mode, info, data);
}

// doc takes its name from target, so target must be declared before doc in the class: members are
// initialised in the order of declaration, whatever this list says.
Output::Output(const Driver &driver, const Location &loc, bool edit, const EditRules &rules)
    : target(loc, edit, rules), doc(driver, target.DriverName(), loc.shown) {}

Output::~Output() {
  // While an exception unwinds the stack, that failure is already on its way to being told. Only
  // an Output dropped without Finish and without an exception is added to the untold messages.
  if (!target.Committed() && std::uncaught_exceptions() == 0)
    doc.driver().untold.push_back(doc.shown() + ": the command ended without finishing this file, which is not written");
}

void Output::Finish() {
  // Closing comes first: if it throws, Commit is not reached and the target stays uncommitted.
  doc.Close();
  target.Commit();
}

// Gives the number of entries for a new table: the user's --max-pages if it has room for the
// pages, else the default or the page count, whichever is larger.
int32_t DcxTableFor(const Invocation &call, size_t pages) {
  const std::string has = CountOf(pages, "page", "pages");
  if (call.Has("--max-pages")) {
    const std::string &text = call.options.at("--max-pages");
    const std::string bad = "--max-pages takes a number from 1 to " + std::to_string(kLargestDcxTable);
    // Five digits at most keep stoi from overflowing. Zeros count towards them: "00050" is 50,
    // while "000050" is refused.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) FailUsage(bad);
    const int32_t chosen = std::stoi(text);
    if (chosen < 1 || chosen > kLargestDcxTable) FailUsage(bad);
    if (size_t(chosen) < pages)
      FailPlain("--max-pages " + text + " leaves no room for the " + has + " to write");
    return chosen;
  }
  if (pages > size_t(kLargestDcxTable))
    FailPlain("a DCX file holds at most " + std::to_string(kLargestDcxTable) + " pages; these inputs have " + has);
  // The cast cannot overflow, as the check above has bounded pages by kLargestDcxTable.
  return std::max<int32_t>(kDefaultDcxTable, int32_t(pages));
}

}  // namespace zanhost
