// tag_text.h: reading the document tags that name and open a file.
//
// The steps below signal a failure by throwing ZanException (and std::bad_alloc
// when the name's text finds no memory); OpenDocumentFile, CreateDocumentFile and
// RemoveDocumentFile catch both and return a code, so nothing leaves an entry point.
#ifndef ZAN_PCX_TAG_TEXT_H
#define ZAN_PCX_TAG_TEXT_H

#include <cstdint>
#include <string>

#include "platform/wide_text.h"
#include "platform/win32.h"
#include "znpcx.h"

// The failure signal of the tag-reading steps: one result code, no base class.
class ZanException {
 public:
  explicit ZanException(int32_t code) : code_(code) {}
  // The result code the failure is reported with.
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

// The open parameters read from the document tags each time a file is opened or created.
struct OpenParameters {
  WideString name;  // TAG_FILE_NAME, ending at its first NUL
  int32_t format;       // TAG_FILE_FORMAT
  int32_t typeCode;     // TAG_IO_TYPE_CODE
  int32_t baseUrl;      // TAG_BASE_URL: the address of UTF-16 text, or 0
  int32_t mode;         // TAG_OPEN_MODE
};

// The number of UTF-16 units of a text tag, through the core library's
// "ZantTagUnicodeGetCount", looked up once per process (RC_NOT_AVAILABLE without it).
int32_t UnicodeTagCount(ZantTag *tag);
// Room for a tag's 8-bit text: a name of up to 255 bytes in the record itself, a longer one on
// the heap (a run writing thousands of files reads each one's name twice).
class AnsiTagText {
 public:
  // n bytes and a closing NUL; throws std::bad_alloc.
  char *Room(size_t n) {
    if (n < sizeof small_) return small_;
    large_.assign(n + 1, '\0');
    return &large_[0];
  }

 private:
  char small_[256];
  std::string large_;
};

// A tag's ASCII values as 8-bit text, NUL-ended, in text.
const char *ReadAnsiTagText(ZantTag *tag, AnsiTagText &text);
// A tag's UTF-16 text.
WideString ReadUnicodeTagText(ZantTag *tag);
// TAG_FILE_NAME as UTF-16 text (8-bit text converted from the ANSI code page).
WideString ReadFileNameTag(ZantTagList *list);
// The name, format, type code, base URL and mode (RC_TAG_MISSING for a missing tag).
OpenParameters ReadOpenParameters(ZantTagList *list);
// The same reading with the same failures, the name's text left empty: for an open that the
// mode refuses before it names the file.
OpenParameters ReadOpenParametersWithoutName(ZantTagList *list);
// The base URL value as the pointer it stands for (null for 0).
inline LPCWSTR BaseUrlText(int32_t value) {
  return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
}

#endif  // ZAN_PCX_TAG_TEXT_H
