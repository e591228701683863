// page_support.h: helpers for the page tests: documents on files, page tags, data, peers.
#ifndef ZAN_TESTS_PAGES_PAGE_SUPPORT_H
#define ZAN_TESTS_PAGES_PAGE_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "entry/document.h"
#include "pcx/header.h"
#include "pcx/page.h"
#include "support/documents.h"

namespace pagetest {

using zantest::Directory;
using zantest::DocumentPtr;

// The path of a committed fixture.
inline std::string Fixture(const std::string &name) { return std::string(ZAN_TEST_FIXTURES) + "/" + name; }

// A document opened on a local file (created when missing); null when the open fails.
inline DocumentPtr OpenLocal(const std::string &path, int32_t format = FORMAT_PCX) {
  DocumentPtr doc = zantest::MakeDocument(path, format);
  if (!doc) return nullptr;
  int32_t rc = ZanPcxDocOpen(doc.get());
  EXPECT_EQ(rc, 0) << "opening " << path;
  return rc == 0 ? std::move(doc) : nullptr;
}

// A document opened on a file of the in-memory table; null when the open fails.
inline DocumentPtr OpenMemory(const std::string &path, int32_t format = FORMAT_PCX) {
  DocumentPtr doc = zantest::MakeDocument(path, format);
  if (!doc) return nullptr;
  zantest::UseMemoryIo(doc.get());
  int32_t rc = ZanPcxDocOpen(doc.get());
  EXPECT_EQ(rc, 0) << "opening " << path;
  return rc == 0 ? std::move(doc) : nullptr;
}

// Opens a page, failing the test when the open fails.
inline PcxPage *OpenPage(PcxDocument *doc, int32_t number, int32_t mode) {
  PcxPage *page = nullptr;
  int32_t rc = ZanPcxPageOpen(doc, &page, number, mode);
  EXPECT_EQ(rc, 0) << "page " << number << " mode " << mode;
  return rc == 0 ? page : nullptr;
}

// A new local file at path (any former one removed) in format, with page 1 opened for
// writing: the page, or null (the test has failed) with *doc as far as it got.
inline PcxPage *OpenNewPage(const std::string &path, int32_t format, DocumentPtr *doc) {
  remove(path.c_str());
  *doc = OpenLocal(path, format);
  return *doc ? OpenPage(doc->get(), 1, PAGE_INSERT) : nullptr;
}

// The first value of a page tag, or fallback when the page has no such tag.
inline int32_t Value(PcxPage *page, int32_t number, int32_t fallback = -99999) {
  return zantest::GetLong(ZanPcxPageTags(page), number, fallback);
}

// Makes a page tag hold one value.
inline void SetValue(PcxPage *page, int32_t number, int32_t value) {
  ASSERT_EQ(TagSetValue(TagListFind(ZanPcxPageTags(page), number), value), 0) << number;
}

// A resolution tag as (numerator, denominator).
inline std::pair<int32_t, int32_t> Resolution(PcxPage *page, int32_t number) {
  int32_t pair[2] = {-1, -1};
  TagGetValues(TagListFind(ZanPcxPageTags(page), number), 0, ZANT_TYPE_RATIONAL, 1, pair);
  return {pair[0], pair[1]};
}

inline void SetResolution(PcxPage *page, int32_t number, int32_t dpi) {
  const int32_t pair[2] = {dpi, 1};
  ASSERT_EQ(TagSetValues(TagListFind(ZanPcxPageTags(page), number), 0, ZANT_TYPE_RATIONAL, 1, pair), 0);
}

// The ColorMap of a page (empty when it has none).
inline std::vector<uint16_t> ColorMap(PcxPage *page) {
  ZantTag *tag = TagListFind(ZanPcxPageTags(page), TAG_COLOR_MAP);
  int32_t count = 0;
  if (!tag || TagGetCount(tag, &count) != 0 || count <= 0) return {};
  std::vector<uint16_t> values(static_cast<size_t>(count));
  TagGetValues(tag, 0, ZANT_TYPE_SHORT, count, values.data());
  return values;
}

inline void SetColorMap(PcxPage *page, const std::vector<uint16_t> &values) {
  ZantTag *tag = TagListFind(ZanPcxPageTags(page), TAG_COLOR_MAP);
  ASSERT_EQ(TagSetCount(tag, static_cast<int32_t>(values.size())), 0);
  ASSERT_EQ(TagSetValues(tag, 0, ZANT_TYPE_SHORT, static_cast<int32_t>(values.size()), values.data()), 0);
}

// The numbers of a page's tags in list order.
inline std::vector<int32_t> TagNumbers(PcxPage *page) {
  std::vector<int32_t> numbers;
  ZantTagList *tags = ZanPcxPageTags(page);
  for (int32_t i = 0; i < TagListCount(tags); ++i) {
    int32_t number = 0;
    TagGetNumber(TagListAt(tags, i), &number);
    numbers.push_back(number);
  }
  return numbers;
}

// Every data byte of a page, read in pieces until the driver reports the end.
inline std::vector<uint8_t> ReadData(PcxPage *page, int32_t piece = 4096) {
  std::vector<uint8_t> data, buffer(static_cast<size_t>(piece));
  for (;;) {
    int32_t n = ZanPcxPageRead(page, buffer.data(), piece);
    if (n < 0) break;
    data.insert(data.end(), buffer.begin(), buffer.begin() + n);
  }
  EXPECT_EQ(ZanPcxError(page->doc), RC_READ_PAST_END);
  return data;
}

// Writes all bytes in one call, failing the test when the driver refuses them.
inline void WriteData(PcxPage *page, const std::vector<uint8_t> &data) {
  ASSERT_EQ(ZanPcxPageWrite(page, data.data(), static_cast<int32_t>(data.size())), static_cast<int32_t>(data.size()))
      << "error " << ZanPcxError(page->doc);
}

// The image tags a host copies from a page it read to a page it writes.
constexpr int32_t kImageTags[] = {TAG_BITS_PER_SAMPLE, TAG_SAMPLES_PER_PIXEL, TAG_X_POSITION, TAG_Y_POSITION,
                                  TAG_IMAGE_WIDTH,     TAG_IMAGE_LENGTH,      TAG_PHOTOMETRIC, TAG_PCX_VERSION};

inline void CopyImageTags(PcxPage *from, PcxPage *to) {
  for (int32_t number : kImageTags) SetValue(to, number, Value(from, number));
  SetResolution(to, TAG_X_RESOLUTION, Resolution(from, TAG_X_RESOLUTION).first);
  SetResolution(to, TAG_Y_RESOLUTION, Resolution(from, TAG_Y_RESOLUTION).first);
  std::vector<uint16_t> map = ColorMap(from);
  if (!map.empty()) SetColorMap(to, map);
}

// Sets the tags of a page to be written: size, depth and photometric interpretation.
inline void DescribePage(PcxPage *page, int32_t width, int32_t height, int32_t bits, int32_t samples,
                         int32_t photometric) {
  SetValue(page, TAG_IMAGE_WIDTH, width);
  SetValue(page, TAG_IMAGE_LENGTH, height);
  SetValue(page, TAG_BITS_PER_SAMPLE, bits);
  SetValue(page, TAG_SAMPLES_PER_PIXEL, samples);
  SetValue(page, TAG_PHOTOMETRIC, photometric);
}

// The header at offset of a file's bytes.
inline PcxHeader HeaderAt(const std::vector<uint8_t> &bytes, size_t offset = 0) {
  PcxHeader h;
  memset(&h, 0, sizeof h);
  if (bytes.size() >= offset + sizeof h) memcpy(&h, bytes.data() + offset, sizeof h);
  return h;
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t> &bytes, size_t from, size_t to) {
  if (from > bytes.size()) from = bytes.size();
  if (to > bytes.size()) to = bytes.size();
  return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + (to > from ? to : from));
}

// Stand-in coded bytes: the driver never decodes them.
inline std::vector<uint8_t> Bytes(size_t count, uint8_t seed) {
  std::vector<uint8_t> data(count);
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(seed + 7 * i);
  return data;
}

// The output of a shell command, or an empty text when it fails.
inline std::string Run(const std::string &command, bool *ok = nullptr) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  }
  int status = pipe ? pclose(pipe) : -1;
  if (ok) *ok = status == 0;
  return out;
}

// The pixels a peer (ImageMagick) decodes from a file, or from one frame of a DCX file:
// "WxH" and the 8-bit RGB bytes.
inline std::string PeerPixels(const std::string &path, int frame = -1) {
  std::string source = "'" + path + (frame >= 0 ? "[" + std::to_string(frame) + "]" : "") + "'";
  bool sized = false, decoded = false;
  std::string size = Run("convert " + source + " -format '%wx%h' info: 2>/dev/null", &sized);
  std::string pixels = Run("convert " + source + " -depth 8 rgb:- 2>/dev/null", &decoded);
  EXPECT_TRUE(sized && decoded) << "ImageMagick cannot decode " << source;
  return size + ":" + pixels;
}

}  // namespace pagetest

#endif  // ZAN_TESTS_PAGES_PAGE_SUPPORT_H
