// The library entry point: it only counts process attaches.
#include "entry/dllmain.h"

#include <cstdint>

namespace {
// Process-wide; only the loader's serialised attach and detach calls change it.
int32_t attachCount = 0;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      ++attachCount;
      return TRUE;
    case DLL_PROCESS_DETACH:
      if (attachCount <= 0) return FALSE;
      --attachCount;
      return TRUE;
    default:
      return TRUE;
  }
}
