// Preloaded into the tool (LD_PRELOAD): ZAN_CREATE_FAILS=N makes the Nth exclusive create of a
// ".zanhost-" name (a waiting output's temporary file) fail as on a full disk.
#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using OpenFn = int (*)(const char *, int, ...);
std::atomic<long> creates{0};

}  // namespace

extern "C" __attribute__((visibility("default"))) int open64(const char *path, int flags, ...) {
  static const OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open64"));
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static const char *const failing = getenv("ZAN_CREATE_FAILS");
  if (failing && (flags & O_EXCL) && strstr(path, "/.zanhost-") && ++creates == atol(failing)) {
    errno = ENOSPC;
    return -1;
  }
  return real(path, flags, mode);
}
