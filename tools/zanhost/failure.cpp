// The one-line form of a failure.
#include "failure.h"

#include <cerrno>
#include <cstring>

#include "result_codes.h"

namespace zanhost {

// Builds the system-call failure from errno and puts a thrown Failure into one line, choosing the
// layout by whether a reason and a code are present.
void FailSystem(std::string what, std::string file) {
  throw Failure{std::move(what), 0, std::move(file), strerror(errno)};
}

std::string DescribeFailure(const Failure &f) {
  std::string line = f.file.empty() ? f.what : f.file + ": " + f.what;
  // A known reason replaces the code's general meaning; code 0 adds nothing, so the line ends with
  // the reason.
  if (!f.reason.empty()) {
    line += ": " + f.reason;
    if (f.code != 0) {
      const char *name = ResultName(f.code);
      line += std::string(" (") + (name ? name : "unknown result") + ", " + std::to_string(f.code) + ")";
    }
  } else if (f.code != 0) {
    const char *name = ResultName(f.code);
    line += std::string(": ") + (name ? name : "unknown result") + " (" + std::to_string(f.code) + ")";
    if (const char *meaning = ResultMeaning(f.code)) line += std::string(": ") + meaning;
  }
  return line;
}

}  // namespace zanhost
