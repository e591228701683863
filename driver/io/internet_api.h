// internet_api.h: the six functions of the Internet library "WININET", as the
// driver looks them up by name with GetProcAddress. On Windows they are the
// system's own; on Linux our libwininet.so exports the same names and types.
#ifndef ZAN_IO_INTERNET_API_H
#define ZAN_IO_INTERNET_API_H

#include <cstdint>

#include "platform/win32.h"

// A root or URL handle of the Internet library.
typedef void *InternetHandle;

#define ZAN_INTERNET_OPEN_TYPE_PRECONFIG 0u  // system proxy settings
#define ZAN_INTERNET_FLAG_OFFLINE 0x1000000u  // serve from the Internet cache only

// "InternetCombineUrlW": resolves relative against base into buffer (length in units).
typedef BOOL(WINAPI *InternetCombineUrlWFn)(LPCWSTR base, LPCWSTR relative, LPWSTR buffer, LPDWORD length,
                                            DWORD flags);
// "InternetOpenW": a root handle, or null.
typedef InternetHandle(WINAPI *InternetOpenWFn)(LPCWSTR agent, DWORD accessType, LPCWSTR proxy,
                                                LPCWSTR proxyBypass, DWORD flags);
// "InternetOpenUrlW": an opened URL, or null.
typedef InternetHandle(WINAPI *InternetOpenUrlWFn)(InternetHandle root, LPCWSTR url, LPCWSTR headers,
                                                   DWORD headersLength, DWORD flags, uintptr_t context);
// "InternetReadFile": success flag; *read is 0 at the end of the resource.
typedef BOOL(WINAPI *InternetReadFileFn)(InternetHandle file, LPVOID buffer, DWORD count, LPDWORD read);
// "InternetSetFilePointer": the new position, or INVALID_SET_FILE_POINTER.
typedef DWORD(WINAPI *InternetSetFilePointerFn)(InternetHandle file, LONG distance, PLONG high, DWORD method,
                                                uintptr_t context);
// "InternetCloseHandle": closes a URL or root handle.
typedef BOOL(WINAPI *InternetCloseHandleFn)(InternetHandle handle);

#endif  // ZAN_IO_INTERNET_API_H
