// documents.h: small helpers for tests that open documents on real or in-memory files.
//
// - TempPath(name): a path in a folder of this process's own, removed at exit.
// - ReadBytes / WriteBytes: whole local files.
// - MakeDocument(path, format): a document from ZanPcxNew naming path in TAG_FILE_NAME
//   (8-bit text) with TAG_FILE_FORMAT = format; with UseMemoryIo(doc) it reaches the
//   files of MemoryIo instead of local ones.
// - Tag helpers: SetLong / GetLong, SetAnsiText, SetUnicodeText (flag 0x10).
// - Directory(doc): the page directory as a vector, entry 0 included.
// - PcxPage bytes and DCX files to feed the driver: PcxImage, DcxFile.
#ifndef ZAN_TESTS_SUPPORT_DOCUMENTS_H
#define ZAN_TESTS_SUPPORT_DOCUMENTS_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "support/memory_io.h"
#include "support/temp_folder.h"
#include "znpcx.h"

namespace zantest {

// Frees a document when its holder goes.
struct DocumentDeleter {
  void operator()(PcxDocument *doc) const { ZanPcxFree(doc); }
};
// A document owned by the test.
using DocumentPtr = std::unique_ptr<PcxDocument, DocumentDeleter>;

// A folder of this process's own for test files, removed at exit.
inline const std::string &TempFolder() {
  struct Folder {
    std::string path;
    Folder() : path(MakeTempFolder("zan_test_")) {}
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static Folder folder;
  return folder.path;
}

// A path named name in the process's test folder.
inline std::string TempPath(const std::string &name) { return TempFolder() + "/" + name; }

// The bytes of a local file (empty when it cannot be read).
inline std::vector<uint8_t> ReadBytes(const std::string &path) {
  std::vector<uint8_t> bytes;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
  }
  return bytes;
}

// Writes a local file whole: true on success.
inline bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// True when a local file exists.
inline bool FileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Sets a LONG document tag, adding it when missing: the core library's result.
inline int32_t SetLong(ZantTagList *list, int32_t number, int32_t value) {
  ZantTag *tag = TagListFind(list, number);
  if (!tag) {
    int32_t result = TagListAdd(list, TagCreate(number, ZANT_TYPE_LONG, 0));
    if (result != 0) return result;
    tag = TagListFind(list, number);
  }
  return TagSetValue(tag, value);
}

// The first value of a tag as an integer, or fallback when it cannot be read.
inline int32_t GetLong(ZantTagList *list, int32_t number, int32_t fallback = -99999) {
  int32_t value = 0;
  return TagGetValue(TagListFind(list, number), &value) == 0 ? value : fallback;
}

// Makes the tag's values the bytes of text (no NUL added) and clears flag 0x10.
inline void SetAnsiText(ZantTag *tag, const std::string &text) {
  TagSetCount(tag, static_cast<int32_t>(text.size()));
  if (!text.empty()) TagSetValues(tag, 0, ZANT_TYPE_ASCII, static_cast<int32_t>(text.size()), text.data());
  int32_t flags = 0;
  TagGetFlags(tag, &flags);
  TagSetFlags(tag, flags & ~ZANT_FLAG_UNICODE);
}

// Makes the tag's values the UTF-16 units of text and sets flag 0x10.
inline void SetUnicodeText(ZantTag *tag, const WideString &text) {
  TagSetCount(tag, static_cast<int32_t>(text.size()));
  if (!text.empty()) TagSetValues(tag, 0, ZANT_TYPE_UNICODE, static_cast<int32_t>(text.size()), text.data());
  int32_t flags = 0;
  TagGetFlags(tag, &flags);
  TagSetFlags(tag, flags | ZANT_FLAG_UNICODE);
}

// ASCII text as UTF-16 (enough for test paths).
inline WideString Utf16(const std::string &text) { return WideString(text.begin(), text.end()); }

// A document from ZanPcxNew naming path (8-bit text) with the given TAG_FILE_FORMAT.
inline DocumentPtr MakeDocument(const std::string &path, int32_t format = FORMAT_PCX) {
  PcxDocument *doc = nullptr;
  if (ZanPcxNew(&doc) != 0) return nullptr;
  SetAnsiText(TagListFind(ZanPcxDocTags(doc), TAG_FILE_NAME), path);
  SetLong(ZanPcxDocTags(doc), TAG_FILE_FORMAT, format);
  return DocumentPtr(doc);
}

// A document from ZanPcxNew naming path (8-bit text) with TAG_FILE_FORMAT and TAG_OPEN_MODE
// set, into *out: ZanPcxNew's result.
inline int32_t NewDocument(const std::string &path, int32_t format, int32_t mode, DocumentPtr *out) {
  PcxDocument *doc = nullptr;
  int32_t rc = ZanPcxNew(&doc);
  if (rc != 0) return rc;
  out->reset(doc);
  SetAnsiText(TagListFind(ZanPcxDocTags(doc), TAG_FILE_NAME), path);
  SetLong(ZanPcxDocTags(doc), TAG_FILE_FORMAT, format);
  SetLong(ZanPcxDocTags(doc), TAG_OPEN_MODE, mode);
  return 0;
}

// Puts the in-memory table of MemoryIo in the document's place.
inline void UseMemoryIo(PcxDocument *doc, uint32_t version = 4) {
  IOFns table = MemoryIo::Get().Table(version);
  ZanPcxSetIOFns(doc, &table);
}

// The values of a LONG tag (the page directory: entry 0 included).
inline std::vector<int32_t> TagValues(ZantTag *tag) {
  int32_t count = 0;
  if (TagGetCount(tag, &count) != 0 || count <= 0) return {};
  std::vector<int32_t> values(static_cast<size_t>(count));
  TagGetValues(tag, 0, ZANT_TYPE_LONG, count, values.data());
  return values;
}

// The page directory of a document, entry 0 included.
inline std::vector<int32_t> Directory(PcxDocument *doc) {
  return TagValues(TagListFind(ZanPcxDocTags(doc), TAG_PAGE_OFFSETS));
}

// Appends a little-endian 16- or 32-bit number.
inline void PutLE16(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLE32(std::vector<uint8_t> &out, uint32_t v) {
  PutLE16(out, v & 0xFFFF);
  PutLE16(out, v >> 16);
}
// The little-endian 32-bit number at offset.
inline uint32_t GetLE32(const std::vector<uint8_t> &bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// A PCX image: a 128-byte header for width x height at bits per pixel and planes,
// then dataBytes bytes of stand-in coded data, each byte = seed + its index. The
// driver never decodes the data, so any bytes do.
inline std::vector<uint8_t> PcxImage(int bits, int planes, int width, int height, size_t dataBytes,
                                     uint8_t seed = 0) {
  std::vector<uint8_t> out = {10, 5, 1, static_cast<uint8_t>(bits)};
  PutLE16(out, 0);
  PutLE16(out, 0);
  PutLE16(out, static_cast<uint32_t>(width - 1));
  PutLE16(out, static_cast<uint32_t>(height - 1));
  PutLE16(out, 200);
  PutLE16(out, 200);
  for (int i = 0; i < 48; ++i) out.push_back(static_cast<uint8_t>(i * 5));
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(planes));
  PutLE16(out, static_cast<uint32_t>(((width * bits + 15) / 16) * 2));
  PutLE16(out, 1);
  out.resize(128, 0);
  for (size_t i = 0; i < dataBytes; ++i) out.push_back(static_cast<uint8_t>(seed + i));
  return out;
}

// A DCX file: DCX_MAGIC, a table of capacity entries listing the pages in order
// (0 after the last when there is room), then the pages one after another.
inline std::vector<uint8_t> DcxFile(const std::vector<std::vector<uint8_t>> &pages, int capacity = 1024) {
  std::vector<uint8_t> out;
  PutLE32(out, 0x3ADE68B1);
  uint32_t offset = 4 + 4 * static_cast<uint32_t>(capacity);
  for (int i = 0; i < capacity; ++i) {
    PutLE32(out, static_cast<size_t>(i) < pages.size() ? offset : 0);
    if (static_cast<size_t>(i) < pages.size()) offset += static_cast<uint32_t>(pages[i].size());
  }
  for (const std::vector<uint8_t> &page : pages) out.insert(out.end(), page.begin(), page.end());
  return out;
}

}  // namespace zantest

#endif  // ZAN_TESTS_SUPPORT_DOCUMENTS_H
