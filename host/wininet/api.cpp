// The exported functions: root handles, URL handles, reading, positioning, closing.
#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <new>

#include "handles.h"
#include "posix/text_internal.h"
#include "wininet_zan.h"

using namespace inet;

namespace {

// InternetSetFilePointer returns this on failure, because 0 is a valid position there; the reason
// is recorded through SetError first.
const uint32_t kFailedPosition = 0xFFFFFFFFu;

// Runs curl_global_init once per process, however many roots are opened. Concurrent first callers
// wait in call_once until ok is set, and a failed attempt is not repeated: each later call returns
// the same false.
bool GlobalInit() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

// Normalises a URL with libcurl's parser: the scheme in lower case, host and path
// as libcurl will request them. The result keys the cache.
bool Normalise(const std::string &url, std::string &normal, std::string &scheme) {
  CURLU *u = curl_url();
  if (!u) return false;
  char *whole = nullptr, *part = nullptr;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_URL, &whole, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK;
  // The strings copy libcurl's buffers before those are freed below. On failure both outputs stay
  // untouched, and a pointer never filled is still null, which curl_free accepts.
  if (ok) normal = whole, scheme = part;
  curl_free(whole);
  curl_free(part);
  curl_url_cleanup(u);
  return ok;
}

// Takes the handle out of its root's set before deleting it, so the root never keeps a pointer to
// freed memory. Callers have already removed it from the handle table.
void CloseUrl(UrlHandle *url) {
  if (url->root) url->root->children.erase(url);
  delete url;
}

}  // namespace

extern "C" int32_t InternetCombineUrlW(const char16_t *base, const char16_t *relative, char16_t *buffer,
                                       uint32_t *length, uint32_t flags) {
  std::string base8, relative8;
  if (!relative || !length || flags != 0) return SetError(ZAN_INET_ERROR_BAD_ARGUMENT), 0;
  if ((base && !platform::Utf16ToUtf8(base, base8)) || !platform::Utf16ToUtf8(relative, relative8)) {
    return SetError(ZAN_INET_ERROR_INVALID_URL), 0;
  }
  try {
    CURLU *u = curl_url();
    if (!u) return SetError(ZAN_INET_ERROR_NO_MEMORY), 0;
    char *whole = nullptr;
    // Setting a second URL on a handle that holds one resolves it as a reference
    // (RFC 3986). libcurl resolves an empty or fragment-only reference against the
    // base's folder, so those two keep the base and only replace its fragment.
    bool ok = base8.empty() || curl_url_set(u, CURLUPART_URL, base8.c_str(), CURLU_ALLOW_SPACE) == CURLUE_OK;
    if (ok && !base8.empty() && (relative8.empty() || relative8[0] == '#')) {
      const char *fragment = relative8.empty() ? nullptr : relative8.c_str() + 1;
      ok = curl_url_set(u, CURLUPART_FRAGMENT, fragment, 0) == CURLUE_OK;
    } else if (ok) {
      ok = curl_url_set(u, CURLUPART_URL, relative8.c_str(), CURLU_ALLOW_SPACE) == CURLUE_OK;
    }
    ok = ok && curl_url_get(u, CURLUPART_URL, &whole, 0) == CURLUE_OK;
    std::u16string result;
    if (ok) ok = platform::Utf8ToUtf16(whole, result);
    curl_free(whole);
    curl_url_cleanup(u);
    if (!ok) return SetError(ZAN_INET_ERROR_INVALID_URL), 0;
    uint32_t needed = static_cast<uint32_t>(result.size() + 1);
    // A null buffer takes this path whatever *length holds, so a caller can ask for the size
    // first.
    if (!buffer || *length < needed) {
      *length = needed;
      return SetError(ZAN_INET_ERROR_BUFFER_TOO_SMALL), 0;
    }
    result.copy(buffer, result.size());
    buffer[result.size()] = u'\0';
    *length = needed - 1;
    return 1;
  } catch (const std::bad_alloc &) {
    return SetError(ZAN_INET_ERROR_NO_MEMORY), 0;
  }
}

// Creates the root whose agent, proxy, offline flag and settings apply to the URLs opened under
// it. The fourth parameter is ignored. The unique_ptr owns the root until it is in the handle
// table, so an earlier failure frees it.
extern "C" HINTERNET InternetOpenW(const char16_t *agent, uint32_t accessType, const char16_t *proxy,
                                   const char16_t *, uint32_t flags) {
  if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
      accessType != INTERNET_OPEN_TYPE_PROXY) {
    return SetError(ZAN_INET_ERROR_BAD_ARGUMENT), nullptr;
  }
  if (!GlobalInit()) return SetError(ZAN_INET_ERROR_NO_MEMORY), nullptr;
  try {
    std::unique_ptr<RootHandle> root(new RootHandle);
    if ((agent && !platform::Utf16ToUtf8(agent, root->agent)) || (proxy && !platform::Utf16ToUtf8(proxy, root->proxy.proxy))) {
      return SetError(ZAN_INET_ERROR_BAD_ARGUMENT), nullptr;
    }
    // Tested after conversion, so a null proxy and an empty string are refused alike.
    if (accessType == INTERNET_OPEN_TYPE_PROXY && root->proxy.proxy.empty()) {
      return SetError(ZAN_INET_ERROR_BAD_ARGUMENT), nullptr;
    }
    root->proxy.accessType = accessType;
    root->offline = (flags & INTERNET_FLAG_OFFLINE) != 0;
    root->settings = ReadSettings();
    AddHandle(root.get());
    return root.release();
  } catch (const std::bad_alloc &) {
    return SetError(ZAN_INET_ERROR_NO_MEMORY), nullptr;
  }
}

// Opens a URL from one of two sources: an offline root reads only the cache, any other starts a
// transfer. Extra headers are refused unless null or empty, and the last three parameters are
// ignored.
extern "C" HINTERNET InternetOpenUrlW(HINTERNET rootHandle, const char16_t *url, const char16_t *headers,
                                      uint32_t, uint32_t, uintptr_t) {
  RootHandle *root = static_cast<RootHandle *>(FindHandle(rootHandle, HandleKind::Root));
  if (!root) return SetError(ZAN_INET_ERROR_BAD_HANDLE), nullptr;
  if (!url || (headers && *headers)) return SetError(ZAN_INET_ERROR_BAD_ARGUMENT), nullptr;
  try {
    std::string given, normal, scheme;
    if (!platform::Utf16ToUtf8(url, given) || !Normalise(given, normal, scheme)) {
      return SetError(ZAN_INET_ERROR_INVALID_URL), nullptr;
    }
    // Checked before the sources part, so a scheme the settings bar is refused even when an entry
    // for it is cached.
    if (!SchemeAllowed(root->settings, scheme)) return SetError(ZAN_INET_ERROR_SCHEME), nullptr;
    std::unique_ptr<UrlHandle> handle(new UrlHandle);
    handle->scheme = scheme;
    if (root->offline) {
      if (!OpenCacheEntry(root->settings.cacheDir, normal, root->settings.maxSize, handle->entry)) {
        return SetError(ZAN_INET_ERROR_NOT_CACHED), nullptr;
      }
    } else {
      handle->transfer.reset(new Transfer);
      uint32_t error = handle->transfer->Start(root->settings, root->proxy, root->agent, normal, scheme);
      if (error != 0) return SetError(error), nullptr;
    }
    handle->root = root;
    root->children.insert(handle.get());
    AddHandle(handle.get());
    return handle.release();
  } catch (const std::bad_alloc &) {
    return SetError(ZAN_INET_ERROR_NO_MEMORY), nullptr;
  }
}

// Reads from the running transfer if the handle has one, otherwise from the cache entry. For an
// entry, success with *read at 0 means the end was reached or count was 0.
extern "C" int32_t InternetReadFile(HINTERNET file, void *buffer, uint32_t count, uint32_t *read) {
  UrlHandle *url = static_cast<UrlHandle *>(FindHandle(file, HandleKind::Url));
  if (!url) return SetError(ZAN_INET_ERROR_BAD_HANDLE), 0;
  if (!read || (!buffer && count > 0)) return SetError(ZAN_INET_ERROR_BAD_ARGUMENT), 0;
  *read = 0;
  if (url->transfer) {
    try {
      uint32_t error = url->transfer->Read(buffer, count, read);
      if (error != 0) return SetError(error), 0;
      return 1;
    } catch (const std::bad_alloc &) {
      return SetError(ZAN_INET_ERROR_NO_MEMORY), 0;
    }
  }
  // Limits the request to what is left of the body: with size 10, position 8 and count 4, want is
  // 2. The next call finds 0 left, skips the loop and succeeds with nothing read.
  int64_t left = url->entry.size - url->position;
  size_t want = static_cast<size_t>(left < static_cast<int64_t>(count) ? left : count);
  while (want > 0) {
    // The loop repeats only after an interrupted call; one successful pread ends it, even if
    // short, and the caller reads again for the rest. The position lives in the handle, as pread
    // does not move the descriptor's offset.
    ssize_t n = pread(url->entry.fd, buffer, want, static_cast<off_t>(url->entry.bodyStart + url->position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return SetError(ZAN_INET_ERROR_TRANSFER), 0;  // the entry shrank under us
    url->position += n;
    *read = static_cast<uint32_t>(n);
    break;
  }
  return 1;
}

// Moves the read position of a cached http or https entry; a handle with a transfer is refused. A
// refused move leaves the position as it was.
extern "C" uint32_t InternetSetFilePointer(HINTERNET file, int32_t distance, int32_t *high, uint32_t method,
                                           uintptr_t) {
  UrlHandle *url = static_cast<UrlHandle *>(FindHandle(file, HandleKind::Url));
  if (!url) return SetError(ZAN_INET_ERROR_BAD_HANDLE), kFailedPosition;
  if (url->transfer || (url->scheme != "http" && url->scheme != "https")) {
    return SetError(ZAN_INET_ERROR_NOT_SEEKABLE), kFailedPosition;
  }
  // Distances are 32 bits only: high must be null or point to 0, and is never written.
  if ((high && *high != 0) || method > 2) return SetError(ZAN_INET_ERROR_BAD_ARGUMENT), kFailedPosition;
  // Method 0 counts from the start, 1 from the current position, 2 from the end. With size 100,
  // method 2 and distance -10 the target is 90; distance 0 gives 100, which is allowed, and 1
  // gives 101, which is refused.
  int64_t from = method == 0 ? 0 : method == 1 ? url->position : url->entry.size;
  int64_t target = from + distance;
  if (target < 0 || target > url->entry.size) return SetError(ZAN_INET_ERROR_BAD_POSITION), kFailedPosition;
  url->position = target;
  return static_cast<uint32_t>(target);
}

// Accepts both kinds of handle. The handle leaves the table before its object is deleted, so a
// later lookup cannot return freed memory.
extern "C" int32_t InternetCloseHandle(HINTERNET handle) {
  Handle *h = FindHandle(handle, HandleKind::Url);
  if (!h) h = FindHandle(handle, HandleKind::Root);
  if (!h || !RemoveHandle(h)) return SetError(ZAN_INET_ERROR_BAD_HANDLE), 0;
  if (h->kind == HandleKind::Url) {
    CloseUrl(static_cast<UrlHandle *>(h));
    return 1;
  }
  RootHandle *root = static_cast<RootHandle *>(h);
  // CloseUrl erases the child from this very set, so each round takes begin() afresh rather than
  // keeping an iterator that the erase would invalidate. The root must outlive its children, since
  // CloseUrl reaches back into it.
  while (!root->children.empty()) {
    UrlHandle *child = *root->children.begin();
    RemoveHandle(child);
    CloseUrl(child);
  }
  delete root;
  return 1;
}

extern "C" uint32_t ZanInternetGetLastError(void) { return LastError(); }

extern "C" const char *ZanInternetGetLastTransferFailure(void) { return TransferFailure().c_str(); }
