/* wininet_zan.h: our Internet library for Linux (libwininet.so, loaded as "WININET").
 *
 * Six functions with the Win32 Internet library's names and signatures, built
 * over libcurl: URL combination, root handles, opening a URL, reading, moving
 * the read position and closing. Every URL read online is also written to an
 * on-disk cache; a root handle opened with INTERNET_FLAG_OFFLINE serves only
 * complete, fresh cache entries. Plain C; ILP32 like the driver.
 *
 * Settings are read from the environment each time a root handle is opened
 * (InternetOpenW), so one process may use several:
 *
 *   ZAN_INTERNET_CACHE_DIR         cache folder. Default: $XDG_CACHE_HOME/zan-internet when
 *                                  XDG_CACHE_HOME is an absolute path, else
 *                                  $HOME/.cache/zan-internet. Created with mode 0700.
 *   ZAN_INTERNET_CA_FILE           PEM file of certificate authorities to trust in place of
 *                                  the system's store. Certificates and host names are always
 *                                  verified; there is no setting that turns that off.
 *   ZAN_INTERNET_PROTOCOLS         comma-separated schemes allowed, a subset of
 *                                  "http,https,ftp" (the default); other names are ignored.
 *   ZAN_INTERNET_MAX_REDIRECTS     redirects followed, 0 to 10 (default 10; larger values
 *                                  count as 10). A redirect never changes the scheme.
 *   ZAN_INTERNET_CONNECT_TIMEOUT   seconds to connect, TLS and protocol greeting included
 *                                  (default 30).
 *   ZAN_INTERNET_LOW_SPEED_LIMIT   bytes per second ...
 *   ZAN_INTERNET_LOW_SPEED_TIME    ... below which a transfer is ended after this many
 *                                  seconds (defaults 1024 and 60).
 *   ZAN_INTERNET_MAX_SIZE          largest resource accepted, in bytes (default 268435456,
 *                                  256 MiB; ceiling 2147483647, the largest 32-bit offset).
 *   ZAN_INTERNET_CACHE_LIMIT       bytes all entries of the cache folder may hold together
 *                                  (default 1073741824, 1 GiB). After each new entry the least
 *                                  recently used others are removed until the rest fit; a
 *                                  resource larger than the limit is read but not cached.
 *   ZAN_INTERNET_MIN_FREE          bytes a fill leaves free on the cache's file system
 *                                  (default 67108864, 64 MiB). Checked before a fill, against
 *                                  the announced length (whose room is then set aside where
 *                                  the file system can), and every 8 MiB of a body beyond
 *                                  that room; a fill without the room goes on uncached and
 *                                  leaves nothing.
 *   ZAN_INTERNET_DEFAULT_LIFETIME  seconds an entry stays fresh when the response names
 *                                  no lifetime (Cache-Control max-age, Expires) (default 3600).
 *   ZAN_INTERNET_MIN_LIFETIME      seconds every new entry stays fresh at least, so that a
 *                                  resource marked no-cache, no-store or max-age=0 can still
 *                                  be read back offline right after it was fetched (default 60).
 *
 * A malformed or out-of-range number leaves the default in force.
 *
 * Cache entries carry their length and a CRC-32 of their body and are not synced to
 * disk. The length is checked at every offline open, the checksum at the first open
 * after the machine started again (only a crash tears an entry, and a crash ends the
 * boot that wrote it): an entry found torn is removed and fetched again. A fill
 * sweeps the temporary files of writers that died.
 *
 * Failures return FALSE or a null handle; ZanInternetGetLastError() then tells
 * why, with one of the ZAN_INET_ERROR_ codes below. */
#ifndef WININET_ZAN_H
#define WININET_ZAN_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An Internet handle: a root handle or an opened URL. */
typedef void *HINTERNET;

/* InternetOpenW access types. */
#define INTERNET_OPEN_TYPE_PRECONFIG 0 /* proxies from the environment (http_proxy ...) */
#define INTERNET_OPEN_TYPE_DIRECT 1    /* no proxy */
#define INTERNET_OPEN_TYPE_PROXY 3     /* the proxy named by the caller */

/* InternetOpenW flags. */
#define INTERNET_FLAG_OFFLINE 0x1000000u /* serve URLs from the cache only */

/* Why the last call of this thread failed. */
#define ZAN_INET_ERROR_NONE 0
#define ZAN_INET_ERROR_BAD_HANDLE 1       /* not a live handle of the right kind */
#define ZAN_INET_ERROR_BAD_ARGUMENT 2     /* a null or malformed argument */
#define ZAN_INET_ERROR_NO_MEMORY 3
#define ZAN_INET_ERROR_INVALID_URL 4      /* the URL or the combination cannot be parsed */
#define ZAN_INET_ERROR_BUFFER_TOO_SMALL 5 /* the combined URL does not fit */
#define ZAN_INET_ERROR_SCHEME 6           /* the scheme is not allowed */
#define ZAN_INET_ERROR_NOT_CACHED 7       /* offline: no complete, fresh cache entry */
#define ZAN_INET_ERROR_CONNECT 8          /* the host cannot be resolved or reached */
#define ZAN_INET_ERROR_TIMEOUT 9          /* connect timeout, or the transfer was too slow */
#define ZAN_INET_ERROR_TLS 10             /* TLS failed: untrusted or mismatched certificate ... */
#define ZAN_INET_ERROR_REDIRECT 11        /* too many redirects, or one to another scheme */
#define ZAN_INET_ERROR_HTTP_STATUS 12     /* the server answered with a status of 400 or more */
#define ZAN_INET_ERROR_NOT_FOUND 13       /* the server has no such file (ftp) */
#define ZAN_INET_ERROR_TOO_LARGE 14       /* the resource exceeds ZAN_INTERNET_MAX_SIZE */
#define ZAN_INET_ERROR_TRANSFER 15        /* the transfer broke off */
#define ZAN_INET_ERROR_NOT_SEEKABLE 16    /* only cache-served http and https handles move */
#define ZAN_INET_ERROR_BAD_POSITION 17    /* a position before the start or past the end */

/* Resolves relative against base (RFC 3986). *length gives the room of buffer in
 * UTF-16 units, NUL included; on success it becomes the units written, NUL
 * excluded. When the result does not fit, fails with BUFFER_TOO_SMALL and sets
 * *length to the units needed, NUL included. An empty or null base takes relative
 * as an absolute URL. flags must be 0. */
int32_t InternetCombineUrlW(const char16_t *base, const char16_t *relative, char16_t *buffer,
                            uint32_t *length, uint32_t flags);

/* A root handle; with INTERNET_FLAG_OFFLINE it serves only from the cache. The
 * agent names the client in requests. Settings are read now. */
HINTERNET InternetOpenW(const char16_t *agent, uint32_t accessType, const char16_t *proxy,
                        const char16_t *proxyBypass, uint32_t flags);

/* Opens a URL on a root handle. Online: starts the transfer and returns once the
 * response has begun (a status of 400 or more fails). Offline: succeeds only for a
 * URL whose complete copy is in the cache and still fresh. Headers must be null;
 * flags are ignored. */
HINTERNET InternetOpenUrlW(HINTERNET root, const char16_t *url, const char16_t *headers,
                           uint32_t headersLength, uint32_t flags, uintptr_t context);

/* Reads up to count bytes; *read becomes 0 at the end of the resource. An online
 * read that reaches the end stores the resource in the cache. */
int32_t InternetReadFile(HINTERNET file, void *buffer, uint32_t count, uint32_t *read);

/* Moves the read position of a cache-served http or https handle (method 0 from
 * the start, 1 from the current position, 2 from the end); high must be null or
 * point to 0. Returns the new position, or 0xFFFFFFFF (-1) on failure. */
uint32_t InternetSetFilePointer(HINTERNET file, int32_t distance, int32_t *high, uint32_t method,
                                uintptr_t context);

/* Closes a URL handle, or a root handle and every URL handle opened on it. A
 * transfer closed before its end leaves no cache entry. */
int32_t InternetCloseHandle(HINTERNET handle);

/* Why the last failed call of this thread failed: a ZAN_INET_ERROR_ code. Not a
 * Win32 function; the driver never calls it. */
uint32_t ZanInternetGetLastError(void);

/* Why this thread's latest online transfer failed, in words, with the figures a
 * user needs ("404 Not Found", "timed out after 60 s of less than 1024 bytes/s",
 * "larger than ZAN_INTERNET_MAX_SIZE (256 MiB)"); "" when it did not fail. A
 * transfer that fails under the driver's cache fill is followed by an offline open
 * whose code (ZAN_INET_ERROR_NOT_CACHED) hides its own: this keeps it. The text
 * lives until the next transfer of the thread. Not a Win32 function. */
const char *ZanInternetGetLastTransferFailure(void);

#ifdef __cplusplus
}
#endif

#endif /* WININET_ZAN_H */
