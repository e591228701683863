// check: whether each file is sound, and every problem found, as text or JSON. Never writes.
#include <algorithm>
#include <cstdio>
#include <map>

#include "commands.h"
#include "failure.h"
#include "messages.h"
#include "raw_file.h"
#include "reasons.h"
#include "stored_layout.h"

namespace zanhost {

namespace {

struct Problem {
  const char *kind;  // a fixed word for scripts
  std::string text;
};

struct CheckReport {
  std::string file;
  const char *format = "unknown";
  size_t listed = 0;  // pages the file's table (or the PCX file) lists
  std::vector<Problem> problems;
  std::vector<Problem> notes;  // worth telling, but the file is sound with them
};

std::string Describe(const StoredPage &p) {
  return std::to_string(p.header.width()) + " x " + std::to_string(p.header.height()) + ", " +
         CountOf(p.header.bits, "bit", "bits") + " x " + std::to_string(p.header.planes);
}

class Checker {
 public:
  Checker(const Bytes &file, CheckReport *report) : file_(file), report_(report) {}

  void Add(const char *kind, std::string text) { report_->problems.push_back({kind, std::move(text)}); }
  void Note(const char *kind, std::string text) { report_->notes.push_back({kind, std::move(text)}); }

  // Bytes [from, to) that nothing listed covers: pages the scan finds there, and the rest.
  void Uncovered(size_t from, size_t to, bool afterLastPage) {
    if (from >= to) return;
    size_t at = from;
    for (const StoredPage &p : ScanForPages(file_, from, to)) {
      Slack(at, p.offset, false);
      Add("unlisted_page", ByteRange(p.offset, p.end) + " hold a page that no entry lists (" + Describe(p) + ")");
      at = p.end;
    }
    Slack(at, to, afterLastPage);
  }

  // The problems of one page, named name; then the bytes in its extent it does not use.
  void Page(const StoredPage &p, const std::string &name, bool last) {
    if (!p.refusal.empty()) {
      const bool driver = !DriverRefusal(p.header).empty() || p.offset + kHeaderSize > p.limit;
      Add(driver ? "bad_header" : "bad_window",
          name + (driver ? ": the driver refuses its header: " : ": ") + p.refusal);
      return;
    }
    const HeaderView &h = p.header;
    if (!p.coded.complete)
      Add("data_short", name + ": its coded data ends after " + std::to_string(p.coded.lines) + " of " +
                            CountOf(size_t(h.height()), "scan line", "scan lines"));
    if (h.takesColoursFromBlock() && p.paletteAt == 0)
      Add("missing_palette", name + ": an 8-bit page without its 256-colour palette block");
    if (p.paletteAt != 0 && !h.admitsPalette())
      Add("stray_palette", name + ": a palette block where none belongs (an RGB page of " +
                               std::to_string(h.planes) + " planes)");
    Uncovered(p.dataEnd, p.dataEnd + p.gap(), false);
    Uncovered(p.end, p.limit, last);
  }

 private:
  void Slack(size_t from, size_t to, bool tail) {
    if (from >= to) return;
    if (tail) {
      Add("stale_tail", ByteRange(from, to) + " after the last page belong to no page");
    } else {
      Add("uncovered_bytes", ByteRange(from, to) + " are covered by no listed page");
    }
  }

  const Bytes &file_;
  CheckReport *report_;
};

// "entries 2, 5 and 9 more": the first few entry numbers of a list.
std::string EntryList(const std::vector<size_t> &numbers) {
  std::string text = numbers.size() == 1 ? "entry " : "entries ";
  for (size_t i = 0; i < numbers.size() && i < 8; ++i) text += (i ? ", " : "") + std::to_string(numbers[i]);
  if (numbers.size() > 8) text += " and " + std::to_string(numbers.size() - 8) + " more";
  return text;
}

// The table entries, each against the file and the entries before it; the offsets of pages.
// Entries outside the file or inside the table come as one line each, however many there are.
std::vector<size_t> CheckEntries(const Bytes &file, const StoredTable &table, Checker &c,
                                 std::map<size_t, size_t> *firstEntry) {
  std::vector<size_t> pages, outside, inTable, outOfOrder;
  int32_t highest = 0;
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const int32_t v = table.entries[i];
    const size_t k = i + 1;
    const std::string entry = "entry " + std::to_string(k) + " (" + std::to_string(v) + ")";
    if (v < 0 || size_t(v) + kHeaderSize > file.size()) {
      outside.push_back(k);
    } else if (size_t(v) < table.limit) {
      inTable.push_back(k);
    } else if (firstEntry->count(size_t(v))) {
      c.Add("entry_duplicate", entry + " repeats entry " + std::to_string((*firstEntry)[size_t(v)]));
    } else {
      // The driver itself appends inserted pages at the end of the file, and every reader
      // takes the pages in table order: an order unlike the file's is told, not a fault.
      if (v < highest) outOfOrder.push_back(k);
      if (v > highest) highest = v;
      (*firstEntry)[size_t(v)] = k;
      pages.push_back(size_t(v));
    }
  }
  if (!outside.empty())
    c.Add("entry_past_end", EntryList(outside) + (outside.size() == 1 ? " points" : " point") + " past the end of the file (" +
                                CountOf(file.size(), "byte", "bytes") + "), or before its start");
  if (!inTable.empty())
    c.Add("entry_in_table", EntryList(inTable) + (inTable.size() == 1 ? " points" : " point") + " inside the table (bytes 0 to " +
                                std::to_string(table.limit - 1) + ")");
  if (!outOfOrder.empty())
    c.Note("entry_out_of_order", EntryList(outOfOrder) + (outOfOrder.size() == 1 ? " lies" : " lie") +
                                     " before the page of an earlier entry in the file");
  std::sort(pages.begin(), pages.end());
  return pages;
}

void CheckDcx(const Bytes &file, CheckReport *report, std::map<size_t, size_t> *firstEntry) {
  Checker c(file, report);
  std::vector<StoredPage> scanned = ScanForPages(file, 4, file.size());
  const StoredTable table = ReadStoredTable(file, scanned.empty() ? file.size() : scanned[0].offset);
  report->listed = table.entries.size();
  // A table whose entries fill it up to the first page's header needs no 0: the driver stops there.
  if (!table.closed && !table.full)
    c.Add("table_unclosed", "the table has no 0 entry before offset " + std::to_string(table.limit) +
                                ": the driver reads the bytes there as further entries");
  if (!table.hidden.empty()) {
    std::vector<size_t> hidden;
    for (const auto &entry : table.hidden) hidden.push_back(entry.first);
    c.Add("zero_entry", "entry " + std::to_string(table.entries.size() + 1) + " is 0 before the last page: it hides " +
                            EntryList(hidden));
  }
  const std::vector<size_t> pages = CheckEntries(file, table, c, firstEntry);
  c.Uncovered(table.limit, pages.empty() ? file.size() : pages[0], pages.empty());
  for (size_t i = 0; i < pages.size(); ++i) {
    const bool last = i + 1 == pages.size();
    const StoredPage p = ExaminePage(file, pages[i], last ? file.size() : pages[i + 1]);
    c.Page(p, "page " + std::to_string((*firstEntry)[pages[i]]) + " (offset " + std::to_string(pages[i]) + ")",
           last);
  }
}

// The driver's own reading, for a file whose stored bytes show no problem: the document and
// every page, read to its end.
void CheckWithDriver(const Driver &driver, const std::string &arg, CheckReport *report) {
  try {
    std::unique_ptr<Document> doc = OpenForReading(driver, arg);
    for (int32_t n = 1; n <= doc->PageCount(); ++n) ReadOnePage(*doc, n);
    doc->Close();
  } catch (const Failure &f) {
    report->problems.push_back({"driver_refuses", DescribeFailure(f)});
  }
}

CheckReport CheckFile(const Driver &driver, const std::string &arg) {
  CheckReport report;
  report.file = arg;
  Bytes file;
  try {
    file = ReadRawFile(driver, arg);
  } catch (const Failure &f) {
    report.problems.push_back({"unreadable", DescribeFailure(f)});
    return report;
  }
  std::map<size_t, size_t> pages;  // offset to the first entry listing it
  if (IsDcx(file)) {
    report.format = "DCX";
    CheckDcx(file, &report, &pages);
  } else if (const std::string lost = LostMagicReason(file); !lost.empty()) {
    report.problems.push_back({"not_dcx", lost});
  } else {
    report.format = "PCX";
    report.listed = 1;
    Checker c(file, &report);
    c.Page(ExaminePage(file, 0, file.size()), "the page", true);
  }
  if (report.problems.empty()) CheckWithDriver(driver, arg, &report);
  return report;
}

void PrintText(const CheckReport &r) {
  const std::string pages = CountOf(r.listed, "listed page", "listed pages");
  if (r.problems.empty()) {
    printf("%s: sound (%s, %s)\n", r.file.c_str(), r.format, pages.c_str());
  } else {
    printf("%s: not sound (%s, %s, %s)\n", r.file.c_str(), r.format, pages.c_str(),
           CountOf(r.problems.size(), "problem", "problems").c_str());
  }
  for (const Problem &p : r.problems) printf("  %s\n", p.text.c_str());
  for (const Problem &p : r.notes) printf("  note: %s\n", p.text.c_str());
}

void PrintJsonList(const std::vector<Problem> &list) {
  for (size_t i = 0; i < list.size(); ++i)
    printf("%s\n    {\"kind\": \"%s\", \"text\": %s}", i ? "," : "", list[i].kind, JsonString(list[i].text).c_str());
}

void PrintJson(const std::vector<CheckReport> &reports) {
  printf("{\"files\": [");
  for (size_t k = 0; k < reports.size(); ++k) {
    const CheckReport &r = reports[k];
    printf("%s\n  {\"file\": %s, \"format\": \"%s\", \"sound\": %s, \"listed_pages\": %zu, \"problems\": [",
           k ? "," : "", JsonString(r.file).c_str(), r.format, r.problems.empty() ? "true" : "false", r.listed);
    PrintJsonList(r.problems);
    printf("], \"notes\": [");
    PrintJsonList(r.notes);
    printf("]}");
  }
  printf("\n]}\n");
}

int RunCheck(const Driver &driver, const Invocation &call) {
  std::vector<CheckReport> reports;
  bool sound = true;
  for (const std::string &arg : call.args) {
    reports.push_back(CheckFile(driver, arg));
    sound = sound && reports.back().problems.empty();
  }
  // -q: only the files that are not sound are told.
  if (Quiet())
    reports.erase(std::remove_if(reports.begin(), reports.end(), [](const CheckReport &r) { return r.problems.empty(); }),
                  reports.end());
  if (call.Has("--json")) {
    if (!reports.empty() || !Quiet()) PrintJson(reports);
  } else {
    for (const CheckReport &r : reports) PrintText(r);
  }
  return sound ? 0 : 1;
}

}  // namespace

extern const Command kCheckCommand{
    "check", "check [--json] FILE...",
    "sound or not, and one line per problem; never writes",
    "Tells for each file whether it is sound, and names each problem on a line of its own: table\n"
    "entries that are 0 before the last page, point past the end of the file or inside the table,\n"
    "repeat; bytes no listed page covers (unlisted pages, a stale tail);\n"
    "headers the driver refuses; an 8-bit page without its palette block, a palette block where\n"
    "none belongs; coded data that does not decode to the header's size. Exit status 0 when\n"
    "every file is sound, 1 when any is not. Never writes. --json prints the same as one JSON\n"
    "object, each problem with a fixed \"kind\". Entries out of the file's order are told as\n"
    "a note, which leaves a file sound: the driver appends inserted pages at the end.",
    {{"--json", nullptr}}, 1, true, RunCheck};

}  // namespace zanhost
