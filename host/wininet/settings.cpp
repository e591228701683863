// The library's settings: environment variables documented in wininet_zan.h.
#include "settings.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace inet {
namespace {

// The value of a numeric variable when it is a whole number within [low, high].
bool Number(const char *name, int64_t low, int64_t high, int64_t &out) {
  const char *text = getenv(name);
  if (!text || !*text) return false;
  // strtoll sets errno only on failure, so a value left by an earlier call would make a good
  // number look bad.
  errno = 0;
  char *end = nullptr;
  long long value = strtoll(text, &end, 10);
  // Too small is refused but too large is capped: with the range 1 to 3600, "0" keeps the default
  // and "5000" gives 3600. A number too big for long long sets errno and is refused, not capped.
  if (errno != 0 || *end != '\0' || value < low) return false;
  out = value > high ? high : value;
  return true;
}

std::string Text(const char *name) {
  const char *text = getenv(name);
  return text ? std::string(text) : std::string();
}

std::string DefaultCacheDir() {
  std::string xdg = Text("XDG_CACHE_HOME");
  // A relative path is passed over, so the folder never depends on the current directory.
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/zan-internet";
  std::string home = Text("HOME");
  if (!home.empty() && home[0] == '/') return home + "/.cache/zan-internet";
  return "";
}

}  // namespace

Settings ReadSettings() {
  Settings s;
  s.cacheDir = Text("ZAN_INTERNET_CACHE_DIR");
  if (s.cacheDir.empty()) s.cacheDir = DefaultCacheDir();
  s.caFile = Text("ZAN_INTERNET_CA_FILE");
  // Being set is what counts: an empty value turns all three schemes off. Names must match
  // exactly, so "https" alone leaves http and ftp off, and a space after a comma spoils the name
  // behind it.
  if (getenv("ZAN_INTERNET_PROTOCOLS")) {
    s.allowHttp = s.allowHttps = s.allowFtp = false;
    std::stringstream list(Text("ZAN_INTERNET_PROTOCOLS"));
    std::string name;
    while (std::getline(list, name, ',')) {
      if (name == "http") s.allowHttp = true;
      if (name == "https") s.allowHttps = true;
      if (name == "ftp") s.allowFtp = true;
    }
  }
  // Holds a value only after Number returns true, so each line reads it only then.
  int64_t n;
  // Redirects above 10 are never followed, whatever the setting says.
  if (Number("ZAN_INTERNET_MAX_REDIRECTS", 0, 10, n)) s.maxRedirects = static_cast<long>(n);
  if (Number("ZAN_INTERNET_CONNECT_TIMEOUT", 1, 3600, n)) s.connectTimeout = static_cast<long>(n);
  if (Number("ZAN_INTERNET_LOW_SPEED_LIMIT", 1, 1 << 30, n)) s.lowSpeedLimit = static_cast<long>(n);
  if (Number("ZAN_INTERNET_LOW_SPEED_TIME", 1, 3600, n)) s.lowSpeedTime = static_cast<long>(n);
  if (Number("ZAN_INTERNET_MAX_SIZE", 0, 2147483647, n)) s.maxSize = n;
  // Widened before the shift, since 1 << 50 would overflow an int.
  if (Number("ZAN_INTERNET_CACHE_LIMIT", 0, int64_t(1) << 50, n)) s.cacheLimit = n;
  if (Number("ZAN_INTERNET_MIN_FREE", 0, int64_t(1) << 50, n)) s.minFree = n;
  if (Number("ZAN_INTERNET_DEFAULT_LIFETIME", 0, int64_t(1) << 40, n)) s.defaultLifetime = n;
  if (Number("ZAN_INTERNET_MIN_LIFETIME", 0, int64_t(1) << 40, n)) s.minLifetime = n;
  return s;
}

bool SchemeAllowed(const Settings &settings, const std::string &scheme) {
  if (scheme == "http") return settings.allowHttp;
  if (scheme == "https") return settings.allowHttps;
  if (scheme == "ftp") return settings.allowFtp;
  // Any other scheme, such as "file", is refused whatever the settings.
  return false;
}

}  // namespace inet
