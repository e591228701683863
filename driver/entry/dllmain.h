// dllmain.h: the library entry point the system loader calls.
#ifndef ZAN_DRIVER_DLLMAIN_H
#define ZAN_DRIVER_DLLMAIN_H

#include "platform/win32.h"

// Counts process attaches; a detach with no attach left fails.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

#endif  // ZAN_DRIVER_DLLMAIN_H
