// page_files.h: a document's file in one of three places, and the pages it lists.
//
// - FileSpot: a local file, a "mem:" file of the znramn module (both through the
//   built-in table) or a file of the recording host table MemoryIo. Programs that use
//   it link znramn.
// - ListedPages(spot, format): every page as a fresh document reads it back: its 128
//   header bytes, its tags of size and depth, and its data; ExpectPages compares them
//   with what the file should list, byte for byte.
#ifndef ZAN_TESTS_SUPPORT_PAGE_FILES_H
#define ZAN_TESTS_SUPPORT_PAGE_FILES_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "entry/document.h"
#include "support/documents.h"
#include "support/memory_io.h"
#include "znramn.h"

namespace zantest {

enum class Place { Local, Mem, HostTable };

// Test names carry the place.
inline const char *PlaceName(Place place) {
  return place == Place::Local ? "local" : place == Place::Mem ? "mem" : "host_table";
}

inline void PrintTo(Place place, std::ostream *out) { *out << PlaceName(place); }

struct FileSpot {
  Place place;
  std::string name;  // the file name, without a "mem:" prefix or folder

  // The path a document names.
  std::string Path() const {
    if (place == Place::Local) return TempPath(name);
    return place == Place::Mem ? "mem:" + name : name;
  }
  WideString MemName() const { return Utf16("mem:" + name); }

  void Put(const std::vector<uint8_t> &bytes) const {
    if (place == Place::Local) {
      ASSERT_TRUE(WriteBytes(Path(), bytes));
    } else if (place == Place::Mem) {
      ASSERT_EQ(ZnramnPutFile(MemName().c_str(), bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    } else {
      MemoryIo::Get().files[name] = bytes;
    }
  }
  std::vector<uint8_t> Bytes() const {
    if (place == Place::Local) return ReadBytes(Path());
    if (place == Place::HostTable) {
      auto it = MemoryIo::Get().files.find(name);
      return it == MemoryIo::Get().files.end() ? std::vector<uint8_t>() : it->second;
    }
    int32_t size = ZnramnGetFile(MemName().c_str(), nullptr, 0);
    if (size < 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    ZnramnGetFile(MemName().c_str(), bytes.data(), size);
    return bytes;
  }
  // A document on the file with the given format and open mode (not yet opened).
  DocumentPtr Document(int32_t format, int32_t mode) const {
    DocumentPtr doc = MakeDocument(Path(), format);
    if (!doc) return nullptr;
    SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, mode);
    if (place == Place::HostTable) {
      MemoryIo::Get().endOnEmptyWrite = true;  // a host table that takes the driver's signal to end a file
      UseMemoryIo(doc.get());
    }
    return doc;
  }
};

// One page as the driver reads it back.
struct ListedPage {
  std::vector<uint8_t> header;  // the 128 header bytes; empty: not compared
  int32_t width = 0, length = 0, bits = 0;
  std::vector<uint8_t> data;

  // A page of a file made with PcxImage: its header and data as they stand.
  static ListedPage FromImage(const std::vector<uint8_t> &image, int32_t width, int32_t length, int32_t bits) {
    ListedPage page;
    page.header.assign(image.begin(), image.begin() + 128);
    page.data.assign(image.begin() + 128, image.end());
    page.width = width, page.length = length, page.bits = bits;
    return page;
  }
};

// Every page the file lists, read by a fresh document opened for reading; an open that
// fails gives no page and fails the test.
inline std::vector<ListedPage> ListedPages(const FileSpot &spot, int32_t format) {
  std::vector<ListedPage> pages;
  DocumentPtr doc = spot.Document(format, 0);
  EXPECT_EQ(ZanPcxDocOpen(doc.get()), 0) << spot.Path() << " does not open";
  int32_t count = ZanPcxDocPageCount(doc.get());
  for (int32_t n = 1; n <= count; ++n) {
    PcxPage *page = nullptr;
    EXPECT_EQ(ZanPcxPageOpen(doc.get(), &page, n, PAGE_READ), 0) << "page " << n;
    if (!page) break;
    ListedPage listed;
    listed.header.assign(doc->header, doc->header + 128);
    listed.width = GetLong(ZanPcxPageTags(page), TAG_IMAGE_WIDTH);
    listed.length = GetLong(ZanPcxPageTags(page), TAG_IMAGE_LENGTH);
    listed.bits = GetLong(ZanPcxPageTags(page), TAG_BITS_PER_SAMPLE);
    uint8_t chunk[500];
    int32_t got;
    while ((got = ZanPcxPageRead(page, chunk, sizeof chunk)) > 0) listed.data.insert(listed.data.end(), chunk, chunk + got);
    ZanPcxPageClose(page);
    pages.push_back(listed);
  }
  ZanPcxDocClose(doc.get());
  return pages;
}

// The file lists exactly the expected pages, in order, each byte for byte.
inline void ExpectPages(const FileSpot &spot, int32_t format, const std::vector<ListedPage> &expected) {
  std::vector<ListedPage> pages = ListedPages(spot, format);
  ASSERT_EQ(pages.size(), expected.size()) << spot.Path() << " lists another number of pages";
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "page " << i + 1);
    if (!expected[i].header.empty()) {
      EXPECT_EQ(pages[i].header, expected[i].header);
    }
    EXPECT_EQ(pages[i].width, expected[i].width);
    EXPECT_EQ(pages[i].length, expected[i].length);
    EXPECT_EQ(pages[i].bits, expected[i].bits);
    EXPECT_EQ(pages[i].data, expected[i].data);
  }
}

}  // namespace zantest

#endif  // ZAN_TESTS_SUPPORT_PAGE_FILES_H
