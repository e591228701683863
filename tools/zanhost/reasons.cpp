// Reasons for failed opens, in words.
#include "reasons.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "stored_layout.h"

#include "wininet_zan.h"
#include "znpcx.h"
#include "zntiffn_codec.h"

namespace zanhost {

namespace {

void *&InternetLibrary() {
  static void *library = nullptr;
  return library;
}

// The Internet library's last-error codes, in words.
const char *InternetErrorText(uint32_t code) {
  switch (code) {
    case ZAN_INET_ERROR_INVALID_URL: return "the URL cannot be parsed";
    case ZAN_INET_ERROR_SCHEME: return "the URL's scheme is not allowed";
    case ZAN_INET_ERROR_NOT_CACHED: return "offline, and the URL is not in the cache";
    case ZAN_INET_ERROR_CONNECT: return "the host cannot be resolved or reached";
    case ZAN_INET_ERROR_TIMEOUT: return "timed out";
    case ZAN_INET_ERROR_TLS: return "TLS failed (an untrusted or mismatched certificate)";
    case ZAN_INET_ERROR_REDIRECT: return "a redirect was refused (too many, or to another scheme)";
    case ZAN_INET_ERROR_HTTP_STATUS: return "the server answered with an HTTP error status";
    case ZAN_INET_ERROR_NOT_FOUND: return "the server has no such file";
    case ZAN_INET_ERROR_TOO_LARGE: return "the resource is larger than ZAN_INTERNET_MAX_SIZE allows";
    case ZAN_INET_ERROR_TRANSFER: return "the transfer broke off";
    case ZAN_INET_ERROR_NO_MEMORY: return "out of memory";
    default: return nullptr;
  }
}

std::string InternetReason() {
  if (!InternetLibrary()) return "";
  auto lastError = reinterpret_cast<uint32_t (*)()>(dlsym(InternetLibrary(), "ZanInternetGetLastError"));
  auto transferFailure =
      reinterpret_cast<const char *(*)()>(dlsym(InternetLibrary(), "ZanInternetGetLastTransferFailure"));
  const uint32_t code = lastError ? lastError() : 0;
  // The driver fills the cache online and then opens the URL offline: a failed fill shows only
  // as "not in the cache", so the transfer's own words (with its figures) come first.
  const char *words = transferFailure ? transferFailure() : nullptr;
  const bool fromTransfer = code == ZAN_INET_ERROR_NOT_CACHED || code == ZAN_INET_ERROR_HTTP_STATUS ||
                            code == ZAN_INET_ERROR_TIMEOUT || code == ZAN_INET_ERROR_TOO_LARGE;
  if (fromTransfer && words && *words) return words;
  const char *text = InternetErrorText(code);
  return text ? text : "";
}

// The system's reason why the local file cannot be opened as asked, or an empty text.
std::string LocalReason(const std::string &disk, bool forWriting) {
  int fd = open(disk.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return strerror(errno);
  struct stat st;
  const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  close(fd);
  return folder ? strerror(EISDIR) : "";
}

uint32_t Word(const uint8_t *b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// Reads up to size bytes at offset; the count read.
size_t ReadAt(const std::string &disk, int64_t offset, uint8_t *into, size_t size) {
  int fd = open(disk.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = pread(fd, into, size, off_t(offset));
  close(fd);
  return n < 0 ? 0 : size_t(n);
}

std::vector<uint8_t> ReadWhole(const std::string &disk) {
  std::ifstream in(disk, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DocumentReason(const std::string &disk) {
  uint8_t start[8] = {};
  const size_t n = ReadAt(disk, 0, start, sizeof start);
  if (n >= 4 && Word(start) == kDcxMagic) {
    if (n < 8) return "a DCX file without a page table";
    const std::string follow = PagesThatFollow(ReadWhole(disk));
    return "its DCX page table is damaged (the first page at offset " + std::to_string(int32_t(Word(start + 4))) + ")" +
           (follow.empty() ? "" : "; " + follow);
  }
  const std::string lost = LostMagicReason(ReadWhole(disk));
  return lost.empty() ? RefusedHeaderReason(disk, 0) : lost;
}

}  // namespace

void HoldInternetLibrary(const Driver &driver) {
  if (InternetLibrary()) return;
  const size_t slash = driver.path.rfind('/');
  const std::string beside = slash == std::string::npos ? "" : driver.path.substr(0, slash + 1);
  InternetLibrary() = dlopen((beside + "libwininet.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!InternetLibrary()) InternetLibrary() = dlopen("libwininet.so", RTLD_NOW | RTLD_LOCAL);
}

std::string RefusedHeaderReason(const std::string &disk, int64_t offset) {
  uint8_t h[kHeaderSize] = {};
  const size_t n = ReadAt(disk, offset, h, sizeof h);
  if (n == 0 && offset > 0) return "its header lies past the end of the file";
  if (n > 0 && h[0] != 10) return offset > 0 ? "the page's header is not a PCX header" : "not a PCX or DCX file";
  if (n < kHeaderSize) return "too short for a PCX header (" + std::to_string(n) + " of 128 bytes)";
  const int encoding = h[2], bits = h[3], planes = h[65];
  if (encoding != 1) return "an unknown PCX encoding " + std::to_string(encoding) + " (run-length coding is 1)";
  // The driver reads the layouts the codec decodes; a refused header of one of them is refused
  // for a reason this look cannot tell.
  int32_t kinds = 0;
  const PcxRleLayoutKind *kind = PcxRleLayoutKinds(&kinds);
  for (int32_t i = 0; kind && i < kinds; ++i)
    if (kind[i].bitsPerPixel == bits && kind[i].planes == planes) return "";
  return "a PCX layout of " + std::to_string(bits) + (bits == 1 ? " bit" : " bits") + " x " + std::to_string(planes) +
         (planes == 1 ? " plane" : " planes") + ", which the driver does not read";
}

std::string PagesThatFollow(const std::vector<uint8_t> &file) {
  const size_t pages = ScanForPages(file, 4, file.size(), TablePageStarts(file)).size();
  if (pages == 0) return "";
  return std::to_string(pages) + (pages == 1 ? " page header follows" : " page headers follow") +
         ": 'zanhost recover' can get them back";
}

std::string LostMagicReason(const std::vector<uint8_t> &file) {
  if (IsDcx(file) || (file.size() >= kHeaderSize && DriverRefusal(ReadHeaderView(file.data())).empty())) return "";
  const std::string follow = PagesThatFollow(file);
  return follow.empty() ? "" : "not a DCX: its first 4 bytes are not the DCX magic; " + follow;
}

void ExplainOpenFailure(Failure &f, const Location &loc, bool forWriting) {
  if (!f.reason.empty()) return;
  if (loc.where == Where::Url) {
    // A refused document was fetched well; the library's record is of some earlier call.
    if (f.code != RC_BAD_FORMAT) f.reason = InternetReason();
    return;
  }
  // A memory file was read whole into the module: the system has said its piece already.
  if (loc.where == Where::Local) f.reason = LocalReason(loc.disk, forWriting);
  if (f.reason.empty() && f.code == RC_BAD_FORMAT && !loc.disk.empty()) f.reason = DocumentReason(loc.disk);
}

}  // namespace zanhost
