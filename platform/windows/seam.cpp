// The Win32 calls of the driver on Windows: a fault check, then the system's function.
// This file sees the system's names, not the redirections of seam.h.
#define ZAN_PLATFORM_WINDOWS_SEAM_H
#include <windows.h>

#include <atomic>

#include "fault_injection.h"
#include "message_box_capture.h"

namespace {
// Null means no hook, and message boxes then go to the system. It is atomic because one thread may
// swap the hook while another is showing a message.
std::atomic<MessageBoxCapture> capture{nullptr};
}  // namespace

extern "C" {

// The three allocators share the fault kind Memory, so a fault aimed at it can strike in whichever
// of them is called next. A hit returns before the heap is touched, so there is nothing to free.
LPVOID WINAPI ZanHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (PlatformFaultHit(PlatformCall::Memory)) return nullptr;
  return HeapAlloc(heap, flags, bytes);
}

HLOCAL WINAPI ZanLocalAlloc(UINT flags, SIZE_T bytes) {
  if (PlatformFaultHit(PlatformCall::Memory)) return nullptr;
  return LocalAlloc(flags, bytes);
}

HGLOBAL WINAPI ZanGlobalAlloc(UINT flags, SIZE_T bytes) {
  if (PlatformFaultHit(PlatformCall::Memory)) return nullptr;
  return GlobalAlloc(flags, bytes);
}

HANDLE WINAPI ZanCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD attributes, HANDLE templateFile) {
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so the simulated failure must
  // do the same to be noticed by callers.
  if (PlatformFaultHit(PlatformCall::Open)) return INVALID_HANDLE_VALUE;
  return CreateFileW(path, access, share, security, disposition, attributes, templateFile);
}

BOOL WINAPI ZanReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  // On a hit neither the buffer nor the count behind read is written, and the file position stays
  // put.
  if (PlatformFaultHit(PlatformCall::Read)) return FALSE;
  return ReadFile(file, buffer, count, read, overlapped);
}

BOOL WINAPI ZanWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  if (PlatformFaultHit(PlatformCall::Write)) return FALSE;
  return WriteFile(file, buffer, count, written, overlapped);
}

BOOL WINAPI ZanSetEndOfFile(HANDLE file) {
  // Changing the file's length counts as a write, under the same fault kind as ZanWriteFile.
  if (PlatformFaultHit(PlatformCall::Write)) return FALSE;
  return SetEndOfFile(file);
}

DWORD WINAPI ZanSetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  // A hit leaves both the position and *distanceHigh as they were.
  if (PlatformFaultHit(PlatformCall::Seek)) return INVALID_SET_FILE_POINTER;
  return SetFilePointer(file, distance, distanceHigh, method);
}

BOOL WINAPI ZanCloseHandle(HANDLE object) {
  // A hit skips the real close, so the handle stays open and still belongs to the caller.
  if (PlatformFaultHit(PlatformCall::Close)) return FALSE;
  return CloseHandle(object);
}

BOOL WINAPI ZanDeleteFileW(LPCWSTR path) {
  if (PlatformFaultHit(PlatformCall::Delete)) return FALSE;
  return DeleteFileW(path);
}

HMODULE WINAPI ZanLoadLibraryW(LPCWSTR name) {
  if (PlatformFaultHit(PlatformCall::Module)) return nullptr;
  return LoadLibraryW(name);
}

FARPROC WINAPI ZanGetProcAddress(HMODULE module, LPCSTR name) {
  // Shares its fault kind with ZanLoadLibraryW, so a lookup can fail after the load has succeeded.
  if (PlatformFaultHit(PlatformCall::Module)) return nullptr;
  return GetProcAddress(module, name);
}

int WINAPI ZanMultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out, int units) {
  // Zero is the failure result of both conversions, whether they convert or only measure.
  if (PlatformFaultHit(PlatformCall::Text)) return 0;
  return MultiByteToWideChar(codePage, flags, text, bytes, out, units);
}

int WINAPI ZanWideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int units, LPSTR out, int bytes,
                                  LPCSTR defaultChar, LPBOOL usedDefault) {
  if (PlatformFaultHit(PlatformCall::Text)) return 0;
  return WideCharToMultiByte(codePage, flags, text, units, out, bytes, defaultChar, usedDefault);
}

DWORD WINAPI ZanGetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) {
  if (PlatformFaultHit(PlatformCall::Version)) return 0;
  return GetFileVersionInfoSizeA(path, handle);
}

BOOL WINAPI ZanGetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, LPVOID data) {
  if (PlatformFaultHit(PlatformCall::Version)) return FALSE;
  return GetFileVersionInfoA(path, handle, size, data);
}

BOOL WINAPI ZanVerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID *value, PUINT length) {
  if (PlatformFaultHit(PlatformCall::Version)) return FALSE;
  return VerQueryValueA(block, subBlock, value, length);
}

int WINAPI ZanMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  // The hook is loaded once into a local, so a concurrent reset to null cannot come between test
  // and call. It gets non-null strings, with "Error" standing in for a null caption as in the
  // system's box, and its result is returned as the pressed button.
  if (MessageBoxCapture hook = capture.load()) return hook(text ? text : "", caption ? caption : "Error", style);
  return MessageBoxA(owner, text, caption, style);
}

// Sets the mode of the calling thread only, where the system's SetErrorMode changes the whole
// process. If the mode is refused, nothing changes and the mode still in force is returned.
UINT WINAPI ZanSetErrorMode(UINT mode) {
  DWORD former = 0;
  if (!SetThreadErrorMode(mode, &former)) return GetThreadErrorMode();
  return former;
}

}  // extern "C"

// Returns the former hook, so a caller can put it back later; passing null restores the system's
// box.
MessageBoxCapture SetMessageBoxCapture(MessageBoxCapture next) { return capture.exchange(next); }
