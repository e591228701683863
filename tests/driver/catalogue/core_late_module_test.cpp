// "ZANTIFFN.DLL" is not loaded at first: the UTF-16 naming entry point answers
// -4518 on every call, then finds the service once the module is there and keeps it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core_case.h"
#include "fault_injection.h"
#include "platform/win32.h"
#include "znpcx.h"

namespace {

// libzantiffn.so beside this program: the loaded core library under its second name.
std::string SecondName() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string self(path, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + "libzantiffn.so";
}

}  // namespace

TEST(LateModule, TheServiceIsFoundOnceTheModuleIsThereAndKept) {
  const std::string link = SecondName();
  unlink(link.c_str());  // left behind by an interrupted run
  EXPECT_EQ(GetModuleHandleA("ZANTIFFN.DLL"), nullptr);
  EXPECT_EQ(ZanPcxGetFormatNameW(0, 0, 0, 0, 0), RC_NOT_AVAILABLE);
  EXPECT_EQ(ZanPcxGetFormatNameW(0, 0, 0, 0, 0), RC_NOT_AVAILABLE);

  ASSERT_EQ(symlink("libzntiffn.so", link.c_str()), 0);
  EXPECT_EQ(ZanPcxGetFormatNameW(0, 0, 0, 0, 0), kCaseFormatNameWResult);
  unlink(link.c_str());
  uint64_t lookups = PlatformCallCount(PlatformCall::Module);
  EXPECT_EQ(ZanPcxGetFormatNameW(0, 0, 0, 0, 0), kCaseFormatNameWResult);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), lookups);  // kept, not looked up again
}
