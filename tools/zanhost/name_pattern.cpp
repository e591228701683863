// Name patterns: %d (with an optional 0 and width) for the page number, %% for a '%'.
#include "name_pattern.h"

#include <cstdio>

#include "failure.h"

namespace zanhost {

// Splits a pattern at its one conversion into the literal text on either side and the conversion
// itself, which NameFor then uses as the snprintf format for a number.
NamePattern ParsePattern(const std::string &text) {
  NamePattern p;
  const std::string bad = "a name pattern holds one %d, with an optional 0 and width (as in page-%03d.pcx): \"" +
                          text + "\"";
  bool found = false;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string &part = found ? p.after : p.before;
    if (text[i] != '%') {
      part += text[i];
      continue;
    }
    // Tested before the conversion, so "%%d" gives the literal text "%d".
    if (i + 1 < text.size() && text[i + 1] == '%') {
      part += '%';
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && end - i <= 3 && text[end] >= '0' && text[end] <= '9') ++end;
    if (found || end >= text.size() || text[end] != 'd') FailUsage(bad);
    // Only digits can stand between '%' and 'd' here, so snprintf takes exactly one int; "%03d" at
    // i = 0 has end = 3 and keeps four characters.
    p.conversion = text.substr(i, end - i + 1);
    found = true;
    i = end;
  }
  if (!found) FailUsage(bad);
  return p;
}

std::string NameFor(const NamePattern &pattern, int32_t n) {
  char number[32];
  snprintf(number, sizeof number, pattern.conversion.c_str(), n);
  return pattern.before + number + pattern.after;
}

}  // namespace zanhost
