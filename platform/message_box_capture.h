// message_box_capture.h: lets tests see the message boxes the platform layer shows.
//
// On Linux MessageBoxA writes its caption and text to standard error and answers
// as if OK was pressed. A capture takes the place of standard error: it receives
// every box and gives the button that closed it.
#ifndef ZAN_PLATFORM_MESSAGE_BOX_CAPTURE_H
#define ZAN_PLATFORM_MESSAGE_BOX_CAPTURE_H

#include "win32.h"

// Receives one message box; returns the button (IDOK, ...) MessageBoxA reports.
typedef int (*MessageBoxCapture)(LPCSTR text, LPCSTR caption, UINT style);

// Routes every later MessageBoxA to capture (null: back to standard error), for
// the whole process; returns the former capture.
MessageBoxCapture SetMessageBoxCapture(MessageBoxCapture capture);

#endif  // ZAN_PLATFORM_MESSAGE_BOX_CAPTURE_H
