/* The public headers of the localisation library and the core library's format
 * services are plain C: this file only has to compile. */
#include "znloc.h"
#include "zntiffn.h"

/* A host's view of the records, in C. */
int32_t HostFormatRecordSize(void) { return (int32_t)(sizeof(FormatDescriptor) + sizeof(LocTranslation)); }
