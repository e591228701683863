// On Linux the loader knows no DllMain: the shared object's load and unload call it.
#include "entry/dllmain.h"

#if !defined(_WIN32)
namespace {

__attribute__((constructor)) void OnLoad() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }

__attribute__((destructor)) void OnUnload() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }

}  // namespace
#endif
