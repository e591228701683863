// seam.h: the Win32 calls of the driver that pass through our code on Windows.
//
// Included by win32.h after <windows.h>. Each name below is redirected to a function
// of platform/windows/seam.cpp that asks PlatformFaultHit() first, as the Linux layer
// does, and then calls the system's function; MessageBoxA goes to a capture when one
// is set; SetErrorMode sets the calling thread's mode only (SetThreadErrorMode), so
// that two threads loading libraries at once cannot leave the process in the other's
// mode.
#ifndef ZAN_PLATFORM_WINDOWS_SEAM_H
#define ZAN_PLATFORM_WINDOWS_SEAM_H

#include <windows.h>

extern "C" {
LPVOID WINAPI ZanHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
HLOCAL WINAPI ZanLocalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL WINAPI ZanGlobalAlloc(UINT flags, SIZE_T bytes);
HANDLE WINAPI ZanCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD attributes, HANDLE templateFile);
BOOL WINAPI ZanReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WINAPI ZanWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
BOOL WINAPI ZanSetEndOfFile(HANDLE file);
DWORD WINAPI ZanSetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
BOOL WINAPI ZanCloseHandle(HANDLE object);
BOOL WINAPI ZanDeleteFileW(LPCWSTR path);
HMODULE WINAPI ZanLoadLibraryW(LPCWSTR name);
FARPROC WINAPI ZanGetProcAddress(HMODULE module, LPCSTR name);
int WINAPI ZanMultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out, int units);
int WINAPI ZanWideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int units, LPSTR out, int bytes,
                                  LPCSTR defaultChar, LPBOOL usedDefault);
DWORD WINAPI ZanGetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle);
BOOL WINAPI ZanGetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, LPVOID data);
BOOL WINAPI ZanVerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID *value, PUINT length);
int WINAPI ZanMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
UINT WINAPI ZanSetErrorMode(UINT mode);
}

#define HeapAlloc ZanHeapAlloc
#define LocalAlloc ZanLocalAlloc
#define GlobalAlloc ZanGlobalAlloc
#undef CreateFileW
#define CreateFileW ZanCreateFileW
#define ReadFile ZanReadFile
#define WriteFile ZanWriteFile
#define SetEndOfFile ZanSetEndOfFile
#define SetFilePointer ZanSetFilePointer
#define CloseHandle ZanCloseHandle
#define DeleteFileW ZanDeleteFileW
#define LoadLibraryW ZanLoadLibraryW
#define GetProcAddress ZanGetProcAddress
#define MultiByteToWideChar ZanMultiByteToWideChar
#define WideCharToMultiByte ZanWideCharToMultiByte
#define GetFileVersionInfoSizeA ZanGetFileVersionInfoSizeA
#define GetFileVersionInfoA ZanGetFileVersionInfoA
#define VerQueryValueA ZanVerQueryValueA
#define MessageBoxA ZanMessageBoxA
#define SetErrorMode ZanSetErrorMode

#endif  // ZAN_PLATFORM_WINDOWS_SEAM_H
