// The library entry point counts process attaches and refuses a detach without one.
#include <gtest/gtest.h>

#include "entry/dllmain.h"

TEST(DriverAttach, DetachNeedsAnAttach) {
  EXPECT_FALSE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_TRUE(DllMain(nullptr, DLL_THREAD_ATTACH, nullptr));
  EXPECT_TRUE(DllMain(nullptr, DLL_THREAD_DETACH, nullptr));
  EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  EXPECT_FALSE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
}
