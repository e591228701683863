// "mem:" documents end to end: the driver writes and reads DCX files held by the
// znramn module, found beside the driver under its row's name, and a host moves
// files into memory and out through the module's own interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "io/modules.h"
#include "support/documents.h"
#include "znramn.h"

namespace {

using zantest::DocumentPtr;
using zantest::MakeDocument;
using zantest::SetLong;
using zantest::GetLong;

// One page as the host hands it over: size, depth and its coded bytes.
struct FaxPage {
  int32_t width;
  int32_t length;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
  return bytes;
}

std::vector<FaxPage> ThreePages() {
  return {{1728, 2200, Pattern(9000, 1)}, {1728, 1100, Pattern(1, 2)}, {2048, 40, Pattern(3000, 3)}};
}

// The bytes of a memory file, or none when it is missing.
std::vector<uint8_t> MemoryFile(const WCHAR *name) {
  int32_t size = ZnramnGetFile(name, nullptr, 0);
  if (size < 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  EXPECT_EQ(ZnramnGetFile(name, bytes.data(), size), size);
  return bytes;
}

// Writes pages one by one as a new DCX file named path: the first failure, or 0.
int32_t WriteDcx(const std::string &path, const std::vector<FaxPage> &pages) {
  DocumentPtr doc = MakeDocument(path, FORMAT_DCX);
  if (!doc) return RC_NO_MEMORY;
  SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, OPEN_CREATE | 2);
  if (int32_t rc = ZanPcxDocOpen(doc.get())) return rc;
  for (size_t i = 0; i < pages.size(); ++i) {
    PcxPage *page = nullptr;
    if (int32_t rc = ZanPcxPageOpen(doc.get(), &page, static_cast<int32_t>(i + 1), PAGE_INSERT)) return rc;
    ZantTagList *tags = ZanPcxPageTags(page);
    SetLong(tags, TAG_IMAGE_WIDTH, pages[i].width);
    SetLong(tags, TAG_IMAGE_LENGTH, pages[i].length);
    SetLong(tags, TAG_BITS_PER_SAMPLE, 1);
    // In pieces, as a codec hands them over.
    const std::vector<uint8_t> &data = pages[i].data;
    for (size_t at = 0; at < data.size(); at += 1000) {
      int32_t n = static_cast<int32_t>(std::min<size_t>(1000, data.size() - at));
      if (ZanPcxPageWrite(page, data.data() + at, n) != n) return ZanPcxError(doc.get());
    }
    if (int32_t rc = ZanPcxPageClose(page)) return rc;
  }
  return ZanPcxDocClose(doc.get());
}

// Reads every page of the document named path back: size, length and coded bytes.
std::vector<FaxPage> ReadDcx(const std::string &path) {
  std::vector<FaxPage> pages;
  DocumentPtr doc = MakeDocument(path, FORMAT_DCX);
  EXPECT_EQ(ZanPcxDocOpen(doc.get()), 0) << path;
  int32_t count = ZanPcxDocPageCount(doc.get());
  for (int32_t number = 1; number <= count; ++number) {
    PcxPage *page = nullptr;
    EXPECT_EQ(ZanPcxPageOpen(doc.get(), &page, number, PAGE_READ), 0);
    if (!page) break;
    FaxPage read{GetLong(ZanPcxPageTags(page), TAG_IMAGE_WIDTH), GetLong(ZanPcxPageTags(page), TAG_IMAGE_LENGTH),
                 {}};
    uint8_t chunk[777];
    int32_t n;
    while ((n = ZanPcxPageRead(page, chunk, sizeof chunk)) > 0) read.data.insert(read.data.end(), chunk, chunk + n);
    EXPECT_EQ(ZanPcxError(doc.get()), RC_READ_PAST_END) << "page " << number;
    EXPECT_EQ(ZanPcxPageClose(page), 0);
    pages.push_back(read);
  }
  ZanPcxDocClose(doc.get());
  return pages;
}

void ExpectSamePages(const std::vector<FaxPage> &got, const std::vector<FaxPage> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].width, want[i].width) << "page " << i + 1;
    EXPECT_EQ(got[i].length, want[i].length) << "page " << i + 1;
    EXPECT_EQ(got[i].data, want[i].data) << "page " << i + 1;
  }
}

TEST(MemDocument, RowFindsTheModuleBesideTheDriver) {
  IoModuleEntry *row = BindIoModule(nullptr, WIDE("mem:fax.dcx"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->table, RIOGetIOFuncsW());  // the very library this program links
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(row->library, path, MAX_PATH), 0u);
  EXPECT_TRUE(std::filesystem::equivalent(path, ZAN_ZNRAMN_FILE)) << path;
}

TEST(MemDocument, DcxWrittenPageByPageReadsBackByteForByte) {
  std::vector<FaxPage> pages = ThreePages();
  ASSERT_EQ(WriteDcx("mem:fax.dcx", pages), 0);
  ExpectSamePages(ReadDcx("mem:fax.dcx"), pages);
  // The same pages written to a local file give the same bytes.
  std::string local = zantest::TempPath("fax.dcx");
  ASSERT_EQ(WriteDcx(local, pages), 0);
  std::vector<uint8_t> memoryBytes = MemoryFile(WIDE("mem:fax.dcx"));
  EXPECT_EQ(memoryBytes, zantest::ReadBytes(local));
  ASSERT_GE(memoryBytes.size(), 4u);
  EXPECT_EQ(zantest::GetLE32(memoryBytes, 0), 0x3ADE68B1u);
  // Nothing reached the disk under the memory file's name.
  EXPECT_FALSE(zantest::FileExists("mem:fax.dcx"));
}

// Deletes page 1 and appends a page, so that the close compacts the file: the first failure, or 0.
int32_t DeleteFirstAndAppend(const std::string &path, const FaxPage &extra) {
  DocumentPtr doc = MakeDocument(path, FORMAT_DCX);
  SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, 2);
  if (int32_t rc = ZanPcxDocOpen(doc.get())) return rc;
  ZanPcxDocPageDelete(doc.get(), 1, 1);
  PcxPage *page = nullptr;
  if (int32_t rc = ZanPcxPageOpen(doc.get(), &page, 99, PAGE_INSERT)) return rc;
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_WIDTH, extra.width);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_LENGTH, extra.length);
  SetLong(ZanPcxPageTags(page), TAG_BITS_PER_SAMPLE, 1);
  int32_t n = static_cast<int32_t>(extra.data.size());
  if (ZanPcxPageWrite(page, extra.data.data(), n) != n) return ZanPcxError(doc.get());
  if (int32_t rc = ZanPcxPageClose(page)) return rc;
  return ZanPcxDocClose(doc.get());
}

TEST(MemDocument, CompactedFileEndsWhereALocalOneDoes) {
  std::vector<FaxPage> pages = ThreePages();
  FaxPage extra{1728, 10, Pattern(50, 9)};
  std::string local = zantest::TempPath("edit.dcx");
  ASSERT_EQ(WriteDcx("mem:edit.dcx", pages), 0);
  ASSERT_EQ(WriteDcx(local, pages), 0);
  ASSERT_EQ(DeleteFirstAndAppend("mem:edit.dcx", extra), 0);
  ASSERT_EQ(DeleteFirstAndAppend(local, extra), 0);
  EXPECT_EQ(MemoryFile(WIDE("mem:edit.dcx")), zantest::ReadBytes(local));
  // The last page reaches to the end of the file: no bytes of the old layout after it.
  ExpectSamePages(ReadDcx("mem:edit.dcx"), {pages[1], pages[2], extra});
}

TEST(MemDocument, PeerDcxMovesIntoMemoryAndOut) {
  const std::string fixture = std::string(ZAN_TEST_FIXTURES) + "/pages_mixed_magick.dcx";
  std::vector<uint8_t> peer = zantest::ReadBytes(fixture);
  ASSERT_FALSE(peer.empty());
  ASSERT_EQ(ZnramnPutFile(WIDE("mem:peer.dcx"), peer.data(), static_cast<int32_t>(peer.size())), 0);
  // The driver reads the memory copy exactly as it reads the file on disk.
  std::vector<FaxPage> fromDisk = ReadDcx(fixture);
  ASSERT_EQ(fromDisk.size(), 3u);
  ExpectSamePages(ReadDcx("mem:peer.dcx"), fromDisk);
  EXPECT_EQ(MemoryFile(WIDE("mem:peer.dcx")), peer);

  // Edited in memory and taken out, it equals the same edit of a copy on disk.
  FaxPage extra{64, 8, Pattern(40, 5)};
  std::string local = zantest::TempPath("peer.dcx");
  ASSERT_TRUE(zantest::WriteBytes(local, peer));
  ASSERT_EQ(DeleteFirstAndAppend("mem:peer.dcx", extra), 0);
  ASSERT_EQ(DeleteFirstAndAppend(local, extra), 0);
  std::vector<uint8_t> out = MemoryFile(WIDE("mem:peer.dcx"));
  EXPECT_EQ(out, zantest::ReadBytes(local));
  std::string taken = zantest::TempPath("taken.dcx");
  ASSERT_TRUE(zantest::WriteBytes(taken, out));
  ExpectSamePages(ReadDcx(taken), {fromDisk[1], fromDisk[2], extra});
  EXPECT_EQ(ZnramnRemoveFile(WIDE("mem:peer.dcx")), 0);
}

TEST(MemDocument, MissingMemoryFileFailsToOpenWithoutCreate) {
  DocumentPtr doc = MakeDocument("mem:absent.dcx", FORMAT_DCX);
  SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, 2);
  EXPECT_EQ(ZanPcxDocOpen(doc.get()), RC_OPEN_FAILED);
  EXPECT_EQ(ZnramnGetFile(WIDE("mem:absent.dcx"), nullptr, 0), RC_FILE_NOT_FOUND);
}
}  // namespace
