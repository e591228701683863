// A host toolkit on Windows has its core library loaded, under its own name and under
// its second name "ZANTIFFN.DLL" (on Linux that name is a link to the same file, and
// the program links the library whole): load both before the tests run, from the
// program's folder first, as the toolkit would have them.
#include <windows.h>

namespace {
const HMODULE kCore = LoadLibraryA("zntiffn.dll");
const HMODULE kSecondName = LoadLibraryA("ZANTIFFN.DLL");
}  // namespace
