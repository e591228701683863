/* The public headers compile as plain C, as a C host includes them. */
#include "znpcx.h"

/* Referenced from the C++ side so this file is really built into the test. */
int CHeaderSlotCount(void) { return DRIVER_SLOT_COUNT + (int)sizeof(IOFns) * 0; }
