// edit_pages.h: pages as a host writes and reads them, the places a document's file can
// live, and the model of the pages a file should hold, for the edit-sequence fuzz target
// and the fault loops that check a file exactly.
//
// - Place: where the file lives (the in-memory host table MemoryIo, a "mem:" file of the
//   znramn module, or a local file) and which I/O table version the document uses
//   (4: UTF-16 paths, 3: ANSI paths; the built-in ANSI table for "mem:" and local files).
// - Page: what the host gives and gets back: the image description, the ColorMap of a
//   palette page, and the coded bytes.
// - WritePage / ReadPage: one page through the entry points, as a careful host does.
// - ReadAll: the page sequence of a file, read without faults; Differences: how a read
//   sequence differs from the model's.
#ifndef ZAN_TESTS_SUPPORT_EDIT_PAGES_H
#define ZAN_TESTS_SUPPORT_EDIT_PAGES_H

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "support/documents.h"
#include "support/memory_io.h"
#include "znpcx.h"
#include "znramn.h"

namespace editpages {

using zantest::DocumentPtr;
using zantest::MemoryIo;

enum class Backing : uint8_t { HostTable, MemModule, LocalFile };

// Where a document's file lives and through which table version the driver reaches it.
struct Place {
  Backing backing = Backing::HostTable;
  uint32_t version = 4;
  std::string name;  // the MemoryIo name, the "mem:" path or the local path
  // A local file through the built-in functions handed back as a host's own table: the driver
  // then calls them as any host's slots.
  bool handedBack = false;

  static Place Make(Backing backing, uint32_t version, const std::string &base) {
    Place p{backing, version, base};
    if (backing == Backing::MemModule) p.name = "mem:" + base;
    if (backing == Backing::LocalFile) p.name = zantest::TempPath(base);
    return p;
  }
  WideString Wide() const { return zantest::Utf16(name); }

  // A document naming the file with format and open mode: ZanPcxNew's result.
  int32_t Document(int32_t format, int32_t mode, DocumentPtr *out) const {
    int32_t rc = zantest::NewDocument(name, format, mode, out);
    if (rc != 0) return rc;
    PcxDocument *doc = out->get();
    if (backing == Backing::HostTable) {
      zantest::UseMemoryIo(doc, version);
    } else if (version != 4) {
      IOFns ansi;
      ZanPcxGetIOFns(doc, &ansi);  // the built-in version-3 table
      ZanPcxSetIOFns(doc, &ansi);
    } else if (handedBack) {
      IOFns own;
      ZanPcxGetIOFnsW(doc, &own);
      ZanPcxSetIOFns(doc, &own);
    }
    return 0;
  }
  bool Exists() const {
    switch (backing) {
      case Backing::HostTable: return MemoryIo::Get().Exists(name);
      case Backing::MemModule: return ZnramnGetFile(Wide().c_str(), nullptr, 0) >= 0;
      case Backing::LocalFile: return zantest::FileExists(name);
    }
    return false;
  }
  std::vector<uint8_t> Bytes() const {
    switch (backing) {
      case Backing::HostTable: {
        auto it = MemoryIo::Get().files.find(name);
        return it == MemoryIo::Get().files.end() ? std::vector<uint8_t>() : it->second;
      }
      case Backing::MemModule: {
        int32_t size = ZnramnGetFile(Wide().c_str(), nullptr, 0);
        std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
        if (size > 0) ZnramnGetFile(Wide().c_str(), bytes.data(), size);
        return bytes;
      }
      case Backing::LocalFile: return zantest::ReadBytes(name);
    }
    return {};
  }
  void Put(const std::vector<uint8_t> &bytes) const {
    switch (backing) {
      case Backing::HostTable: MemoryIo::Get().files[name] = bytes; break;
      case Backing::MemModule:
        ZnramnPutFile(Wide().c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
        break;
      case Backing::LocalFile: zantest::WriteBytes(name, bytes); break;
    }
  }
  void Remove() const {
    switch (backing) {
      case Backing::HostTable: MemoryIo::Get().files.erase(name); break;
      case Backing::MemModule: ZnramnRemoveFile(Wide().c_str()); break;
      case Backing::LocalFile: std::remove(name.c_str()); break;
    }
  }
};

// A page as the host describes it and as it reads back.
struct Page {
  int32_t width = 0, length = 0, bits = 0, samples = 0, photometric = 0;
  std::vector<uint16_t> colorMap;  // compared for palette pages (photometric 3) only
  std::vector<uint8_t> data;       // the coded bytes
  int32_t readRc = 0;              // when read back: 0, or why the page did not read whole

  bool operator==(const Page &o) const {
    return readRc == o.readRc && width == o.width && length == o.length && bits == o.bits && samples == o.samples &&
           photometric == o.photometric && (photometric != 3 || colorMap == o.colorMap) && data == o.data;
  }
  std::string Describe() const {
    std::ostringstream text;
    if (readRc != 0) return "a page that does not read (" + std::to_string(readRc) + ")";
    text << width << "x" << length << "x" << bits << "/" << samples << " p" << photometric << " " << data.size()
         << "B";
    if (photometric == 3) text << " map" << colorMap.size() << "(" << (colorMap.empty() ? 0 : colorMap[3]) << ")";
    if (!data.empty()) text << "[" << int(data.front()) << ".." << int(data.back()) << "]";
    return text.str();
  }
};

// The kinds of page a host writes: 1-bit, 4-bit and 8-bit palette, 24-bit RGB.
enum PageKind : uint8_t { kBilevel, kPalette4, kPalette8, kRgb, kPageKinds };

// A page of kind with data of its own. Palette values are whole bytes (b * 257), which is
// what a page reads back from the bytes of its palette.
inline Page MakePage(uint8_t kind, int32_t width, int32_t length, size_t bytes, uint8_t seed) {
  Page page;
  page.width = width;
  page.length = length;
  switch (kind % kPageKinds) {
    case kBilevel: page.bits = 1, page.samples = 1, page.photometric = 1; break;
    case kPalette4: page.bits = 4, page.samples = 1, page.photometric = 3; break;
    case kPalette8: page.bits = 8, page.samples = 1, page.photometric = 3; break;
    default: page.bits = 8, page.samples = 3, page.photometric = 2; break;
  }
  if (page.photometric == 3) {
    size_t colours = page.bits == 8 ? 256 : 16;
    page.colorMap.resize(3 * colours);
    for (size_t i = 0; i < page.colorMap.size(); ++i) {
      page.colorMap[i] = static_cast<uint16_t>(static_cast<uint8_t>(seed * 7 + i * 13) * 257);
    }
  }
  page.data.resize(bytes);
  for (size_t i = 0; i < bytes; ++i) page.data[i] = static_cast<uint8_t>(seed + 31 * i + (i >> 7));
  return page;
}

// A page of kind whose data is a run-length stream that codes exactly its scan lines
// in (close to) bytes bytes, so that a reader finds where the data ends by counting its
// runs: the only data whose page keeps its colours with bytes of no page after it. A
// count the lines cannot take is brought to the nearest one they can.
inline Page CodedPage(uint8_t kind, int32_t width, int32_t length, size_t bytes, uint8_t seed) {
  Page page = MakePage(kind, width, length, 0, seed);
  const int64_t line = ((((int64_t{width} - 1) * page.bits + 8) >> 3) + 1) & ~int64_t{1};
  const int64_t decoded = line * length * page.samples;
  const int64_t least = 2 * ((decoded + 62) / 63);
  int64_t coded = std::min(std::max(static_cast<int64_t>(bytes), least), 2 * decoded);
  // pairs (a count byte and a value) and single bytes below 0xC0: 2 pairs + singles = coded
  int64_t pairs = coded >= decoded ? coded - decoded : (decoded - coded + 60) / 61;  // counts of 63 at most
  if (2 * pairs > coded) pairs = coded / 2, coded = 2 * pairs;
  int64_t singles = coded - 2 * pairs, counted = decoded - singles;
  for (int64_t i = 0; i < pairs; ++i) {
    int64_t count = std::min<int64_t>(63, counted - (pairs - 1 - i));
    counted -= count;
    page.data.push_back(static_cast<uint8_t>(0xC0 | count));
    page.data.push_back(static_cast<uint8_t>(seed + 31 * i));
  }
  for (int64_t i = 0; i < singles; ++i) page.data.push_back(static_cast<uint8_t>((seed + 7 * i) % 0xC0));
  return page;
}

// Sets the page tags of a page being written from page.
inline int32_t DescribePage(PcxPage *handle, const Page &page) {
  ZantTagList *tags = ZanPcxPageTags(handle);
  const std::pair<int32_t, int32_t> values[] = {{TAG_IMAGE_WIDTH, page.width},
                                                {TAG_IMAGE_LENGTH, page.length},
                                                {TAG_BITS_PER_SAMPLE, page.bits},
                                                {TAG_SAMPLES_PER_PIXEL, page.samples},
                                                {TAG_PHOTOMETRIC, page.photometric}};
  for (const auto &v : values) {
    if (int32_t rc = TagSetValue(TagListFind(tags, v.first), v.second)) return rc;
  }
  if (page.colorMap.empty()) return 0;
  ZantTag *map = TagListFind(tags, TAG_COLOR_MAP);
  int32_t count = static_cast<int32_t>(page.colorMap.size());
  if (int32_t rc = TagSetCount(map, count)) return rc;
  return TagSetValues(map, 0, ZANT_TYPE_SHORT, count, page.colorMap.data());
}

// Opens page n in mode, describes it, writes its data in pieces (none: a page of tags
// only) and closes it: 0, or the first failure. xPosition, when not 0, is set too.
inline int32_t WritePage(PcxDocument *doc, int32_t n, int32_t mode, const Page &page, int32_t pieces,
                         int32_t xPosition = 0) {
  PcxPage *handle = nullptr;
  int32_t rc = ZanPcxPageOpen(doc, &handle, n, mode);
  if (rc != 0) return rc;
  rc = DescribePage(handle, page);
  if (rc == 0 && xPosition != 0) rc = TagSetValue(TagListFind(ZanPcxPageTags(handle), TAG_X_POSITION), xPosition);
  size_t done = 0;
  for (int32_t i = 0; i < pieces && rc == 0; ++i) {
    size_t piece = i + 1 == pieces ? page.data.size() - done : (page.data.size() - done) / 2;
    int32_t count = static_cast<int32_t>(piece);
    if (ZanPcxPageWrite(handle, page.data.data() + done, count) != count) {
      rc = ZanPcxError(doc);
      if (rc >= 0) rc = RC_WRITE_FAILED;  // -1 without a code: still a failure
    }
    done += piece;
  }
  int32_t closed = ZanPcxPageClose(handle);
  return rc != 0 ? rc : closed;
}

// The first value of a page tag, -1 when the page has none.
inline int32_t PageTag(PcxPage *page, int32_t number) { return zantest::GetLong(ZanPcxPageTags(page), number, -1); }

// Reads page n whole into *out, in pieces of piece bytes: 0, or the failing step's code.
inline int32_t ReadPage(PcxDocument *doc, int32_t n, Page *out, int32_t piece = 700) {
  PcxPage *page = nullptr;
  int32_t rc = ZanPcxPageOpen(doc, &page, n, PAGE_READ);
  if (rc != 0) return rc;
  out->width = PageTag(page, TAG_IMAGE_WIDTH);
  out->length = PageTag(page, TAG_IMAGE_LENGTH);
  out->bits = PageTag(page, TAG_BITS_PER_SAMPLE);
  out->samples = PageTag(page, TAG_SAMPLES_PER_PIXEL);
  out->photometric = PageTag(page, TAG_PHOTOMETRIC);
  ZantTag *map = TagListFind(ZanPcxPageTags(page), TAG_COLOR_MAP);
  int32_t count = 0;
  if (map && TagGetCount(map, &count) == 0 && count > 0) {
    {
      PlatformFaultPause ours;  // the host's own memory: not the driver's to fail
      out->colorMap.resize(static_cast<size_t>(count));
    }
    TagGetValues(map, 0, ZANT_TYPE_SHORT, count, out->colorMap.data());
  }
  std::vector<uint8_t> buffer;
  {
    PlatformFaultPause ours;
    buffer.resize(static_cast<size_t>(piece > 0 ? piece : 1));
  }
  for (;;) {
    int32_t got = ZanPcxPageRead(page, buffer.data(), piece);
    if (got < 0) {
      rc = ZanPcxError(doc);
      break;
    }
    if (got > piece) {
      rc = RC_BAD_PARAMETER;  // more than asked: never a page's bytes
      break;
    }
    PlatformFaultPause ours;
    out->data.insert(out->data.end(), buffer.begin(), buffer.begin() + got);
  }
  int32_t closed = ZanPcxPageClose(page);
  if (rc == RC_READ_PAST_END) rc = 0;
  return rc != 0 ? rc : closed;
}

// One step of an edit session, as the fuzz target and the fault loops run it.
struct Step {
  enum Kind : uint8_t { kInsert, kReplace, kDelete, kRead } kind = kInsert;
  int32_t n = 1;       // the page; for a delete the first page
  int32_t last = 1;    // a delete's last page
  Page page;           // the page an insert or replace writes
  int32_t pieces = 1;  // writes of the page's data; 0: a page of tags only
  int32_t piece = 700; // a read's piece size

  std::string Describe() const {
    static const char *const kNames[] = {"insert", "replace", "delete", "read"};
    std::string text = std::string(kNames[kind]) + " " + std::to_string(n);
    if (kind == kDelete) text += " to " + std::to_string(last);
    if (kind == kInsert || kind == kReplace) text += ": " + page.Describe() + " in " + std::to_string(pieces) + " pieces";
    return text;
  }
};

// The page a file should hold once written: a page closed without data has no palette
// block, so an 8-bit one keeps the 16 colours of its header.
inline Page Written(const Step &step) {
  Page page = step.page;
  if (step.pieces > 0) return page;
  page.data.clear();
  if (page.bits == 8 && page.samples == 1 && page.colorMap.size() == 768) {
    std::vector<uint16_t> sixteen;
    for (size_t c = 0; c < 3; ++c) {
      sixteen.insert(sixteen.end(), page.colorMap.begin() + c * 256, page.colorMap.begin() + c * 256 + 16);
    }
    page.colorMap = sixteen;
  }
  return page;
}

// Runs step on the open document: 0, or the failing call's code. A read is checked
// against expected (the model's pages before the step): a page that reads otherwise
// gives RC_BAD_FORMAT.
inline int32_t RunStep(PcxDocument *doc, const Step &step, const std::vector<Page> &expected) {
  switch (step.kind) {
    case Step::kInsert: return WritePage(doc, step.n, PAGE_INSERT, step.page, step.pieces);
    case Step::kReplace: return WritePage(doc, step.n, PAGE_REPLACE, step.page, step.pieces);
    case Step::kDelete: return ZanPcxDocPageDelete(doc, step.n, step.last);
    case Step::kRead: {
      Page page;
      int32_t rc = ReadPage(doc, step.n, &page, step.piece);
      if (rc == 0 && (step.n < 1 || static_cast<size_t>(step.n) > expected.size() || !(page == expected[step.n - 1]))) {
        return RC_BAD_FORMAT;
      }
      return rc;
    }
  }
  return RC_BAD_PARAMETER;
}

// The model: what step makes of the pages of a document of format.
inline void ApplyStep(std::vector<Page> &pages, const Step &step, int32_t format) {
  int32_t count = static_cast<int32_t>(pages.size());
  switch (step.kind) {
    case Step::kInsert:
    case Step::kReplace:
      if (format == FORMAT_PCX) {
        pages.assign(1, Written(step));  // a PCX file's one page is written anew
      } else if (step.kind == Step::kReplace && step.n >= 1 && step.n <= count) {
        pages[step.n - 1] = Written(step);
      } else {
        pages.insert(pages.begin() + std::min(std::max(step.n, 1) - 1, count), Written(step));
      }
      return;
    case Step::kDelete:
      if (format == FORMAT_DCX && step.n >= 1 && step.n <= count) {
        int32_t last = std::max(step.n, std::min(step.last, count));
        pages.erase(pages.begin() + (step.n - 1), pages.begin() + last);
      }
      return;
    case Step::kRead: return;
  }
}

// What a file holds as a host reads it: whether it opens, and its pages.
struct FileRead {
  int32_t rc = 0;           // the open's result, or the first failed page's
  std::vector<Page> pages;  // every page, in order, when the open succeeded
};

// Opens the file read-only and reads every page whole.
inline FileRead ReadAll(const Place &place, int32_t format) {
  FileRead out;
  DocumentPtr doc;
  out.rc = place.Document(format, 0x0, &doc);
  if (out.rc == 0) out.rc = ZanPcxDocOpen(doc.get());
  if (out.rc != 0) return out;
  int32_t count = ZanPcxDocPageCount(doc.get());
  for (int32_t n = 1; n <= count; ++n) {
    Page page;
    page.readRc = ReadPage(doc.get(), n, &page);
    if (out.rc == 0) out.rc = page.readRc;
    out.pages.push_back(page);
  }
  ZanPcxDocClose(doc.get());
  // Every read ends at its page's end; any other failure, the close's included, counts.
  int32_t error = ZanPcxError(doc.get());
  if (out.rc == 0 && error != 0 && error != RC_READ_PAST_END) out.rc = error;
  return out;
}

// Empty when read holds exactly the expected pages, else what differs.
inline std::string Differences(const FileRead &read, const std::vector<Page> &expected) {
  std::ostringstream text;
  if (read.rc != 0) text << "the file does not read whole (" << read.rc << ")";
  if (read.pages.size() != expected.size()) text << " " << read.pages.size() << " pages where " << expected.size();
  for (size_t i = 0; i < read.pages.size() && i < expected.size(); ++i) {
    if (!(read.pages[i] == expected[i])) {
      text << " page " << i + 1 << " reads " << read.pages[i].Describe() << " where " << expected[i].Describe();
    }
  }
  return text.str();
}

}  // namespace editpages

#endif  // ZAN_TESTS_SUPPORT_EDIT_PAGES_H
