// fault_runs.h: the operations that the fault loops run, what they saw, and the checks
// on the file they leave behind.
//
// A Target is where the document's file lives: in the in-memory host table (MemoryIo)
// or on a local file reached through the built-in table. The operations behave as a
// careful host would: every failing call's result is negative and ZanPcxError names a
// failure; on a failed write the host closes the page and the document and stops.
#ifndef ZAN_TESTS_ROBUSTNESS_FAULT_RUNS_H
#define ZAN_TESTS_ROBUSTNESS_FAULT_RUNS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/documents.h"
#include "support/edit_pages.h"
#include "support/memory_io.h"
#include "znpcx.h"

namespace faultrun {

using zantest::DocumentPtr;
using zantest::MemoryIo;

// Open mode with read and write access that never creates: a failed open stays a failure.
constexpr int32_t kEditMode = 0x2;
// Open mode with read access only.
constexpr int32_t kReadMode = 0x0;

// The path of a committed fixture.
inline std::string Fixture(const std::string &name) { return std::string(ZAN_TEST_FIXTURES) + "/" + name; }

// Where the document's file lives.
struct Target {
  bool memory;       // in MemoryIo, else a local file of the built-in table
  std::string path;  // the MemoryIo name, or the local path

  // A document naming the file, with its format and open mode set: ZanPcxNew's result.
  int32_t Make(int32_t format, int32_t mode, DocumentPtr *out) const {
    int32_t rc = zantest::NewDocument(path, format, mode, out);
    if (rc == 0 && memory) zantest::UseMemoryIo(out->get());
    return rc;
  }
  bool Exists() const { return memory ? MemoryIo::Get().Exists(path) : zantest::FileExists(path); }
  std::vector<uint8_t> Bytes() const {
    if (!memory) return zantest::ReadBytes(path);
    auto it = MemoryIo::Get().files.find(path);
    return it == MemoryIo::Get().files.end() ? std::vector<uint8_t>() : it->second;
  }
  void Put(const std::vector<uint8_t> &bytes) const {
    if (memory) {
      MemoryIo::Get().files[path] = bytes;
    } else {
      ASSERT_TRUE(zantest::WriteBytes(path, bytes)) << path;
    }
  }
  void Remove() const {
    if (memory) {
      MemoryIo::Get().files.erase(path);
    } else {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  }
};

// What the driver says one page is.
struct PageImage {
  int32_t width = 0, length = 0, bits = 0, samples = 0, photometric = 0;
  std::vector<uint16_t> colorMap;  // empty when the page has none
  std::vector<uint8_t> data;       // the coded bytes

  bool operator==(const PageImage &o) const {
    return width == o.width && length == o.length && bits == o.bits && samples == o.samples &&
           photometric == o.photometric && colorMap == o.colorMap && data == o.data;
  }
  // The same image description, with data that begins with known's data: a page whose
  // extent runs on past its own bytes (to the file's old end) is still that page.
  bool Shows(const PageImage &known) const {
    return width == known.width && length == known.length && bits == known.bits && samples == known.samples &&
           photometric == known.photometric && data.size() >= known.data.size() &&
           std::equal(known.data.begin(), known.data.end(), data.begin());
  }
  // known's image description over other data: the page a failed write left behind, with
  // part of its data, or none, or with bytes that lie after it in the file.
  bool ShowsTorn(const PageImage &known) const {
    return width == known.width && length == known.length && bits == known.bits && samples == known.samples &&
           photometric == known.photometric && !Shows(known);
  }
  // known's page under the provisional header of its first write, whose window is one
  // column and one line larger: the page whose close failed.
  bool ShowsProvisional(const PageImage &known) const {
    PageImage final = *this;
    final.width -= 1;
    final.length -= 1;
    return final.Shows(known) || final.ShowsTorn(known);
  }
};

// The first value of a page tag, -1 when the page has none.
inline int32_t PageTag(PcxPage *page, int32_t number) { return zantest::GetLong(ZanPcxPageTags(page), number, -1); }

// Records a failure code: the first one of a run is kept.
inline void Note(int32_t *first, int32_t rc) {
  if (rc < 0 && *first == 0) *first = rc;
}

// Reads page n whole into *image: 0, or the failing step's code (ZanPcxError then agrees).
inline int32_t ReadPage(PcxDocument *doc, int32_t n, PageImage *image) {
  PcxPage *page = nullptr;
  int32_t rc = ZanPcxPageOpen(doc, &page, n, PAGE_READ);
  if (rc != 0) {
    EXPECT_LT(rc, 0);
    EXPECT_EQ(ZanPcxError(doc), rc) << "page open failed without naming its failure";
    return rc;
  }
  image->width = PageTag(page, TAG_IMAGE_WIDTH);
  image->length = PageTag(page, TAG_IMAGE_LENGTH);
  image->bits = PageTag(page, TAG_BITS_PER_SAMPLE);
  image->samples = PageTag(page, TAG_SAMPLES_PER_PIXEL);
  image->photometric = PageTag(page, TAG_PHOTOMETRIC);
  ZantTag *map = TagListFind(ZanPcxPageTags(page), TAG_COLOR_MAP);
  int32_t count = 0;
  if (map && TagGetCount(map, &count) == 0 && count > 0) {
    image->colorMap.resize(static_cast<size_t>(count));
    TagGetValues(map, 0, ZANT_TYPE_SHORT, count, image->colorMap.data());
  }
  std::vector<uint8_t> buffer(700);
  for (;;) {
    int32_t got = ZanPcxPageRead(page, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (got < 0) {
      rc = ZanPcxError(doc);
      break;
    }
    image->data.insert(image->data.end(), buffer.begin(), buffer.begin() + got);
  }
  EXPECT_LT(rc, 0) << "a page read returned -1 without a failure code";
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  return rc == RC_READ_PAST_END ? 0 : rc;
}

// What reading a whole document gave: the first failure, and each page that read whole.
struct ReadOutcome {
  int32_t rc = 0;                              // 0, or the first failure of the run
  int32_t pages = -1;                          // the page count after the open, -1 when it failed
  std::vector<std::optional<PageImage>> read;  // by page number - 1; empty for a failed page
};

// The same failure, page count and pages, byte for byte.
inline bool operator==(const ReadOutcome &a, const ReadOutcome &b) {
  return a.rc == b.rc && a.pages == b.pages && a.read == b.read;
}

// Opens the document and reads every page, going on to the next page after a failed one.
inline ReadOutcome ReadDocument(PcxDocument *doc) {
  ReadOutcome out;
  int32_t rc = ZanPcxDocOpen(doc);
  if (rc != 0) {
    EXPECT_LT(rc, 0);
    EXPECT_EQ(ZanPcxError(doc), rc);
    out.rc = rc;
    return out;
  }
  out.pages = ZanPcxDocPageCount(doc);
  for (int32_t n = 1; n <= out.pages; ++n) {
    PageImage image;
    rc = ReadPage(doc, n, &image);
    Note(&out.rc, rc);
    out.read.push_back(rc == 0 ? std::optional<PageImage>(image) : std::nullopt);
  }
  ZanPcxDocClose(doc);
  return out;
}

// Makes a document on target and reads it whole.
inline ReadOutcome ReadTarget(const Target &target, int32_t format) {
  DocumentPtr doc;
  ReadOutcome out;
  out.rc = target.Make(format, kReadMode, &doc);
  if (out.rc != 0) return out;
  return ReadDocument(doc.get());
}

// Page tags to write: an image description and, for palette pages, a 768-value ColorMap.
inline int32_t DescribePage(PcxPage *page, const PageImage &image) {
  ZantTagList *tags = ZanPcxPageTags(page);
  const std::pair<int32_t, int32_t> values[] = {{TAG_IMAGE_WIDTH, image.width},   {TAG_IMAGE_LENGTH, image.length},
                                                {TAG_BITS_PER_SAMPLE, image.bits}, {TAG_SAMPLES_PER_PIXEL, image.samples},
                                                {TAG_PHOTOMETRIC, image.photometric}};
  for (const auto &v : values) {
    if (int32_t rc = TagSetValue(TagListFind(tags, v.first), v.second)) return rc;
  }
  if (!image.colorMap.empty()) {
    ZantTag *map = TagListFind(tags, TAG_COLOR_MAP);
    if (int32_t rc = TagSetCount(map, static_cast<int32_t>(image.colorMap.size()))) return rc;
    return TagSetValues(map, 0, ZANT_TYPE_SHORT, static_cast<int32_t>(image.colorMap.size()), image.colorMap.data());
  }
  return 0;
}

// Opens page n in mode, writes image in two pieces and closes the page: 0 or the first failure.
inline int32_t WritePage(PcxDocument *doc, int32_t n, int32_t mode, const PageImage &image) {
  PcxPage *page = nullptr;
  int32_t rc = ZanPcxPageOpen(doc, &page, n, mode);
  if (rc != 0) {
    EXPECT_LT(rc, 0);
    EXPECT_EQ(ZanPcxError(doc), rc);
    return rc;
  }
  rc = DescribePage(page, image);
  EXPECT_EQ(rc, 0) << "page tags";
  int32_t size = static_cast<int32_t>(image.data.size());
  int32_t half = size / 2;
  if (ZanPcxPageWrite(page, image.data.data(), half) != half ||
      ZanPcxPageWrite(page, image.data.data() + half, size - half) != size - half) {
    rc = ZanPcxError(doc);
    EXPECT_LT(rc, 0) << "a page write returned -1 without a failure code";
  }
  int32_t closed = ZanPcxPageClose(page);
  EXPECT_LE(closed, 0);
  Note(&rc, closed);
  return rc;
}

// Stand-in coded bytes; the driver never decodes them.
inline std::vector<uint8_t> Bytes(size_t count, uint8_t seed) {
  std::vector<uint8_t> data(count);
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(seed + 13 * i + (i >> 8));
  return data;
}

// The pages the write operations put in: a 1-bit page, an 8-bit palette page with a full
// ColorMap, and a 24-bit page, each with data of its own.
inline std::vector<PageImage> WrittenPages() {
  PageImage bilevel{64, 40, 1, 1, 1, {}, Bytes(900, 1)};
  // The palette page's data codes its lines exactly, as a real page's: its colours are
  // then found right after it, whatever bytes follow.
  PageImage palette{40, 30, 8, 1, 3, {}, editpages::CodedPage(editpages::kPalette8, 40, 30, 2500, 2).data};
  palette.colorMap.resize(768);
  for (size_t i = 0; i < palette.colorMap.size(); ++i) palette.colorMap[i] = static_cast<uint16_t>(i * 85 + 3);
  PageImage rgb{21, 9, 8, 3, 2, {}, Bytes(800, 3)};
  return {bilevel, palette, rgb};
}

// Creates a document of format on target and writes pages into it, page i as number i:
// 0 when every step succeeded and the document holds no failure, else the first failure.
inline int32_t CreateDocument(const Target &target, int32_t format, const std::vector<PageImage> &pages) {
  DocumentPtr doc;
  int32_t rc = target.Make(format, 0x10002, &doc);
  if (rc != 0) return rc;
  rc = ZanPcxDocOpen(doc.get());
  if (rc != 0) {
    EXPECT_EQ(ZanPcxError(doc.get()), rc);
    return rc;
  }
  for (size_t i = 0; i < pages.size() && rc == 0; ++i) {
    rc = WritePage(doc.get(), static_cast<int32_t>(i + 1), PAGE_INSERT, pages[i]);
  }
  ZanPcxDocClose(doc.get());
  // Success never clears the last error, so a failure inside the close shows here.
  Note(&rc, ZanPcxError(doc.get()));
  return rc;
}

// The edit: a page inserted as page 2, the last page (now 4) replaced, page 1 deleted,
// and the close that squeezes the old bytes out. Of pages P1 P2 P3 it makes N P2 R.
// beforeClose runs just before ZanPcxDocClose, also after a failed page.
inline int32_t EditDocument(const Target &target, const PageImage &inserted, const PageImage &replacement,
                            const std::function<void()> &beforeClose) {
  DocumentPtr doc;
  int32_t rc = target.Make(FORMAT_DCX, kEditMode, &doc);
  if (rc == 0) rc = ZanPcxDocOpen(doc.get());
  if (rc != 0) {
    EXPECT_TRUE(!doc || ZanPcxError(doc.get()) == rc);
    beforeClose();
    return rc;
  }
  rc = WritePage(doc.get(), 2, PAGE_INSERT, inserted);
  if (rc == 0) rc = WritePage(doc.get(), 4, PAGE_REPLACE, replacement);
  if (rc == 0) {
    EXPECT_EQ(ZanPcxDocPageDelete(doc.get(), 1, 1), 0);
  }
  beforeClose();
  ZanPcxDocClose(doc.get());
  Note(&rc, ZanPcxError(doc.get()));
  return rc;
}

// What a file left by a run holds, read without faults.
struct FileState {
  bool exists = false;
  ReadOutcome outcome;  // empty when the file does not exist

  bool operator==(const FileState &o) const { return exists == o.exists && outcome == o.outcome; }
  // The same pages as o, page by page, with the same ColorMaps; a page's data may run on
  // past o's (a file that could not be cut after its compaction keeps its old end).
  bool Matches(const FileState &o) const {
    if (exists != o.exists || outcome.pages != o.outcome.pages || outcome.rc != o.outcome.rc) return false;
    for (size_t i = 0; i < outcome.read.size(); ++i) {
      const std::optional<PageImage> &a = outcome.read[i], &b = o.outcome.read[i];
      if (a.has_value() != b.has_value()) return false;
      if (a && (!a->Shows(*b) || a->colorMap != b->colorMap)) return false;
    }
    return true;
  }

  // "3 pages: P1 N~ ?" with the name of the known page each page shows ("~" after it
  // when the page has its description but not its data, "^" when it still has its
  // provisional header), "?" for none, "!" for a page that does not read.
  std::string Describe(const std::vector<std::pair<std::string, PageImage>> &known) const {
    if (!exists) return "no file";
    std::ostringstream text;
    if (outcome.pages < 0) {
      text << "does not open (" << outcome.rc << ")";
      return text.str();
    }
    text << outcome.pages << " pages:";
    for (const std::optional<PageImage> &page : outcome.read) {
      std::string name = "?(" + (page ? std::to_string(page->width) + "x" + std::to_string(page->length) + "x" +
                                             std::to_string(page->bits) + ", " + std::to_string(page->data.size()) + " bytes"
                                       : "") + ")";
      if (!page) {
        name = "!";
      } else {
        for (const auto &k : known) {
          if (page->Shows(k.second)) {
            name = k.first;
            break;
          }
          if (page->ShowsTorn(k.second)) name = k.first + "~";
          if (page->ShowsProvisional(k.second)) name = k.first + "^";
        }
      }
      text << " " << name;
    }
    return text.str();
  }
};

// Opens the target's file as a host would after the run, and reads it whole.
inline FileState Inspect(const Target &target, int32_t format) {
  FileState state;
  state.exists = target.Exists();
  if (!state.exists) return state;
  state.outcome = ReadTarget(target, format);
  return state;
}

// True when the file opens and every page reads whole and shows one of the known pages.
// With damaged, one page may instead be the page a failed write left: a known page's
// description over other data, a known page under its provisional header, or a page
// that cannot be opened.
inline bool OnlyKnownPages(const FileState &state, const std::vector<std::pair<std::string, PageImage>> &known,
                           bool damaged = false) {
  if (state.outcome.pages < 0) return false;
  int32_t damagedPages = 0;
  for (const std::optional<PageImage> &page : state.outcome.read) {
    bool whole = false, torn = !page;
    for (const auto &k : known) {
      whole = whole || (page && page->Shows(k.second));
      torn = torn || (page && (page->ShowsTorn(k.second) || page->ShowsProvisional(k.second)));
    }
    if (whole) continue;
    if (!torn) return false;
    ++damagedPages;
  }
  return damagedPages == 0 || (damaged && damagedPages == 1);
}

// True when the file opens and holds exactly pages, in order, each whole (its data may run
// on into bytes of no page).
inline bool HoldsPages(const FileState &state, const std::vector<PageImage> &pages) {
  if (!state.exists || state.outcome.rc != 0 || state.outcome.pages != static_cast<int32_t>(pages.size())) return false;
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::optional<PageImage> &page = state.outcome.read[i];
    if (!page || !page->Shows(pages[i])) return false;
    if (pages[i].photometric == 3 && page->colorMap != pages[i].colorMap) return false;
  }
  return true;
}

// The loops. A Seam notes what the process holds before a run (Begin), arms the Nth call
// of its kind to fail (Arm), tells whether the run reached it (Fired), disarms (Disarm),
// names the call that failed (FiredCall), and checks after the run that everything the
// run took was given back (ExpectReleased).
constexpr uint32_t kMaxRuns = 20000;  // a loop that gets here never stops reaching its fault

// The distinct end states of a loop's faulted runs with their first run number, printed
// for the reader of the log.
class StateTally {
 public:
  void Add(const std::string &state, uint32_t n) { first_.emplace(state, n), ++count_[state]; }
  void Print(const std::string &title) const {
    printf("%s: %zu end states\n", title.c_str(), count_.size());
    for (const auto &entry : count_) {
      printf("  %4d runs, first at call %u: %s\n", entry.second, first_.at(entry.first), entry.first.c_str());
    }
  }

 private:
  std::map<std::string, uint32_t> first_;
  std::map<std::string, int> count_;
};

// Reads the fixture bytes on target with the Nth call failing, for every N. Every run
// ends with a clean code or the fixture's pages; every page that reads whole is the
// page as a fault-free run reads it, also after an earlier page failed; the file never
// changes.
template <class Seam>
void ReadLoop(Seam &seam, const Target &target, int32_t format, const std::vector<uint8_t> &bytes) {
  ASSERT_FALSE(bytes.empty());
  target.Put(bytes);
  const ReadOutcome expected = ReadTarget(target, format);
  ASSERT_EQ(expected.rc, 0);
  ASSERT_GT(expected.pages, 0);
  StateTally tally;
  for (uint32_t n = 1; n < kMaxRuns; ++n) {
    seam.Begin();
    seam.Arm(n);
    ReadOutcome out = ReadTarget(target, format);
    bool fired = seam.Fired();
    seam.Disarm();
    SCOPED_TRACE(testing::Message() << "failing call " << n << " (" << seam.FiredCall() << ")");
    seam.ExpectReleased();
    EXPECT_TRUE(target.Bytes() == bytes) << "reading changed the file";
    if (!fired) {
      EXPECT_EQ(out, expected) << "a run without a fault";
      break;
    }
    if (out.rc == 0) {
      EXPECT_EQ(out, expected) << "a run that reported success";
    }
    EXPECT_TRUE(out.pages == -1 || out.pages == expected.pages) << out.pages;
    int failed = 0;
    for (size_t i = 0; i < out.read.size() && i < expected.read.size(); ++i) {
      if (!out.read[i]) {
        ++failed;
        continue;
      }
      EXPECT_TRUE(*out.read[i] == *expected.read[i]) << "page " << i + 1 << " read whole but differs";
    }
    tally.Add(seam.FiredCall() + " fails: " + (out.pages < 0 ? "open failed" : std::to_string(failed) + " pages failed"), n);
  }
  tally.Print("reading " + target.path);
}

// Creates a document of format with pages on target, with the Nth call failing. A run
// that reports success leaves what a fault-free run leaves; a failed run leaves no file,
// or one that opens and whose every page reads whole as one of the pages written.
template <class Seam>
void CreateLoop(Seam &seam, const Target &target, int32_t format, const std::vector<PageImage> &pages) {
  std::vector<std::pair<std::string, PageImage>> known;
  for (size_t i = 0; i < pages.size(); ++i) known.push_back({"W" + std::to_string(i + 1), pages[i]});
  target.Remove();
  ASSERT_EQ(CreateDocument(target, format, pages), 0);
  const FileState expected = Inspect(target, format);
  ASSERT_EQ(expected.outcome.pages, static_cast<int32_t>(pages.size()));
  ASSERT_TRUE(OnlyKnownPages(expected, known)) << expected.Describe(known);
  StateTally tally;
  for (uint32_t n = 1; n < kMaxRuns; ++n) {
    target.Remove();
    seam.Begin();
    seam.Arm(n);
    int32_t rc = CreateDocument(target, format, pages);
    bool fired = seam.Fired();
    seam.Disarm();
    SCOPED_TRACE(testing::Message() << "failing call " << n << " (" << seam.FiredCall() << "), result " << rc);
    seam.ExpectReleased();
    FileState state = Inspect(target, format);
    if (!fired) {
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(state == expected) << state.Describe(known);
      break;
    }
    if (rc == 0) {
      EXPECT_TRUE(state.Matches(expected)) << "a run that reported success left " << state.Describe(known);
    } else if (format == FORMAT_DCX) {
      // No file, or the pages written before the fault, each whole: none torn, none other.
      bool sound = !state.exists;
      for (size_t j = 0; j <= pages.size() && !sound; ++j) {
        std::vector<PageImage> first;
        for (size_t i = 0; i < j; ++i) first.push_back(*expected.outcome.read[i]);
        sound = HoldsPages(state, first);
      }
      EXPECT_TRUE(sound) << state.Describe(known);
    } else {
      // A PCX page is written in place: the one page may be left torn, reported.
      EXPECT_TRUE(!state.exists || OnlyKnownPages(state, known, true)) << state.Describe(known);
    }
    tally.Add(seam.FiredCall() + " fails: " + (rc == 0 ? "success, " : "failure, ") + state.Describe(known), n);
  }
  tally.Print("creating " + target.path);
}

// The pages an edit of the DCX fixture can leave: the fixture's own and the two written.
inline std::vector<std::pair<std::string, PageImage>> EditPages(const ReadOutcome &original) {
  const std::vector<PageImage> written = WrittenPages();
  return {{"P1", *original.read[0]}, {"P2", *original.read[1]}, {"P3", *original.read[2]},
          {"N", written[1]},         {"R", written[0]}};
}

// Edits the DCX fixture on target (EditDocument) with the Nth call failing, for every N.
// With atClose, the calls counted are those of the close alone (the compaction and the
// table rewrite); otherwise those before the close, which then runs without faults.
//
// A run that reports success leaves what a fault-free run leaves, N P2 R. A run that failed leaves the pages after some of the steps, each whole; a failing close
// leaves the edit's three pages, and says that it failed.
template <class Seam>
void EditLoop(Seam &seam, const Target &target, const std::vector<uint8_t> &bytes, bool atClose) {
  ASSERT_FALSE(bytes.empty());
  target.Put(bytes);
  const ReadOutcome original = ReadTarget(target, FORMAT_DCX);
  ASSERT_EQ(original.rc, 0);
  ASSERT_EQ(original.pages, 3);
  const std::vector<PageImage> written = WrittenPages();
  const std::vector<std::pair<std::string, PageImage>> known = EditPages(original);
  const PageImage &p1 = *original.read[0], &p2 = *original.read[1], &p3 = *original.read[2];
  ASSERT_EQ(EditDocument(target, written[1], written[0], [] {}), 0);
  const FileState expected = Inspect(target, FORMAT_DCX);
  ASSERT_EQ(expected.Describe(known), "3 pages: N P2 R");
  // The written pages as they read back: N's colours as the file's bytes give them; R,
  // last, as written (its data read back runs on to the end of a file not cut).
  const PageImage &nRead = *expected.outcome.read[0], &rRead = written[0];
  StateTally tally;
  for (uint32_t n = 1; n < kMaxRuns; ++n) {
    target.Put(bytes);
    seam.Begin();
    if (!atClose) seam.Arm(n);
    int32_t rc = EditDocument(target, written[1], written[0], [&] {
      if (atClose) {
        seam.Arm(n);
      } else {
        seam.Disarm();
      }
    });
    seam.Disarm();
    bool fired = seam.Fired();
    SCOPED_TRACE(testing::Message() << "failing call " << n << " (" << seam.FiredCall() << "), result " << rc);
    seam.ExpectReleased();
    FileState state = Inspect(target, FORMAT_DCX);
    std::string described = state.Describe(known);
    if (!fired) {
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(state == expected) << described;
      break;
    }
    if (rc == 0) {
      EXPECT_TRUE(state.Matches(expected)) << "a run that reported success left " << described;
    } else if (atClose) {
      // The close moves whole copies only: the edit's three pages, whatever failed.
      EXPECT_TRUE(HoldsPages(state, {nRead, p2, rRead})) << described;
    } else {
      // The pages after some of the steps, each whole: P1 P2 P3, P1 N P2 P3, P1 N P2 R, N P2 R.
      EXPECT_TRUE(HoldsPages(state, {p1, p2, p3}) || HoldsPages(state, {p1, nRead, p2, p3}) ||
                  HoldsPages(state, {p1, nRead, p2, rRead}) || HoldsPages(state, {nRead, p2, rRead}))
          << described;
    }
    tally.Add(seam.FiredCall() + " fails: " + (rc == 0 ? "success, " : "failure, ") + described, n);
  }
  tally.Print(std::string(atClose ? "closing " : "editing ") + target.path);
}

}  // namespace faultrun

#endif  // ZAN_TESTS_ROBUSTNESS_FAULT_RUNS_H
