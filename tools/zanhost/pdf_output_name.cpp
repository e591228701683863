// Whether a command asks for PDF: answered by the tool itself, so that only a PDF output loads
// the formats module.
#include <strings.h>

#include "pdf_output.h"

namespace zanhost {

bool IsPdfOutput(const std::string &arg) {
  if (strcasecmp(arg.c_str(), "pdf:-") == 0) return true;
  return arg.size() > 4 && strcasecmp(arg.c_str() + arg.size() - 4, ".pdf") == 0;
}

}  // namespace zanhost
