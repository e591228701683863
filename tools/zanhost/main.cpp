// zanhost: loads the driver as a host does and prints the default document tags.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "znpcx.h"

namespace {

// The driver beside this program, unless a path is given.
std::string DriverPath(int argc, char **argv) {
  if (argc > 1) return argv[1];
  std::string self = argv[0];
  size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1)) + "libznpcx.so";
}

}  // namespace

int main(int argc, char **argv) {
  std::string path = DriverPath(argc, argv);
  void *driver = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!driver) {
    fprintf(stderr, "zanhost: cannot load the driver %s: %s\n", path.c_str(), dlerror());
    return 1;
  }
  auto setupEx = reinterpret_cast<decltype(&ZanIFSetupEx)>(dlsym(driver, "ZanIFSetupEx"));
  if (!setupEx) {
    fprintf(stderr, "zanhost: %s exports no ZanIFSetupEx\n", path.c_str());
    return 1;
  }
  ZanEntryPoint fns[DRIVER_SLOT_COUNT] = {};
  int32_t reported = 0;
  setupEx(&reported, fns, DRIVER_SLOT_COUNT);
  auto pcxNew = reinterpret_cast<decltype(&ZanPcxNew)>(fns[SLOT_PCX_NEW]);
  auto docTags = reinterpret_cast<decltype(&ZanPcxDocTags)>(fns[SLOT_DOC_TAGS]);
  auto pcxFree = reinterpret_cast<decltype(&ZanPcxFree)>(fns[SLOT_PCX_FREE]);
  PcxDocument *doc = nullptr;
  int32_t rc = pcxNew(&doc);
  if (rc != RC_OK) {
    fprintf(stderr, "zanhost: ZanPcxNew failed with %d\n", rc);
    return 1;
  }
  printf("driver %s: %d entry points reported\n", path.c_str(), reported);
  printf("default document tags:\n");
  ZantTagList *tags = docTags(doc);
  for (int32_t i = 0; i < TagListCount(tags); ++i) {
    ZantTag *tag = TagListAt(tags, i);
    int32_t number = 0, type = 0, count = 0, value = 0;
    TagGetNumber(tag, &number);
    TagGetType(tag, &type);
    TagGetCount(tag, &count);
    TagGetValue(tag, &value);
    printf("  tag %5d  type %d  count %d  value %d (0x%X)\n", number, type, count, value,
           static_cast<unsigned>(value));
  }
  pcxFree(doc);
  dlclose(driver);
  return 0;
}
