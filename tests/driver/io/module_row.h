// module_row.h: points the driver's "mem:" row at a test module library.
//
// The module table is process-wide and every test case runs in a process of its
// own, so a case may point the row elsewhere once, before its first "mem:" path.
// Only the library's name changes: the driver loads, checks and forwards exactly
// as it does for "znramn". A name becomes lib<name>.so (<name>.dll on Windows)
// beside the test program.
#ifndef ZAN_TESTS_MEM_MODULE_ROW_H
#define ZAN_TESTS_MEM_MODULE_ROW_H

#include <gtest/gtest.h>

#include "platform/wide_text.h"
#include "io/modules.h"

// The row that serves "mem:" paths, found by its prefix.
inline IoModuleEntry &MemRow() {
  IoModuleEntry *row = FindIoModule(WIDE("mem:"));
  EXPECT_NE(row, nullptr) << "no row serves mem:";
  static IoModuleEntry none{};
  return row ? *row : none;
}

// Serves "mem:" paths from the library named libraryName from now on.
inline void UseMemModule(const WCHAR *libraryName) {
  IoModuleEntry &row = MemRow();
  ASSERT_EQ(WideString(row.prefix), WIDE("mem:"));
  ASSERT_EQ(row.library, nullptr) << "the row is already bound";
  row.libraryName = libraryName;
}

#endif  // ZAN_TESTS_MEM_MODULE_ROW_H
