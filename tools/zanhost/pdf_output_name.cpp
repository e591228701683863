// What a PDF output's name says: answered by the tool itself, so that only a PDF output loads
// the formats module, and before it is loaded.
#include <strings.h>

#include "failure.h"
#include "locations.h"
#include "pdf_output.h"

namespace zanhost {

bool IsPdfOutput(const std::string &arg) {
  if (strcasecmp(arg.c_str(), "pdf:-") == 0) return true;
  return arg.size() > 4 && strcasecmp(arg.c_str() + arg.size() - 4, ".pdf") == 0;
}

std::string PdfOutputPath(const std::string &arg) {
  if (strcasecmp(arg.c_str(), "pdf:-") == 0) return "";
  const Location loc = Classify(arg);
  if (loc.where == Where::Url) FailPlain("a URL can only be read, not written", arg);
  return loc.disk;
}

}  // namespace zanhost
