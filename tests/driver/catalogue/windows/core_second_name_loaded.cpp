// A host toolkit on Windows has its core library loaded under its second name,
// "ZANTIFFN.DLL" (on Linux that name is a link to the same file): load it before the
// tests run, as the toolkit would have.
#include <windows.h>

namespace {
const HMODULE kForwarder = LoadLibraryA("ZANTIFFN.DLL");
}  // namespace
