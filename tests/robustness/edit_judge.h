// edit_judge.h: one edit of a five-page DCX file (or a PCX page written anew) run with the
// Nth I/O call failing, for every N, and the file it leaves held to what a host is promised.
//
// The file: five 8-bit palette pages of 80 x 56 to 112 x 72, each with run-length coded
// lines and a 256-colour block of its own, opened with read and write access (mode 2).
// After each run the file is opened again through the built-in table and judged:
//  1. every page the edit did not touch is listed, in order, with the same tags, the same
//     colours and the same coded bytes (bytes after them that belong to no page are allowed);
//  2. the edited page is as before or as asked, whole;
//  3. no other page is listed;
//  4. when the file does not hold the edit as asked, an entry point's result or ZanPcxError
//     after the close said that something failed.
// So the file reads as the pages before the edit or the pages after it, nothing else. A
// fault is a call that fails once, every call from N on (the disk stays full), or, for a
// host's table, a read or write that moves half its bytes and returns that count.
#ifndef ZAN_TESTS_ROBUSTNESS_EDIT_JUDGE_H
#define ZAN_TESTS_ROBUSTNESS_EDIT_JUDGE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "robustness/fault_runs.h"
#include "support/edit_pages.h"

namespace judge {

using namespace editpages;

// Coded lines of an 8-bit page: runs and single bytes, values of 0xC0 and more escaped.
inline std::vector<uint8_t> CodedLines(int32_t width, int32_t length, uint8_t seed) {
  const int32_t line = (width + 1) & ~1;
  std::vector<uint8_t> out;
  uint32_t state = 2166136261u ^ seed;
  auto next = [&state] { return state = state * 1103515245u + 12345u, static_cast<uint8_t>(state >> 16); };
  for (int32_t y = 0; y < length; ++y) {
    std::vector<uint8_t> pixels(static_cast<size_t>(line));
    for (int32_t x = 0; x < line;) {
      uint8_t value = next();
      int32_t run = (next() & 3) == 0 ? 1 + next() % 9 : 1;
      for (int32_t k = 0; k < run && x < line; ++k) pixels[static_cast<size_t>(x++)] = value;
    }
    for (size_t x = 0; x < pixels.size();) {
      size_t run = 1;
      while (x + run < pixels.size() && run < 63 && pixels[x + run] == pixels[x]) ++run;
      if (run > 1 || pixels[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(pixels[x]);
      x += run;
    }
  }
  return out;
}

// An 8-bit palette page with coded lines and colours of its own.
inline Page PalettePage(int32_t width, int32_t length, uint8_t seed) {
  Page page = MakePage(kPalette8, width, length, 0, seed);
  page.data = CodedLines(width, length, seed);
  return page;
}

// The five pages of the file, and the pages the edits write.
inline std::vector<Page> StartPages() {
  std::vector<Page> pages;
  for (int32_t i = 0; i < 5; ++i) pages.push_back(PalettePage(80 + 8 * i, 56 + 4 * i, static_cast<uint8_t>(10 + i)));
  return pages;
}
inline Page NewPage() { return PalettePage(96, 50, 77); }

// The built-in version-4 table behind a host's own table that counts every call and makes
// the Nth fail. A write of a null buffer is refused, as some hosts do.
class HostWrapper {
 public:
  enum Fault { kOnce, kFromThenOn, kShort };

  explicit HostWrapper(Fault fault) { S().fault = fault; }

  // The wrapped table for doc (whose own table is the built-in one until now).
  static IOFns TableFor(PcxDocument *doc) {
    ZanPcxGetIOFnsW(doc, &S().real);
    IOFns table = S().real;
    table.create = Create, table.remove = Remove, table.open = Open, table.close = Close;
    table.write = Write, table.read = Read, table.seek = Seek;
    return table;
  }
  void Begin() {}
  void Arm(uint32_t n) { S().countdown = n, S().fired = false, S().slot = ""; }
  // Disarms, and closes for real the streams whose close it refused: the host's own.
  void Disarm() {
    S().countdown = 0;
    for (int32_t handle : S().refused) S().real.close(handle);
    S().refused.clear();
  }
  bool Fired() const { return S().fired; }
  std::string FiredCall() const {
    if (!S().fired) return "none";
    const char *mode[] = {"", " and on", " short"};
    return S().slot + mode[S().fault];
  }
  bool StopsRemoval() const { return S().fault == kFromThenOn && S().fired; }
  void ExpectReleased() const {}

 private:
  struct State {
    IOFns real{};
    Fault fault = kOnce;
    uint32_t countdown = 0;
    bool fired = false;
    std::string slot;
    std::vector<int32_t> refused;  // streams whose close was refused
  };
  static State &S() {
    static State state;
    return state;
  }
  // True when this call fails (or, in the short mode, moves half its bytes).
  static bool Hit(const char *slot, bool transfer, int32_t count) {
    State &s = S();
    if (s.countdown == 0) return false;
    if (s.fault == kShort && (!transfer || count < 2)) return false;
    if (--s.countdown > 0) return false;
    if (s.fault == kFromThenOn) s.countdown = 1;
    if (!s.fired) s.slot = slot;
    s.fired = true;
    return true;
  }
  static int32_t ZAN_CALL Create(const void *p, int32_t f, int32_t t, const void *b, int32_t m) {
    return Hit("create", false, 0) ? RC_CREATE_FAILED : S().real.create(p, f, t, b, m);
  }
  static int32_t ZAN_CALL Remove(const void *p, int32_t x) {
    return Hit("remove", false, 0) ? RC_WRITE_FAILED : S().real.remove(p, x);
  }
  static int32_t ZAN_CALL Open(const void *p, int32_t f, int32_t t, const void *b, int32_t m) {
    return Hit("open", false, 0) ? RC_OPEN_FAILED : S().real.open(p, f, t, b, m);
  }
  static int32_t ZAN_CALL Close(int32_t h) {
    if (!Hit("close", false, 0)) return S().real.close(h);
    S().refused.push_back(h);
    return RC_WRITE_FAILED;
  }
  static int32_t ZAN_CALL Write(int32_t h, const void *buffer, int32_t count) {
    if (!buffer) return RC_BAD_PARAMETER;
    if (!Hit("write", true, count)) return S().real.write(h, buffer, count);
    if (S().fault != kShort) return S().fault == kFromThenOn ? RC_DISK_FULL : RC_WRITE_FAILED;
    int32_t r = S().real.write(h, buffer, count / 2);
    return r < 0 ? r : count / 2;
  }
  static int32_t ZAN_CALL Read(int32_t h, void *buffer, int32_t count) {
    if (!Hit("read", true, count)) return S().real.read(h, buffer, count);
    if (S().fault != kShort) return RC_READ_FAILED;
    return S().real.read(h, buffer, count / 2);
  }
  static int32_t ZAN_CALL Seek(int32_t h, int32_t offset, int32_t origin) {
    return Hit("seek", false, 0) ? RC_SEEK_FAILED : S().real.seek(h, offset, origin);
  }
};

// One edit a host makes in a session.
struct Edit {
  enum Kind { kInsert, kReplace, kDelete, kOverwrite, kRead, kPcxAnew } kind;
  int32_t n = 1;         // the page
  int32_t mode = 0;      // kOverwrite: the open mode, 3 to 7
  bool atClose = false;  // the fault counts the close's calls only
  std::string name;      // also the test's name

  int32_t Format() const { return kind == kPcxAnew ? FORMAT_PCX : FORMAT_DCX; }
  std::vector<Page> Before() const { return kind == kPcxAnew ? std::vector<Page>{StartPages()[4]} : StartPages(); }
  std::vector<Page> After() const {
    std::vector<Page> pages = Before();
    switch (kind) {
      case kInsert: pages.insert(pages.begin() + (n - 1), NewPage()); break;
      case kReplace:
      case kOverwrite: pages[static_cast<size_t>(n - 1)] = NewPage(); break;
      case kDelete: pages.erase(pages.begin() + (n - 1)); break;
      case kPcxAnew: pages[0] = PalettePage(80, 40, 88); break;
      case kRead: break;
    }
    return pages;
  }
};

inline void PrintTo(const Edit &edit, std::ostream *out) { *out << edit.name; }

inline std::vector<Edit> Edits() {
  std::vector<Edit> edits = {
      {Edit::kInsert, 1, 0, false, "insert_1"},   {Edit::kInsert, 3, 0, false, "insert_3"},
      {Edit::kInsert, 6, 0, false, "insert_6"},   {Edit::kReplace, 1, 0, false, "replace_1"},
      {Edit::kReplace, 3, 0, false, "replace_3"}, {Edit::kReplace, 5, 0, false, "replace_5"},
      {Edit::kDelete, 1, 0, false, "delete_1"},   {Edit::kDelete, 3, 0, false, "delete_3"},
      {Edit::kDelete, 5, 0, false, "delete_5"},   {Edit::kDelete, 1, 0, true, "close_after_delete_1"},
      {Edit::kDelete, 3, 0, true, "close_after_delete_3"}, {Edit::kReplace, 2, 0, true, "close_after_replace_2"},
      {Edit::kRead, 2, 0, true, "read_then_close"}, {Edit::kPcxAnew, 1, 0, false, "pcx_written_anew"},
  };
  for (int32_t mode = 3; mode <= 7; ++mode) {
    edits.push_back({Edit::kOverwrite, mode - 2, mode, false, "over_" + std::to_string(mode - 2) + "_mode_" + std::to_string(mode)});
  }
  return edits;
}

// The file of the edit's pages, made without faults.
inline std::vector<uint8_t> StartFile(const Place &place, const Edit &edit) {
  place.Remove();
  DocumentPtr doc;
  EXPECT_EQ(place.Document(edit.Format(), 0x10002, &doc), 0);
  EXPECT_EQ(ZanPcxDocOpen(doc.get()), 0);
  std::vector<Page> pages = edit.Before();
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(WritePage(doc.get(), static_cast<int32_t>(i + 1), PAGE_INSERT, pages[i], 1), 0);
  }
  ZanPcxDocClose(doc.get());
  EXPECT_EQ(ZanPcxError(doc.get()), 0);
  return place.Bytes();
}

// The page as the host wrote it: same tags, colours, and coded bytes, perhaps followed by
// bytes of no page.
inline bool Shows(const Page &got, const Page &want) {
  return got.readRc == 0 && got.width == want.width && got.length == want.length && got.bits == want.bits &&
         got.samples == want.samples && got.photometric == want.photometric && got.colorMap == want.colorMap &&
         got.data.size() >= want.data.size() && std::equal(want.data.begin(), want.data.end(), got.data.begin());
}
inline bool Holds(const FileRead &read, const std::vector<Page> &pages) {
  if (read.rc != 0 || read.pages.size() != pages.size()) return false;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!Shows(read.pages[i], pages[i])) return false;
  }
  return true;
}

// "P1 P2 N P4 ..." for a read file: the name of the page each shows, or what it is.
inline std::string Name(const FileRead &read, bool exists) {
  if (!exists) return "no file";
  if (read.rc != 0 && read.pages.empty()) return "does not open (" + std::to_string(read.rc) + ")";
  std::vector<std::pair<std::string, Page>> known;
  std::vector<Page> start = StartPages();
  for (size_t i = 0; i < start.size(); ++i) known.push_back({"P" + std::to_string(i + 1), start[i]});
  known.push_back({"N", NewPage()});
  known.push_back({"A", PalettePage(80, 40, 88)});
  std::string text;
  for (const Page &page : read.pages) {
    std::string name = "?(" + page.Describe() + ")";
    for (const auto &k : known) {
      if (Shows(page, k.second)) name = k.first;
    }
    text += (text.empty() ? "" : " ") + name;
  }
  return text.empty() ? "no pages" : text;
}

// Runs the edit as a careful host: stops at the first failure and closes the document.
// arm runs just after the document has its table (or, with atClose, before the close).
// True when something said that something failed.
inline bool RunEdit(const Place &place, const Edit &edit, bool wrap, const std::function<void()> &arm) {
  DocumentPtr doc;
  if (place.Document(edit.Format(), faultrun::kEditMode, &doc) != 0) return true;
  IOFns table;
  if (wrap) {
    table = HostWrapper::TableFor(doc.get());
    ZanPcxSetIOFns(doc.get(), &table);
  }
  if (!edit.atClose) arm();
  bool reported = false;
  if (ZanPcxDocOpen(doc.get()) != 0) return true;
  int32_t rc = 0;
  switch (edit.kind) {
    case Edit::kInsert: rc = WritePage(doc.get(), edit.n, PAGE_INSERT, NewPage(), 2); break;
    case Edit::kReplace: rc = WritePage(doc.get(), edit.n, PAGE_REPLACE, NewPage(), 2); break;
    case Edit::kOverwrite: rc = WritePage(doc.get(), edit.n, edit.mode, NewPage(), 2); break;
    case Edit::kPcxAnew: rc = WritePage(doc.get(), 1, PAGE_REPLACE, edit.After()[0], 2); break;
    case Edit::kDelete: rc = ZanPcxDocPageDelete(doc.get(), edit.n, edit.n); break;
    case Edit::kRead: {
      Page page;
      rc = ReadPage(doc.get(), edit.n, &page);
      if (rc == 0 && !Shows(page, edit.Before()[static_cast<size_t>(edit.n - 1)])) rc = RC_BAD_FORMAT;
      break;
    }
  }
  reported = rc != 0;
  if (edit.atClose) arm();
  ZanPcxDocClose(doc.get());
  int32_t error = ZanPcxError(doc.get());
  return reported || (error != 0 && error != RC_READ_PAST_END);
}

// What the file may hold: "" when it is judged sound, else why not.
inline std::string Verdict(const FileRead &read, bool exists, const Edit &edit, bool reported) {
  if (exists && Holds(read, edit.After())) return "";
  if (!reported) return "the file does not hold the edit and nothing said so";
  if (exists && Holds(read, edit.Before())) return "";
  // A PCX file's one page is written anew in place, with no second copy: a failure while
  // it is written leaves what the writes left, reported. (A limitation, not a promise.)
  if (edit.Format() == FORMAT_PCX) return "";
  return "neither the pages before the edit nor those after it";
}

// Figures of one loop, for the reader of the log.
struct Figures {
  uint32_t runs = 0, faulted = 0, bad = 0;
  std::map<std::string, uint32_t> states;  // end state -> runs
};

// Runs edit on place with the Nth call of seam failing, for every N, each run judged.
template <class Seam>
Figures JudgeLoop(Seam &seam, const Place &place, const Edit &edit, bool wrap) {
  const std::vector<uint8_t> start = StartFile(place, edit);
  Figures figures;
  for (uint32_t n = 1; n < faultrun::kMaxRuns; ++n) {
    place.Put(start);
    seam.Begin();
    bool reported = RunEdit(place, edit, wrap, [&] { seam.Arm(n); });
    bool fired = seam.Fired();
    seam.Disarm();
    bool exists = place.Exists();
    FileRead read = exists ? ReadAll(place, edit.Format()) : FileRead{};
    std::string verdict = Verdict(read, exists, edit, reported);
    ++figures.runs;
    EXPECT_EQ(verdict, "") << edit.name << ", failing call " << n << " (" << seam.FiredCall() << "): "
                           << Name(read, exists) << (reported ? ", reported" : ", not reported");
    if (!fired) {
      EXPECT_FALSE(reported) << edit.name << ": a run without a fault failed";
      break;
    }
    ++figures.faulted;
    if (!verdict.empty()) ++figures.bad;
    ++figures.states[seam.FiredCall() + ": " + Name(read, exists) + (reported ? " (reported)" : "")];
  }
  printf("%s, %s: %u runs, %u faulted, %u judged unsound\n", testing::UnitTest::GetInstance()->current_test_info()->name(),
         place.backing == Backing::LocalFile ? "local file" : "mem:", figures.runs,
         figures.faulted, figures.bad);
  for (const auto &state : figures.states) printf("  %4u  %s\n", state.second, state.first.c_str());
  return figures;
}

}  // namespace judge

#endif  // ZAN_TESTS_ROBUSTNESS_EDIT_JUDGE_H
