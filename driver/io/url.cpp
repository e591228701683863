// URL streams: http, https and ftp documents read through the Internet library.
//
// Every URL is read from the Internet cache: it is opened offline, and when that
// fails it is first read once in full through a second, online root handle. HTTP
// and HTTPS streams are positioned by the library; FTP streams by reading, and by
// opening the URL again to go back.
#include "io/url.h"

#include <algorithm>
#include <atomic>

#include "io/internet_api.h"
#include "io/io_prefixes.h"
#include "platform/wide_text.h"

namespace {

// Process-wide: once the library failed to load, no later open tries again. Opens on
// several threads read and set it at once.
std::atomic<int32_t> internetLoadFailed{0};

const DWORD kUrlOffered = 1023;     // units offered to the combination, of a 1024-unit buffer
const int32_t kSeekPiece = 8192;    // piece size of positioning by reading
const DWORD kFillPiece = 32000;     // piece size of the read that fills the cache
const WCHAR kAgent[] = WIDE("ZanFile");

// True when text begins with the ASCII prefix, letter case aside.
bool StartsWithNoCase(LPCWSTR text, const char *prefix) {
  for (; *prefix; ++prefix, ++text) {
    WCHAR c = *text;
    if (c >= WIDE('A') && c <= WIDE('Z')) c = static_cast<WCHAR>(c - WIDE('A') + WIDE('a'));
    if (c != static_cast<WCHAR>(*prefix)) return false;
  }
  return true;
}

bool IsUrl(LPCWSTR text) {
#define ZAN_IO_SCHEME_TEST(scheme) StartsWithNoCase(text, scheme) ||
  return ZAN_IO_URL_SCHEMES(ZAN_IO_SCHEME_TEST) false;
#undef ZAN_IO_SCHEME_TEST
}

// A looked-up address as the function type it has (through void(*)(), the
// generic function pointer type that casts need no warning for).
template <typename Fn>
Fn AsFunction(FARPROC address) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(address));
}

template <typename Fn>
Fn Lookup(HMODULE library, const char *name) {
  return AsFunction<Fn>(GetProcAddress(library, name));
}

// Reads url once to its end through an online root handle of its own, so that
// the library's cache holds it: false when the handle or the URL cannot be opened.
bool FillCache(HMODULE library, LPCWSTR url) {
  auto openRoot = Lookup<InternetOpenWFn>(library, "InternetOpenW");
  auto openUrl = Lookup<InternetOpenUrlWFn>(library, "InternetOpenUrlW");
  auto readFile = Lookup<InternetReadFileFn>(library, "InternetReadFile");
  auto closeHandle = Lookup<InternetCloseHandleFn>(library, "InternetCloseHandle");
  if (!openRoot || !openUrl || !closeHandle) return false;
  InternetHandle root = openRoot(kAgent, ZAN_INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!root) return false;
  InternetHandle file = openUrl(root, url, nullptr, 0, 0, 0);
  if (!file) {
    closeHandle(root);
    return false;
  }
  if (readFile) {
    static_assert(kFillPiece <= 32000, "the scratch buffer lives on the stack");
    BYTE scratch[kFillPiece];
    DWORD read = 0;
    while (readFile(file, scratch, kFillPiece, &read) && read != 0) read = 0;
  }
  closeHandle(file);
  closeHandle(root);
  return true;
}

// Goes back to the start of the resource by opening the URL again: false when
// the stream has no URL handle afterwards.
bool ReopenUrl(IoStream *stream) {
  auto closeHandle = Lookup<InternetCloseHandleFn>(stream->internetLib, "InternetCloseHandle");
  auto openUrl = Lookup<InternetOpenUrlWFn>(stream->internetLib, "InternetOpenUrlW");
  if (!closeHandle || !openUrl || !stream->urlHandle) return false;
  closeHandle(stream->urlHandle);
  stream->urlHandle = openUrl(stream->rootHandle, stream->path, nullptr, 0, 0, 0);
  stream->emuPosition = 0;
  return stream->urlHandle != nullptr;
}

// Reads forward until emuPosition reaches target or the resource ends; counts
// what the reads really delivered, so a short read never loses the place.
int32_t AdvanceTo(IoStream *stream, int64_t target) {
  BYTE scratch[kSeekPiece];
  while (stream->emuPosition < target) {
    int32_t piece = static_cast<int32_t>(std::min<int64_t>(target - stream->emuPosition, kSeekPiece));
    int32_t got = UrlRead(stream, scratch, piece);
    if (got < 0) return -1;
    if (got == 0) break;  // the end: a seek never goes past it
  }
  return stream->emuPosition;
}

// Opens the URL again and reads up to target.
int32_t RestartTo(IoStream *stream, int64_t target) {
  if (!ReopenUrl(stream)) return -1;
  return AdvanceTo(stream, target);
}

// Positions an FTP stream by reading: the new position, or -1.
int32_t EmulatedSeek(IoStream *stream, int32_t offset, int32_t origin) {
  int64_t distance = offset;
  if (origin == 2 && stream->emuSize != 0) {
    origin = 0;
    distance += stream->emuSize;
  }
  if (origin == 1) {
    if (distance == 0) return stream->emuPosition;
    int64_t target = stream->emuPosition + distance;
    if (distance > 0) return AdvanceTo(stream, target);
    if (target < 0) return -1;  // refused before the URL is opened again
    return RestartTo(stream, target);
  }
  if (origin == 2) {
    // The size is not known yet: read to the end once and keep it.
    BYTE scratch[kSeekPiece];
    for (;;) {
      int32_t got = UrlRead(stream, scratch, kSeekPiece);
      if (got < 0) return -1;  // a broken read is no end: the size stays unknown
      if (got == 0) break;
    }
    stream->emuSize = stream->emuPosition;
    if (distance >= 0) return stream->emuPosition;
    int64_t target = stream->emuSize + distance;
    if (target < 0) return -1;
    return RestartTo(stream, target);
  }
  int64_t target = distance;
  if (target < 0) return -1;
  if (target == stream->emuPosition) return stream->emuPosition;
  if (target > stream->emuPosition) return AdvanceTo(stream, target);
  return RestartTo(stream, target);
}

}  // namespace

bool OpenUrlStream(IoStream *stream, LPCWSTR path, LPCWSTR baseUrl) {
  if (!path) return false;
  LPCWSTR base = baseUrl ? baseUrl : WIDE("");
  if (!internetLoadFailed.load() && (base[0] != 0 || IsUrl(path))) {
    UINT former = SetErrorMode(SEM_NOOPENFILEERRORBOX);  // no system box for a missing library
    stream->internetLib = LoadLibraryW(WIDE("WININET"));
    SetErrorMode(former);
    if (!stream->internetLib) internetLoadFailed.store(1);
  }
  HMODULE library = stream->internetLib;
  if (!library) return false;

  WCHAR resolved[kUrlOffered + 1];
  resolved[0] = 0;
  auto combine = Lookup<InternetCombineUrlWFn>(library, "InternetCombineUrlW");
  DWORD length = kUrlOffered;
  if (!combine || !combine(base, path, resolved, &length, 0)) resolved[0] = 0;
  resolved[kUrlOffered] = 0;
  if (!IsUrl(resolved)) return false;

  auto openRoot = Lookup<InternetOpenWFn>(library, "InternetOpenW");
  if (!openRoot) return false;
  stream->rootHandle =
      openRoot(kAgent, ZAN_INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, ZAN_INTERNET_FLAG_OFFLINE);
  if (!stream->rootHandle) return false;
  auto openUrl = Lookup<InternetOpenUrlWFn>(library, "InternetOpenUrlW");
  if (!openUrl) return false;
  stream->urlHandle = openUrl(stream->rootHandle, resolved, nullptr, 0, 0, 0);
  if (!stream->urlHandle) {
    if (!FillCache(library, resolved)) return false;
    stream->urlHandle = openUrl(stream->rootHandle, resolved, nullptr, 0, 0, 0);
    if (!stream->urlHandle) return false;
  }
  if (StartsWithNoCase(resolved, "ftp:")) {
    stream->emulatedSeek = 1;
    stream->emuPosition = 0;
    stream->emuSize = 0;
  }
  if (!SetStreamPath(stream, resolved)) {
    // Without its URL the stream could not be reopened: give the URL up.
    auto closeHandle = Lookup<InternetCloseHandleFn>(library, "InternetCloseHandle");
    if (closeHandle) closeHandle(stream->urlHandle);
    stream->urlHandle = nullptr;
    stream->emulatedSeek = 0;
    return false;
  }
  return true;
}

int32_t UrlRead(IoStream *stream, void *buffer, int32_t count) {
  if (count < 0 || !stream->urlHandle) return -1;
  if (!stream->readFn) stream->readFn = GetProcAddress(stream->internetLib, "InternetReadFile");
  if (!stream->readFn) return -1;
  DWORD read = 0;
  auto readFile = AsFunction<InternetReadFileFn>(stream->readFn);
  if (!readFile(stream->urlHandle, buffer, static_cast<DWORD>(count), &read)) return -1;
  if (read > static_cast<DWORD>(count)) return -1;
  if (stream->emulatedSeek == 1) {
    // No 32-bit position addresses data past 2^31 - 1.
    if (read > static_cast<DWORD>(INT32_MAX - stream->emuPosition)) return -1;
    stream->emuPosition += static_cast<int32_t>(read);
  }
  return static_cast<int32_t>(read);
}

int32_t UrlSeek(IoStream *stream, int32_t offset, int32_t origin) {
  if (!stream->urlHandle) return -1;
  if (stream->emulatedSeek == 1) return EmulatedSeek(stream, offset, origin);
  if (!stream->seekFn) stream->seekFn = GetProcAddress(stream->internetLib, "InternetSetFilePointer");
  if (!stream->seekFn) return -1;
  DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
  auto setPointer = AsFunction<InternetSetFilePointerFn>(stream->seekFn);
  return static_cast<int32_t>(setPointer(stream->urlHandle, offset, nullptr, method, 0));
}

void ReleaseUrlParts(IoStream *stream) {
  if (!stream->internetLib) return;
  if (stream->rootHandle) {
    auto closeHandle = Lookup<InternetCloseHandleFn>(stream->internetLib, "InternetCloseHandle");
    if (closeHandle) {
      if (stream->urlHandle) closeHandle(stream->urlHandle);
      closeHandle(stream->rootHandle);
    }
  }
  FreeLibrary(stream->internetLib);
  stream->internetLib = nullptr;
  stream->rootHandle = nullptr;
  stream->urlHandle = nullptr;
  stream->readFn = nullptr;
  stream->seekFn = nullptr;
}
