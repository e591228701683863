// Loading the driver: dlopen, ZanIFSetupEx, and the DriverFns slots; nothing is linked from it.
#include "driver.h"

#include <dlfcn.h>
#include <unistd.h>

#include "failure.h"

namespace zanhost {

namespace {

// Fn is deduced from the Driver member, so the cast gives the entry whatever signature that member
// has. The compiler cannot notice a wrong pairing, so slot and member must stand for the same
// function. An empty slot fails here, at load, before a command can call through it.
template <typename Fn>
void Take(const ZanEntryPoint *fns, int slot, Fn &into, const std::string &path) {
  into = reinterpret_cast<Fn>(fns[slot]);
  if (!into) FailPlain("the driver left slot " + std::to_string(slot) + " of its entry table empty", path);
}

}  // namespace

std::string DefaultDriverPath(const char *argv0) {
  std::string self = argv0 ? argv0 : "";
  // The folder keeps its slash: "/opt/z/bin/tool" gives "/opt/z/bin/", and a bare "tool" gives
  // "./". With a slash in the name, dlopen takes it as a path and does not search the library
  // folders.
  size_t slash = self.rfind('/');
  std::string folder = slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1);
  std::string beside = folder + "libznpcx.so";
  // Installed, the program lies in bin/ and the driver in its folder below the library folder.
  return access(beside.c_str(), F_OK) == 0 ? beside : folder + ZANHOST_LIBRARY_FOLDER "/libznpcx.so";
}

Driver LoadDriver(const std::string &path) {
  Driver d;
  d.path = path;
  // RTLD_NOW resolves the driver's undefined functions here, so a missing one fails the load and
  // not a later call.
  d.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!d.library) FailPlain(std::string("cannot load the driver (") + dlerror() + ")", path);
  auto setupEx = reinterpret_cast<decltype(&ZanIFSetupEx)>(dlsym(d.library, "ZanIFSetupEx"));
  if (!setupEx) FailPlain("the library exports no ZanIFSetupEx", path);
  // Zeroed, so that a slot ZanIFSetupEx leaves alone stays null and Take refuses it.
  ZanEntryPoint fns[DRIVER_SLOT_COUNT] = {};
  int32_t reported = 0;
  int32_t rc = setupEx(&reported, fns, DRIVER_SLOT_COUNT);
  if (rc != RC_OK) Fail("ZanIFSetupEx failed", rc, path);
  Take(fns, SLOT_PCX_NEW, d.pcxNew, path);
  Take(fns, SLOT_PCX_FREE, d.pcxFree, path);
  Take(fns, SLOT_PCX_ERROR, d.error, path);
  Take(fns, SLOT_DOC_OPEN, d.docOpen, path);
  Take(fns, SLOT_DOC_CLOSE, d.docClose, path);
  Take(fns, SLOT_DOC_TAGS, d.docTags, path);
  Take(fns, SLOT_DOC_PAGE_COUNT, d.docPageCount, path);
  Take(fns, SLOT_DOC_PAGE_DELETE, d.docPageDelete, path);
  Take(fns, SLOT_PAGE_OPEN, d.pageOpen, path);
  Take(fns, SLOT_PAGE_CLOSE, d.pageClose, path);
  Take(fns, SLOT_PAGE_TAGS, d.pageTags, path);
  Take(fns, SLOT_PAGE_READ, d.pageRead, path);
  Take(fns, SLOT_PAGE_WRITE, d.pageWrite, path);
  Take(fns, SLOT_GET_IOFNS, d.getIOFns, path);
  return d;
}

}  // namespace zanhost
