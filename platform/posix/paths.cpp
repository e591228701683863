// Full path names over the working folder.
#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "text_internal.h"
#include "win32.h"

namespace {

// The working folder, "" (last error set) when it cannot be had.
std::string WorkingFolder() {
  std::string folder(256, '\0');
  for (;;) {
    if (getcwd(&folder[0], folder.size())) {
      folder.resize(strlen(folder.c_str()));
      return folder;
    }
    if (errno != ERANGE) {
      SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errno == EACCES ? ERROR_ACCESS_DENIED
                                                                            : ERROR_GEN_FAILURE);
      return "";
    }
    folder.assign(folder.size() * 2, '\0');
  }
}

DWORD FullPathName(LPCWSTR path, DWORD units, LPWSTR buffer, LPWSTR *filePart) {
  std::string narrow;
  if (!path || !platform::Utf16ToUtf8(path, narrow) || narrow.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // The folder is only put in front: "." and ".." are left for the file system, which
  // resolves them as it would have resolved the relative path (a symbolic link makes
  // "a/.." another folder than the text says).
  if (narrow[0] != '/') {
    std::string folder = WorkingFolder();
    if (folder.empty()) return 0;
    if (folder.back() != '/') folder += '/';
    narrow = folder + narrow;
  }
  std::u16string full;
  if (!platform::Utf8ToUtf16(narrow, full)) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // Too small a buffer: the size it needs, NUL included, and nothing written.
  if (!buffer || full.size() >= units) return static_cast<DWORD>(full.size() + 1);
  memcpy(buffer, full.c_str(), (full.size() + 1) * sizeof(WCHAR));
  if (filePart) {
    size_t slash = full.rfind(u'/');
    *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
  }
  return static_cast<DWORD>(full.size());
}

}  // namespace

extern "C" DWORD WINAPI GetFullPathNameW(LPCWSTR path, DWORD units, LPWSTR buffer, LPWSTR *filePart) {
  try {
    return FullPathName(path, units, buffer, filePart);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}
