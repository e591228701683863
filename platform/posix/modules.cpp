// Dynamic loading over dlopen, with the Win32 module-name rule.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "fault_injection.h"
#include "module_names.h"
#include "text_internal.h"
#include "win32.h"

namespace {

// Win32 library loading built on the dl* calls. A requested name becomes an ordered list of
// candidate files, and the first one that opens supplies the module handle. That handle is the
// loader's own, so symbol lookup, release and file-name queries pass it straight back to the
// loader. The only value kept between calls here is the error mode, swapped atomically so that
// each caller gets the setting it replaced.
std::atomic<UINT> errorMode{0};

// Any function of this binary: dladdr on it names the binary holding the platform layer.
void Anchor() {}

HMODULE Open(const std::string &name, int flags) {
  for (const std::string &file : platform::ModuleCandidates(name)) {
    // The first file that opens wins, so a library beside the platform binary hides one of the
    // same name on the loader's path. The callers set the last error.
    if (void *handle = dlopen(file.c_str(), flags)) return handle;
  }
  return nullptr;
}

}  // namespace

namespace platform {

std::string OwnFolder() {
  Dl_info info{};
  // An empty result, also given for a path without a slash, makes ModuleCandidates leave out its
  // folder candidate.
  if (dladdr(reinterpret_cast<void *>(&Anchor), &info) == 0 || !info.dli_fname) return "";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::vector<std::string> ModuleCandidates(const std::string &name) {
  if (name.find('/') != std::string::npos) return {name};
  std::string base;
  for (char c : name) base.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // Runs after lower-casing, so "A.DLL" gives liba.so; the size test keeps a bare ".dll" whole,
  // giving lib.dll.so.
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0) base.resize(base.size() - 4);
  std::string file = "lib" + base + ".so";
  std::vector<std::string> candidates;
  std::string folder = OwnFolder();
  if (!folder.empty()) candidates.push_back(folder + file);
  candidates.push_back(file);
  return candidates;
}

}  // namespace platform

extern "C" UINT WINAPI SetErrorMode(UINT mode) { return errorMode.exchange(mode); }

extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR name) {
  if (PlatformFaultHit(PlatformCall::Module)) return nullptr;
  std::string narrow;
  if (!name || !platform::Utf16ToUtf8(name, narrow)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // RTLD_NOW makes an unresolved function fail the load here instead of at its first call.
  HMODULE module = Open(narrow, RTLD_NOW | RTLD_LOCAL);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (!name) return dlopen(nullptr, RTLD_NOW);
  // RTLD_NOLOAD finds a loaded library only; the reference it takes is given back at
  // once, since GetModuleHandle takes none.
  HMODULE module = Open(name, RTLD_NOW | RTLD_NOLOAD);
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(module);
  return module;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  if (PlatformFaultHit(PlatformCall::Module)) return nullptr;
  if (!module || !name) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void *symbol = dlsym(module, name);
  if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE module) {
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size) {
  std::string file;
  if (!module) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink writes no terminator, so its count sets the length.
    if (n > 0) file.assign(buffer, static_cast<size_t>(n));
  } else {
    struct link_map *map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = map->l_name;
  }
  if (file.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!path || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Win32 cuts a long name to the buffer, terminates it and reports the buffer's size.
  if (file.size() >= size) {
    // With size 5 and a 10-byte name, 4 bytes and the NUL are written and 5 is returned; a name of
    // exactly 5 bytes is cut too.
    memcpy(path, file.data(), size - 1);
    path[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(path, file.c_str(), file.size() + 1);
  return static_cast<DWORD>(file.size());
}
