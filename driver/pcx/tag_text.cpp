// Reading the file name and the open parameters from the document tags.
#include "pcx/tag_text.h"

#include <atomic>

#include "io/text_conversion.h"

namespace {

using UnicodeCountFn = int32_t(ZANT_CALL *)(ZantTag *, int32_t *);

// The core library's "ZantTagUnicodeGetCount", looked up on the first UTF-16 name of
// the process; its outcome, found or not, holds from then on. Two threads meeting
// their first UTF-16 name at once both look it up and store the same outcome.
std::atomic<UnicodeCountFn> unicodeCount{nullptr};
std::atomic<bool> unicodeCountLooked{false};

// The looked-up address, or null when the core library has no such export.
UnicodeCountFn FindUnicodeCount() {
  if (!unicodeCountLooked.load()) {
    // The core library is already loaded by the host; it is found, not loaded.
    HMODULE core = GetModuleHandleA("zntiffn.dll");
    FARPROC address = core ? GetProcAddress(core, "ZantTagUnicodeGetCount") : nullptr;
    // Through void (*)(), the generic function type: the export has the type named here.
    unicodeCount.store(reinterpret_cast<UnicodeCountFn>(reinterpret_cast<void (*)()>(address)));
    unicodeCountLooked.store(true);
  }
  return unicodeCount.load();
}

// A negative core library result ends the tag reading with that code.
void ThrowIfFailed(int32_t result) {
  if (result < 0) throw ZanException(result);
}

// The value of a LONG document tag that the open needs.
int32_t ReadNeededValue(ZantTagList *list, int32_t number) {
  ZantTag *tag = TagListFind(list, number);
  if (!tag) throw ZanException(RC_TAG_MISSING);
  int32_t value = 0;
  ThrowIfFailed(TagGetValue(tag, &value));
  return value;
}

}  // namespace

int32_t UnicodeTagCount(ZantTag *tag) {
  UnicodeCountFn count = FindUnicodeCount();
  if (!count) throw ZanException(RC_NOT_AVAILABLE);
  int32_t units = 0;
  ThrowIfFailed(count(tag, &units));
  return units;
}

const char *ReadAnsiTagText(ZantTag *tag, AnsiTagText &text) {
  int32_t n = 0;
  ThrowIfFailed(TagGetCount(tag, &n));
  char *bytes = text.Room(static_cast<size_t>(n));
  if (n > 0) ThrowIfFailed(TagGetValues(tag, 0, ZANT_TYPE_ASCII, n, bytes));
  bytes[n] = '\0';
  return bytes;
}

WideString ReadUnicodeTagText(ZantTag *tag) {
  int32_t n = UnicodeTagCount(tag);
  if (n < 0) n = 0;
  WideString text(static_cast<size_t>(n), WIDE('\0'));
  if (n > 0) ThrowIfFailed(TagGetValues(tag, 0, ZANT_TYPE_UNICODE, n, &text[0]));
  return text;
}

namespace {

// TAG_FILE_NAME read as ReadFileNameTag reads it; its text converted into *name only when name
// is not null (an open that is refused at once needs only the reading's failures).
void ReadNameInto(ZantTagList *list, WideString *name) {
  ZantTag *tag = TagListFind(list, TAG_FILE_NAME);
  if (!tag) throw ZanException(RC_TAG_MISSING);
  int32_t flags = 0;
  ThrowIfFailed(TagGetFlags(tag, &flags));
  AnsiTagText text;
  if (flags & ZANT_FLAG_UNICODE) {
    WideString units = ReadUnicodeTagText(tag);
    if (name) *name = std::move(units);
  } else {
    const char *bytes = ReadAnsiTagText(tag, text);
    if (name && !CopyAsWide(bytes, *name)) throw ZanException(RC_NO_MEMORY);  // stops at the first NUL byte
  }
  // From here on the name is a NUL-terminated string.
  if (name) name->resize(std::char_traits<WCHAR>::length(name->c_str()));
}

OpenParameters ReadParameters(ZantTagList *list, bool withName) {
  OpenParameters parameters{WideString(), 0, 0, 0, 0};
  ReadNameInto(list, withName ? &parameters.name : nullptr);
  parameters.format = ReadNeededValue(list, TAG_FILE_FORMAT);
  parameters.typeCode = ReadNeededValue(list, TAG_IO_TYPE_CODE);
  parameters.baseUrl = ReadNeededValue(list, TAG_BASE_URL);
  parameters.mode = ReadNeededValue(list, TAG_OPEN_MODE);
  return parameters;
}

}  // namespace

WideString ReadFileNameTag(ZantTagList *list) {
  WideString name;
  ReadNameInto(list, &name);
  return name;
}

OpenParameters ReadOpenParameters(ZantTagList *list) { return ReadParameters(list, true); }

OpenParameters ReadOpenParametersWithoutName(ZantTagList *list) { return ReadParameters(list, false); }
