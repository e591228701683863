// core_case.h: what a small test core library records of the calls it receives.
//
// Each such library (core_case_library.cpp) carries one FileVersion text, or no
// version resource, and format services that only record their arguments. Its
// test program sits beside it, loads it as the core library and finds this
// record through the library's export "CoreCaseCalls".
#ifndef ZAN_TESTS_CATALOGUE_CORE_CASE_H
#define ZAN_TESTS_CATALOGUE_CORE_CASE_H

#include <cstdint>

#include "zntiffn.h"

// One call of a recording service.
struct CoreCaseCall {
  int32_t calls;              // how many calls were made
  int32_t values[6];          // the host values, then the record count
  int32_t last;               // GetFormatNameProcExW's last argument
  const FormatDescriptor *table;
  SubformatTagsFn fill;
  int16_t *count;             // CoreFormatCount's count pointer
  int16_t countOnEntry;       // what it held when the service was called
};

// The record of each service.
struct CoreCaseRecord {
  CoreCaseCall formatCount;
  CoreCaseCall formatName;
  CoreCaseCall formatNameW;
};

// The results the recording services return.
constexpr int32_t kCaseFormatCountResult = 2;
constexpr int32_t kCaseFormatNameResult = 11;
constexpr int32_t kCaseFormatNameWResult = 12;

// The type of "CoreCaseCalls".
typedef CoreCaseRecord *(*CoreCaseCallsFn)();

#endif  // ZAN_TESTS_CATALOGUE_CORE_CASE_H
