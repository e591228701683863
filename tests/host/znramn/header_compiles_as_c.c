/* The module's public header is plain C: this unit only has to compile. */
#include "znramn.h"

/* The table's version as a C caller sees it. */
int32_t ZnramnVersionFromC(void) { return (int32_t)RIOGetIOFuncsW()->version; }
