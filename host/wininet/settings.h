// settings.h: the documented settings of the library, read from the environment.
#ifndef ZAN_WININET_SETTINGS_H
#define ZAN_WININET_SETTINGS_H

#include <cstdint>
#include <string>

namespace inet {

// One snapshot of every setting, taken when a root handle opens.
struct Settings {
  std::string cacheDir;        // cache folder; empty when none can be named
  std::string caFile;          // PEM file of trusted authorities; empty: the system's store
  bool allowHttp = true;       // schemes allowed
  bool allowHttps = true;
  bool allowFtp = true;
  long maxRedirects = 10;      // redirects followed, 0 to 10
  long connectTimeout = 30;    // seconds
  long lowSpeedLimit = 1024;   // bytes per second ...
  long lowSpeedTime = 60;      // ... for this many seconds ends a transfer
  int64_t maxSize = 256 << 20;   // largest resource accepted, bytes
  int64_t cacheLimit = int64_t(1) << 30;  // bytes all cache entries may hold together
  int64_t minFree = 64 << 20;    // bytes a fill leaves free on the cache's file system
  int64_t defaultLifetime = 3600;  // seconds fresh without a lifetime in the response
  int64_t minLifetime = 60;        // seconds every new entry stays fresh at least
};

// Reads the settings from the environment, each malformed value leaving its default.
Settings ReadSettings();
// True when scheme (lower case, without ':') is allowed.
bool SchemeAllowed(const Settings &settings, const std::string &scheme);

}  // namespace inet

#endif  // ZAN_WININET_SETTINGS_H
