// A driver for the tool's tests: the real driver (libznpcx.so beside it), with one behaviour
// changed as ZAN_WRAPPED_DRIVER says, to reach failures that the real driver meets only on a
// failing disk.
//   close-fails     every document close reports RC_CLOSE_FAILED through ZanPcxError
//   close-fails@N   the same from the Nth document close on
//   stall-write=F   the first page write creates the file F and then waits for a signal
//   stall-write@N=F the same at the Nth page write
//   pause-write=F   the first page write creates the file F, waits until F is removed, then writes
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "znpcx.h"

namespace {

ZanEntryPoint real[DRIVER_SLOT_COUNT];
std::set<PcxDocument *> &Closed() {
  static std::set<PcxDocument *> closed;
  return closed;
}

std::string Mode() {
  const char *mode = getenv("ZAN_WRAPPED_DRIVER");
  return mode ? mode : "";
}

// The N of a mode's "@N" (1 without one).
int Nth(const std::string &mode) {
  const size_t at = mode.find('@');
  return at == std::string::npos ? 1 : atoi(mode.c_str() + at + 1);
}

int32_t ZAN_CALL CloseAndFail(PcxDocument *doc) {
  static int closes = 0;
  int32_t rc = reinterpret_cast<decltype(&ZanPcxDocClose)>(real[SLOT_DOC_CLOSE])(doc);
  if (++closes >= Nth(Mode())) Closed().insert(doc);
  return rc;
}

int32_t ZAN_CALL ErrorAfterClose(PcxDocument *doc) {
  if (Closed().count(doc)) return RC_CLOSE_FAILED;
  return reinterpret_cast<decltype(&ZanPcxError)>(real[SLOT_PCX_ERROR])(doc);
}

int32_t ZAN_CALL StallingWrite(PcxPage *page, const void *buffer, int32_t count) {
  static int writes = 0;
  const std::string mode = Mode();
  if (++writes < Nth(mode.substr(0, mode.find('='))))
    return reinterpret_cast<decltype(&ZanPcxPageWrite)>(real[SLOT_PAGE_WRITE])(page, buffer, count);
  const std::string mark = mode.substr(mode.find('=') + 1);
  close(open(mark.c_str(), O_WRONLY | O_CREAT, 0600));
  for (;;) pause();
}

int32_t ZAN_CALL PausingWrite(PcxPage *page, const void *buffer, int32_t count) {
  static bool paused = false;
  if (!paused) {
    paused = true;
    const std::string mark = Mode().substr(strlen("pause-write="));
    close(open(mark.c_str(), O_WRONLY | O_CREAT, 0600));
    while (access(mark.c_str(), F_OK) == 0) usleep(5000);
  }
  return reinterpret_cast<decltype(&ZanPcxPageWrite)>(real[SLOT_PAGE_WRITE])(page, buffer, count);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t ZAN_CALL ZanIFSetupEx(int32_t *count, ZanEntryPoint *fns,
                                                                              int32_t slotCount) {
  Dl_info self;
  if (!dladdr(reinterpret_cast<void *>(&ZanIFSetupEx), &self)) return RC_NOT_AVAILABLE;
  std::string path = self.dli_fname;
  path = path.substr(0, path.rfind('/') + 1) + "libznpcx.so";
  void *driver = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto setup = driver ? reinterpret_cast<decltype(&ZanIFSetupEx)>(dlsym(driver, "ZanIFSetupEx")) : nullptr;
  if (!setup) return RC_NOT_AVAILABLE;
  int32_t rc = setup(count, real, DRIVER_SLOT_COUNT);
  if (rc != RC_OK) return rc;
  const std::string mode = Mode();
  for (int32_t i = 0; i < slotCount && i < DRIVER_SLOT_COUNT; ++i) fns[i] = real[i];
  if (mode.rfind("close-fails", 0) == 0 && slotCount > SLOT_PCX_ERROR) {
    fns[SLOT_DOC_CLOSE] = reinterpret_cast<ZanEntryPoint>(&CloseAndFail);
    fns[SLOT_PCX_ERROR] = reinterpret_cast<ZanEntryPoint>(&ErrorAfterClose);
  }
  if (mode.rfind("stall-write", 0) == 0 && slotCount > SLOT_PAGE_WRITE)
    fns[SLOT_PAGE_WRITE] = reinterpret_cast<ZanEntryPoint>(&StallingWrite);
  if (mode.rfind("pause-write=", 0) == 0 && slotCount > SLOT_PAGE_WRITE)
    fns[SLOT_PAGE_WRITE] = reinterpret_cast<ZanEntryPoint>(&PausingWrite);
  return RC_OK;
}
