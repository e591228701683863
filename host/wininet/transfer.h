// transfer.h: one online transfer over libcurl, read as a stream and written to the cache.
#ifndef ZAN_WININET_TRANSFER_H
#define ZAN_WININET_TRANSFER_H

#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "cache.h"
#include "settings.h"

namespace inet {

// How the root handle reaches the network.
struct ProxyChoice {
  uint32_t accessType = 0;  // INTERNET_OPEN_TYPE_*
  std::string proxy;        // for INTERNET_OPEN_TYPE_PROXY
};

// A running download. Bytes reach the caller only through Read, and the cache
// entry is completed only when the whole resource has arrived without error.
class Transfer {
 public:
  Transfer() = default;
  Transfer(const Transfer &) = delete;
  Transfer &operator=(const Transfer &) = delete;
  ~Transfer();

  // Starts the transfer of url (already normalised; its scheme allowed) and waits
  // until the response has begun: 0, or a ZAN_INET_ERROR_ code.
  uint32_t Start(const Settings &settings, const ProxyChoice &proxy, const std::string &agent,
                 const std::string &url, const std::string &scheme);
  // Delivers up to count bytes into buffer; *read is 0 at the end: 0, or an error code.
  uint32_t Read(void *buffer, uint32_t count, uint32_t *read);

 private:
  static size_t OnBody(char *data, size_t size, size_t count, void *self);
  static size_t OnHeader(char *data, size_t size, size_t count, void *self);
  void Pump();
  void Finish(CURLcode result);
  uint32_t ErrorOf(CURLcode result) const;
  // error in words, with the figures that caused it; recorded for the thread.
  void RecordFailure(uint32_t error) const;
  int64_t ExpiryFromHeaders() const;

  CURL *easy_ = nullptr;
  CURLM *multi_ = nullptr;
  bool attached_ = false;       // easy_ is in multi_
  std::string pending_;         // arrived since the reader last caught up; none of it in the entry yet
  size_t pendingStart_ = 0;     // first unread byte of pending_
  bool done_ = false;
  bool paused_ = false;         // the body callback paused the transfer
  uint32_t error_ = 0;          // why the transfer failed, once done
  int64_t received_ = 0;
  int64_t maxSize_ = 0;
  long lowSpeedLimit_ = 0, lowSpeedTime_ = 0, connectTimeout_ = 0;
  std::string status_;          // the latest response's status and reason: "404 Not Found"
  bool tooLarge_ = false;
  bool outOfMemory_ = false;    // a body piece could not be kept
  int64_t minLifetime_ = 0;
  int64_t defaultLifetime_ = 0;
  CacheWriter writer_;
  bool caching_ = false;
  bool lengthSeen_ = false;     // the body's announced length went to writer_
  // Freshness headers of the latest response (redirects start them afresh).
  bool noCache_ = false;
  int64_t maxAge_ = -1;
  int64_t expires_ = -1;
  int64_t date_ = -1;
};

}  // namespace inet

#endif  // ZAN_WININET_TRANSFER_H
