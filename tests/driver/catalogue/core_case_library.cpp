// A small core library for one version-check case: its version resource (none
// when ZAN_FILE_VERSION is not defined; on Windows a resource compiled beside) and format services that record.
#include "core_case.h"
#include "platform/version_resource.h"

namespace {

#ifdef ZAN_FILE_VERSION
// Each exported service adds to its call counter, copies its arguments into its own part of one
// static record and returns a fixed result that differs from the others', so a caller can tell
// which service answered. CoreCaseCalls hands out that live record. Only the counter accumulates:
// a later call overwrites the arguments of the earlier one. Nothing here refers to kVersionInfo,
// so the used attribute keeps the compiler from dropping it.
alignas(4) __attribute__((used, section(".versioninfo")))
constexpr auto kVersionInfo = platform::VersionResource(ZAN_FILE_VERSION);
#endif

// Static storage starts zeroed, so a service that was never called reads as calls == 0.
CoreCaseRecord record;

}  // namespace

extern "C" CoreCaseRecord *CoreCaseCalls() { return &record; }

extern "C" int32_t ZANT_CALL CoreFormatCount(int32_t what, int32_t formatIndex, int16_t *count,
                                             int32_t descriptorCount, const FormatDescriptor *table) {
  CoreCaseCall &c = record.formatCount;
  ++c.calls;
  c.values[0] = what;
  c.values[1] = formatIndex;
  c.values[2] = descriptorCount;
  c.table = table;
  c.count = count;
  // Taken before 77 is stored below, so the caller's own value is what gets recorded; a null
  // pointer gives -1.
  c.countOnEntry = count ? *count : -1;
  if (count) *count = 77;
  return kCaseFormatCountResult;
}

extern "C" int32_t ZANT_CALL CoreFormatName(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5,
                                            int32_t descriptorCount, const FormatDescriptor *table,
                                            SubformatTagsFn fill) {
  CoreCaseCall &c = record.formatName;
  ++c.calls;
  const int32_t values[6] = {v1, v2, v3, v4, v5, descriptorCount};
  for (int i = 0; i < 6; ++i) c.values[i] = values[i];
  c.table = table;
  c.fill = fill;
  return kCaseFormatNameResult;
}

extern "C" int32_t ZANT_CALL GetFormatNameProcExW(int32_t v1, int32_t v2, int32_t v3, int32_t v4,
                                                  int32_t v5, int32_t descriptorCount,
                                                  const FormatDescriptor *table, SubformatTagsFn fill,
                                                  int32_t last) {
  CoreCaseCall &c = record.formatNameW;
  ++c.calls;
  const int32_t values[6] = {v1, v2, v3, v4, v5, descriptorCount};
  for (int i = 0; i < 6; ++i) c.values[i] = values[i];
  c.table = table;
  c.fill = fill;
  c.last = last;
  return kCaseFormatNameWResult;
}
