/* The driver DLL loaded as a Windows host loads it. */
#include <windows.h>
#include <stdio.h>

#include "loader.h"

int32_t(ZAN_CALL *LoadDriverSetup(const char *path))(int32_t *, ZanEntryPoint *, int32_t) {
  HMODULE driver = LoadLibraryA(path);
  if (!driver) {
    fprintf(stderr, "c_host: cannot load %s: error %lu\n", path, (unsigned long)GetLastError());
    return NULL;
  }
  return (int32_t(ZAN_CALL *)(int32_t *, ZanEntryPoint *, int32_t))(void (*)(void))GetProcAddress(driver, "ZanIFSetupEx");
}
