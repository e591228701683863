// The format catalogue: the filter list and the format entry points, which hand
// the driver's descriptors to the core library's format services.
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "catalogue/format_descriptors.h"
#include "catalogue/version_check.h"
#include "platform/win32.h"
#include "znloc.h"
#include "znpcx.h"

namespace {

// "GetFormatNameProcExW" of the loaded core library, once found.
std::atomic<GetFormatNameProcExWFn> formatNameProcW{nullptr};

// The localised form of a filter list in a scratch buffer of n + 1 bytes, n being
// the length LocStringLength reports; null when no buffer could be had.
class LocalisedList {
 public:
  explicit LocalisedList(const char *list) {
    int32_t n = LocStringLength(list);
    size_ = static_cast<size_t>(n < 0 ? 0 : n) + 1;
    scratch_.reset(new (std::nothrow) char[size_]);
    if (scratch_) text_ = LocStringCopy(scratch_.get(), list, static_cast<int32_t>(size_));
  }
  const char *text() const { return text_; }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> scratch_;
  size_t size_ = 1;
  const char *text_ = nullptr;
};

// The version check, naming the driver by the localised first string of the PCX filter.
int32_t CheckCoreWithDriverName() {
  LocalisedList name(kPcxFilter);
  return CheckCoreVersion(name.text() ? name.text() : kPcxFilter);
}

// Bytes of text's whole characters that fit in room bytes.
size_t WholeCharacterBytes(const char *text, size_t length, size_t room) {
  size_t kept = 0;
  while (kept < length) {
    size_t step = static_cast<size_t>(CharNextA(text + kept) - (text + kept));
    if (step == 0 || kept + step > length || kept + step > room) break;
    kept += step;
  }
  return kept;
}

// Copies into room bytes of buffer the "text, pattern" pairs of a filter list of size
// bytes (its closing NUL included) that fit whole, then the closing NUL. A file dialog
// reads a list cut inside a pair as a malformed filter, so only whole pairs are kept;
// when not even the first one fits, its text is cut (whole characters) and its pattern
// kept. A list with no complete pair, or a pattern too long for the room, gives an
// empty list.
void CopyWholePairs(const char *list, size_t size, char *buffer, size_t room) {
  const size_t end = size - 1;  // the strings end here, before the closing NUL
  size_t kept = 0;              // bytes of the whole pairs that fit, NULs included
  size_t firstText = 0, firstPattern = 0;
  for (size_t at = 0; at < end;) {
    size_t text = strnlen(list + at, end - at);
    size_t patternAt = at + text + 1;
    if (patternAt >= end) break;
    size_t pattern = strnlen(list + patternAt, end - patternAt);
    size_t next = patternAt + pattern + 1;
    if (next > end) break;  // a pattern without its NUL
    if (at == 0) firstText = text, firstPattern = pattern;
    if (next + 1 > room) break;
    kept = next;
    at = next;
  }
  if (kept == 0 && firstPattern > 0 && firstPattern + 3 < room) {
    size_t text = WholeCharacterBytes(list, firstText, room - firstPattern - 3);
    memcpy(buffer, list, text);
    buffer[text] = '\0';
    memcpy(buffer + text + 1, list + firstText + 1, firstPattern + 1);
    kept = text + firstPattern + 2;
  } else if (kept == 0) {
    buffer[kept++] = '\0';
  } else {
    memcpy(buffer, list, kept);
  }
  buffer[kept] = '\0';
}

}  // namespace

extern "C" int32_t ZAN_CALL ZanPcxGetName(char *buffer) {
  LocalisedList list(kCombinedFilter);
  if (!buffer) return RC_OK;
  if (list.text() && list.size() <= PCX_NAME_MAX_BYTES) {
    memcpy(buffer, list.text(), list.size());
  } else if (list.text()) {
    // The host's buffer has no size in the interface: a long translation must not
    // run past the documented room.
    CopyWholePairs(list.text(), list.size(), buffer, PCX_NAME_MAX_BYTES);
  } else {
    // No scratch memory: an empty list, within the room the host made for the list.
    memset(buffer, 0, list.size() < 2 ? list.size() : 2);
  }
  return RC_OK;
}

extern "C" int32_t ZAN_CALL ZanPcxGetFormatCount(int32_t value1, int32_t value2, int16_t *count) {
  int32_t check = CheckCoreWithDriverName();
  if (count) *count = 0;
  if (check < 0) return 0;
  return CoreFormatCount(value1, value2, count, kFormatDescriptorCount, FormatDescriptorTable);
}

extern "C" int32_t ZAN_CALL ZanPcxGetFormatName(int32_t value1, int32_t value2, int32_t value3,
                                                int32_t value4, int32_t value5) {
  int32_t check = CheckCoreWithDriverName();
  if (check < 0) return check;
  return CoreFormatName(value1, value2, value3, value4, value5, kFormatDescriptorCount,
                        FormatDescriptorTable, FillSubformatTags);
}

extern "C" int32_t ZAN_CALL ZanPcxGetFormatNameW(int32_t value1, int32_t value2, int32_t value3,
                                                 int32_t value4, int32_t value5) {
  int32_t check = CheckCoreWithDriverName();
  if (check < 0) return check;
  GetFormatNameProcExWFn entry = formatNameProcW.load();
  if (!entry) {
    // Only a core library the host has loaded counts; the driver never loads one.
    if (HMODULE core = GetModuleHandleA("ZANTIFFN.DLL")) {
      // Through void (*)(): the generic function type, so the cast says what it means.
      FARPROC proc = GetProcAddress(core, "GetFormatNameProcExW");
      entry = reinterpret_cast<GetFormatNameProcExWFn>(reinterpret_cast<void (*)()>(proc));
      if (entry) formatNameProcW.store(entry);
    }
  }
  if (!entry) return RC_NOT_AVAILABLE;
  return entry(value1, value2, value3, value4, value5, kFormatDescriptorCount, FormatDescriptorTable,
               FillSubformatTags, 1);
}
