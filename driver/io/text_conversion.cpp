// Code-page conversions into global-memory blocks, as the I/O layer hands them on.
#include "io/text_conversion.h"

#include <new>

namespace {

constexpr UINT kConvertedBlock = GMEM_MOVEABLE | GMEM_DDESHARE;

// A locked movable block of bytes, or null.
void *LockedBlock(SIZE_T bytes) {
  HGLOBAL block = GlobalAlloc(kConvertedBlock, bytes);
  if (!block) return nullptr;
  void *data = GlobalLock(block);
  // The caller only ever sees the data pointer, so a block that cannot be locked has to be freed
  // here.
  if (!data) GlobalFree(block);
  return data;
}

}  // namespace

LPSTR WideToAnsi(LPCWSTR text) {
  if (!text) return nullptr;
  // Length -1 makes the count include the NUL, so empty text gives 1 and 0 can only mean failure.
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return nullptr;
  auto *out = static_cast<LPSTR>(LockedBlock(static_cast<SIZE_T>(bytes)));
  if (!out) return nullptr;
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, bytes, nullptr, nullptr) != bytes) {
    FreeConverted(out);
    return nullptr;
  }
  return out;
}

LPWSTR AnsiToWide(LPCSTR text) {
  if (!text) return nullptr;
  int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  // The count is in UTF-16 units and the block size in bytes: "ab" gives 3 units and 6 bytes.
  auto *out = static_cast<LPWSTR>(LockedBlock(static_cast<SIZE_T>(units) * sizeof(WCHAR)));
  if (!out) return nullptr;
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, units) != units) {
    FreeConverted(out);
    return nullptr;
  }
  return out;
}

int32_t FreeConverted(const void *block) {
  if (!block) return 0;
  // Callers hold the locked address, not the handle, so the handle is looked up from it.
  HGLOBAL handle = GlobalHandle(block);
  if (handle) {
    GlobalUnlock(handle);
    GlobalFree(handle);
  }
  return 0;
}

bool CopyAsAnsi(LPCWSTR text, std::string &out) {
  try {
    out.clear();
    if (!text) return true;
    // The holder frees the block on every way out, including when assign throws.
    AnsiHolder converted(WideToAnsi(text));
    if (!converted) return false;
    out.assign(converted.get());
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

bool CopyAsWide(LPCSTR text, WideString &out) {
  try {
    out.clear();
    if (!text) return true;
    // ASCII reads the same in every ANSI code page: widened unit for byte.
    size_t n = 0;
    while (text[n] != '\0' && static_cast<unsigned char>(text[n]) < 0x80) ++n;
    if (text[n] == '\0') {
      out.resize(n);
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<WCHAR>(text[i]);
      return true;
    }
    // Straight into out, NUL included and then dropped: no block of its own, no copy (a
    // document's file name is read twice a page).
    const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (units <= 0) return false;
    out.resize(static_cast<size_t>(units));
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], units) != units) {
      out.clear();
      return false;
    }
    out.pop_back();
    return true;
  } catch (const std::bad_alloc &) {
    out.clear();
    return false;
  }
}
