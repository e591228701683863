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

// Bytes of a filter list of size bytes (closing NUL included) that can be kept in
// room bytes with two NULs after them: whole characters, the NULs between the
// strings counting as one-byte characters.
size_t KeptListBytes(const char *list, size_t size, size_t room) {
  size_t kept = 0;
  while (kept + 1 < size) {
    const char *at = list + kept;
    size_t step = *at == '\0' ? 1 : static_cast<size_t>(CharNextA(at) - at);
    if (step == 0 || kept + step > size - 1 || kept + step + 2 > room) break;
    kept += step;
  }
  return kept;
}

}  // namespace

extern "C" int32_t ZAN_CALL ZanPcxGetName(char *buffer) {
  LocalisedList list(kCombinedFilter);
  if (!buffer) return RC_OK;
  if (list.text() && list.size() <= PCX_NAME_MAX_BYTES) {
    memcpy(buffer, list.text(), list.size());
  } else if (list.text()) {
    // The host's buffer has no size in the interface: a long translation must not
    // run past the documented room, and the list it gets must still end in two NULs.
    size_t kept = KeptListBytes(list.text(), list.size(), PCX_NAME_MAX_BYTES);
    memcpy(buffer, list.text(), kept);
    buffer[kept] = '\0';
    buffer[kept + 1] = '\0';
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
