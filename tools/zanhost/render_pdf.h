// render_pdf.h: render's PDF output, one page decoded at a time.
#ifndef ZANHOST_RENDER_PDF_H
#define ZANHOST_RENDER_PDF_H

#include "commands.h"

namespace zanhost {

// render FILE PAGES OUT.pdf (or pdf:-): the chosen pages, in order, one PDF page each.
int RenderToPdf(const Driver &driver, const Invocation &call);

}  // namespace zanhost

#endif  // ZANHOST_RENDER_PDF_H
