/* The driver library loaded as a Linux host loads it. */
#include <dlfcn.h>
#include <stdio.h>

#include "loader.h"

int32_t(ZAN_CALL *LoadDriverSetup(const char *path))(int32_t *, ZanEntryPoint *, int32_t) {
  void *driver = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!driver) {
    fprintf(stderr, "c_host: cannot load %s: %s\n", path, dlerror());
    return NULL;
  }
  int32_t(ZAN_CALL * setup)(int32_t *, ZanEntryPoint *, int32_t) = NULL;
  *(void **)&setup = dlsym(driver, "ZanIFSetupEx");
  return setup;
}
