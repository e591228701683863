/* The header helpers as a C host calls them: the typed view, the base URL helper
 * and the names of the result codes. */
#include <string.h>

#include "znpcx.h"

static const char16_t kBase[] = {'h', 't', 't', 'p', ':', '/', '/', 'x', '/', 0};

/* Creates and frees a document through the typed view and sets its base URL: 0 when
 * every step gave what it should, else the number of the step that did not. */
int DriveThroughViewFromC(void) {
  DriverFnsView view;
  PcxDocument *doc = 0;
  ZantTag *tag;
  int32_t value = 0;
  if (DriverFnsViewFill(ZanIFSetupEx, &view) != 0) return 1;
  if (view.ZanPcxNew(&doc) != 0 || !doc) return 2;
  if (ZanPcxSetBaseUrl(view.ZanPcxDocTags(doc), kBase) != 0) return 3;
  tag = TagListFind(view.ZanPcxDocTags(doc), TAG_BASE_URL);
  if (TagGetValue(tag, &value) != 0 || value != ZanFormatRecord((void *)kBase)) return 4;
  if (view.ZanPcxFree(doc) != 0) return 5;
  if (strcmp(ZanPcxResultCodeFind(RC_SEEK_FAILED)->name, "RC_SEEK_FAILED") != 0) return 6;
  return 0;
}
