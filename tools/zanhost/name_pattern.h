// name_pattern.h: output names made from a pattern holding %d, one name per page.
#ifndef ZANHOST_NAME_PATTERN_H
#define ZANHOST_NAME_PATTERN_H

#include <cstdint>
#include <string>

namespace zanhost {

// The one conversion of a name pattern, as %d with an optional 0 flag and width (page-%03d.pcx);
// %% stands for a '%'.
struct NamePattern {
  std::string before, after, conversion;
};

// True when a name is a pattern: it holds a '%'.
inline bool IsNamePattern(const std::string &name) { return name.find('%') != std::string::npos; }

// Throws a Failure (a usage mistake) for any form other than one %d, which printf could misread.
NamePattern ParsePattern(const std::string &text);

// The name of page n.
std::string NameFor(const NamePattern &pattern, int32_t n);

}  // namespace zanhost

#endif  // ZANHOST_NAME_PATTERN_H
