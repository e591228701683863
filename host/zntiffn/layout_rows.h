// layout_rows.h: the rows of the PCX page layout table. The codec exports them
// (PcxRleLayoutTable) and the driver compiles them in, so that it needs no call of the
// core library to check a header. Adding a layout is one row here.
#ifndef ZNTIFFN_LAYOUT_ROWS_H
#define ZNTIFFN_LAYOUT_ROWS_H

#include "zntiffn_layouts.h"

constexpr PcxPageLayout kPcxPageLayoutRows[] = {
    // bits planes BPS SPP planar              photometric                 colours block fromBlock blackWhite
    {1, 1, 1, 1, 1, PCX_PHOTOMETRIC_BY_PALETTE, 2, false, false, true, 0},   // bi-level
    {2, 1, 2, 1, 1, PCX_PHOTOMETRIC_BY_PALETTE, 4, false, false, false, 0},  // 4 colours or grey levels
    {4, 1, 4, 1, 1, 3, 16, true, false, false, 0},                           // 16 colours or grey levels
    {8, 1, 8, 1, 1, 3, 256, true, true, false, 0},                           // 256 colours or grey levels
    {8, 3, 8, 3, PCX_PLANAR_BY_LINE, 2, 0, false, false, false, 0},          // 24-bit RGB, planes by line
};
constexpr int32_t kPcxPageLayoutCount = sizeof kPcxPageLayoutRows / sizeof kPcxPageLayoutRows[0];

#endif  // ZNTIFFN_LAYOUT_ROWS_H
