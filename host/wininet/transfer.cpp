// Online transfers: libcurl's multi interface driven from the reader's calls.
#include "transfer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <new>

#include "handles.h"
#include "wininet_zan.h"

namespace inet {
namespace {

const long kReceivePiece = 256 * 1024;    // bytes libcurl receives at most per call
// Unread bytes held before the transfer pauses: memory stays flat whatever the size, and
// the bytes are still in the processor's cache when the reader and the cache file take them.
const size_t kPendingLimit = 512 * 1024;

std::string Lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string &text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

std::string ProtocolList(const Settings &s) {
  std::string list;
  if (s.allowHttp) list += "http,";
  if (s.allowHttps) list += "https,";
  if (s.allowFtp) list += "ftp,";
  if (!list.empty()) list.pop_back();
  return list;
}

}  // namespace

Transfer::~Transfer() {
  if (attached_) curl_multi_remove_handle(multi_, easy_);
  if (easy_) curl_easy_cleanup(easy_);
  if (multi_) curl_multi_cleanup(multi_);
  // A transfer closed before its end leaves no entry: writer_ discards its file.
}

uint32_t Transfer::Start(const Settings &settings, const ProxyChoice &proxy, const std::string &agent,
                         const std::string &url, const std::string &scheme) {
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (!easy_ || !multi_) return ZAN_INET_ERROR_NO_MEMORY;
  SetTransferFailure("");
  maxSize_ = settings.maxSize;
  lowSpeedLimit_ = settings.lowSpeedLimit;
  lowSpeedTime_ = settings.lowSpeedTime;
  connectTimeout_ = settings.connectTimeout;
  minLifetime_ = settings.minLifetime;
  defaultLifetime_ = settings.defaultLifetime;
  std::string protocols = ProtocolList(settings);

  CURL *e = easy_;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols.c_str());
  // Redirects stay within the scheme the caller asked for: no https-to-http, no file:.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, settings.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, settings.maxRedirects);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, settings.connectTimeout);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedLimit);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, settings.lowSpeedTime);
  curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, settings.lowSpeedTime);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxSize));
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!settings.caFile.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char *>(nullptr));
  }
  if (!agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
  if (proxy.accessType == INTERNET_OPEN_TYPE_DIRECT) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  if (proxy.accessType == INTERNET_OPEN_TYPE_PROXY) curl_easy_setopt(e, CURLOPT_PROXY, proxy.proxy.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);

  // Large pieces: fewer calls back, and fewer writes to the cache entry.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceivePiece);

  pending_.reserve(kPendingLimit + CURL_MAX_WRITE_SIZE);  // one allocation for the whole transfer
  caching_ = writer_.Begin(settings.cacheDir, url, CacheBounds{settings.cacheLimit, settings.minFree});
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return ZAN_INET_ERROR_NO_MEMORY;
  attached_ = true;

  // The response has begun once its first body bytes are here, or it is complete.
  while (!done_ && pending_.size() == pendingStart_) Pump();
  // A failure after the first bytes surfaces at the read that reaches it.
  if (done_ && error_ != 0 && pending_.size() == pendingStart_) return error_;
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  uint32_t error = 0;
  if (scheme != "ftp" && status >= 400) error = ZAN_INET_ERROR_HTTP_STATUS;
  // A redirect that was not followed (the setting allows none) is no resource.
  else if (scheme != "ftp" && status >= 300) error = ZAN_INET_ERROR_REDIRECT;
  if (error != 0) RecordFailure(error);
  return error;
}

uint32_t Transfer::Read(void *buffer, uint32_t count, uint32_t *read) {
  *read = 0;
  if (count == 0) return 0;
  while (!done_ && pending_.size() == pendingStart_) Pump();
  size_t available = pending_.size() - pendingStart_;
  if (available == 0) {
    // The reader has reached the end of a complete resource: now it becomes an entry.
    if (error_ == 0 && caching_) {
      writer_.Commit(ExpiryFromHeaders());
      caching_ = false;
    }
    return error_;  // 0 at a clean end
  }
  size_t n = std::min<size_t>(available, count);
  memcpy(buffer, pending_.data() + pendingStart_, n);
  pendingStart_ += n;
  if (pendingStart_ == pending_.size()) {
    // All read: the entry takes the whole batch from here in one write, not a copy of its own.
    if (caching_) writer_.Append(pending_.data(), pending_.size());
    pending_.clear();
    pendingStart_ = 0;
  }
  *read = static_cast<uint32_t>(n);
  return 0;
}

size_t Transfer::OnBody(char *data, size_t size, size_t count, void *self) {
  Transfer *t = static_cast<Transfer *>(self);
  size_t n = size * count;
  // The reader is this far behind: wait for it, so memory stays flat whatever the size.
  if (t->pending_.size() - t->pendingStart_ >= kPendingLimit) {
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t->received_ += static_cast<int64_t>(n);
  // A body without a length can grow past what any offset addresses: stop it here.
  if (t->received_ > t->maxSize_) {
    t->tooLarge_ = true;
    return 0;
  }
  if (t->caching_ && !t->lengthSeen_) {
    t->lengthSeen_ = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      t->writer_.Expect(static_cast<int64_t>(length));
    }
  }
  // No exception may cross libcurl's C frames: a failed allocation ends the transfer.
  try {
    t->pending_.append(data, n);
  } catch (const std::bad_alloc &) {
    t->outOfMemory_ = true;
    return 0;
  }
  return n;
}

size_t Transfer::OnHeader(char *data, size_t size, size_t count, void *self) {
  Transfer *t = static_cast<Transfer *>(self);
  size_t n = size * count;
  std::string line(data, n);
  if (line.compare(0, 5, "HTTP/") == 0) {  // a new response: forget the former one's headers
    const size_t space = line.find(' ');
    t->status_ = space == std::string::npos ? "" : Trim(line.substr(space + 1));
    t->noCache_ = false;
    t->maxAge_ = t->expires_ = t->date_ = -1;
    return n;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos) return n;
  std::string name = Lower(Trim(line.substr(0, colon)));
  std::string value = Trim(line.substr(colon + 1));
  if (name == "cache-control") {
    std::string lower = Lower(value);
    size_t start = 0;
    while (start <= lower.size()) {
      size_t comma = lower.find(',', start);
      std::string item = Trim(lower.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (item == "no-cache" || item == "no-store") t->noCache_ = true;
      if (item.compare(0, 8, "max-age=") == 0) {
        std::string digits = item.substr(8);
        if (!digits.empty() && digits.size() <= 12 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          t->maxAge_ = std::stoll(digits);
        }
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else if (name == "expires" || name == "date") {
    time_t when = curl_getdate(value.c_str(), nullptr);
    // An unreadable Expires means "already expired".
    int64_t stamp = when == static_cast<time_t>(-1) ? (name == "expires" ? 0 : -1) : static_cast<int64_t>(when);
    (name == "expires" ? t->expires_ : t->date_) = stamp;
  }
  return n;
}

int64_t Transfer::ExpiryFromHeaders() const {
  int64_t now = static_cast<int64_t>(time(nullptr));
  int64_t lifetime;
  if (noCache_) {
    lifetime = 0;
  } else if (maxAge_ >= 0) {
    lifetime = maxAge_;
  } else if (expires_ >= 0) {
    lifetime = expires_ - (date_ >= 0 ? date_ : now);
  } else {
    lifetime = defaultLifetime_;
  }
  lifetime = std::max(lifetime, minLifetime_);
  return now + lifetime;
}

void Transfer::Pump() {
  if (paused_) {
    paused_ = false;
    curl_easy_pause(easy_, CURLPAUSE_CONT);  // may deliver what it held back at once
    if (pending_.size() != pendingStart_) return;
  }
  int running = 0;
  if (curl_multi_perform(multi_, &running) != CURLM_OK) {
    Finish(CURLE_OUT_OF_MEMORY);
    return;
  }
  int queued = 0;
  while (CURLMsg *msg = curl_multi_info_read(multi_, &queued)) {
    if (msg->msg == CURLMSG_DONE) {
      Finish(msg->data.result);
      return;
    }
  }
  if (pending_.size() == pendingStart_) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
}

void Transfer::Finish(CURLcode result) {
  done_ = true;
  error_ = result == CURLE_OK && !tooLarge_ && !outOfMemory_ ? 0 : ErrorOf(result);
  if (error_ != 0) RecordFailure(error_);
  if (error_ != 0 && caching_) {
    writer_.Discard();
    caching_ = false;
  }
}

void Transfer::RecordFailure(uint32_t error) const {
  std::string words;
  if (error == ZAN_INET_ERROR_HTTP_STATUS && !status_.empty()) {
    words = "the server answered " + status_;
  } else if (error == ZAN_INET_ERROR_TIMEOUT) {
    curl_off_t connected = 0;
    curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connected);
    words = connected == 0 ? "no connection within " + std::to_string(connectTimeout_) + " s"
                           : "timed out after " + std::to_string(lowSpeedTime_) + " s of less than " +
                                 std::to_string(lowSpeedLimit_) + " bytes/s";
  } else if (error == ZAN_INET_ERROR_TOO_LARGE) {
    const int64_t mib = int64_t(1) << 20;
    words = "larger than ZAN_INTERNET_MAX_SIZE (" +
            (maxSize_ % mib == 0 ? std::to_string(maxSize_ / mib) + " MiB" : std::to_string(maxSize_) + " bytes") +
            ")";
  }
  SetTransferFailure(words);
}

uint32_t Transfer::ErrorOf(CURLcode result) const {
  if (outOfMemory_) return ZAN_INET_ERROR_NO_MEMORY;
  if (tooLarge_ || result == CURLE_FILESIZE_EXCEEDED) return ZAN_INET_ERROR_TOO_LARGE;
  long redirects = 0;
  curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &redirects);
  switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return redirects > 0 ? ZAN_INET_ERROR_REDIRECT : ZAN_INET_ERROR_SCHEME;
    case CURLE_TOO_MANY_REDIRECTS:
      return ZAN_INET_ERROR_REDIRECT;
    case CURLE_URL_MALFORMAT:
      return ZAN_INET_ERROR_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return ZAN_INET_ERROR_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ZAN_INET_ERROR_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return ZAN_INET_ERROR_TLS;
    case CURLE_HTTP_RETURNED_ERROR:
      return ZAN_INET_ERROR_HTTP_STATUS;
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return ZAN_INET_ERROR_NOT_FOUND;
    case CURLE_OUT_OF_MEMORY:
      return ZAN_INET_ERROR_NO_MEMORY;
    default:
      return ZAN_INET_ERROR_TRANSFER;
  }
}

}  // namespace inet
