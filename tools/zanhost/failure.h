// failure.h: how a command reports that it cannot go on.
#ifndef ZANHOST_FAILURE_H
#define ZANHOST_FAILURE_H

#include <cstdint>
#include <string>

namespace zanhost {

// A failed step: what failed, the result code (0 when there is none), the file concerned and,
// where it is known, why in words (the system's reason, the Internet library's, or what is wrong
// with a refused file). Commands throw it; main prints it as one line and exits non-zero.
struct Failure {
  std::string what;
  int32_t code;
  std::string file;
  std::string reason;
  bool usage = false;  // a mistaken command line: exit status 2, with the usage line
};

// A failure with a code from the driver, the core library, the codec or the memory module.
[[noreturn]] inline void Fail(std::string what, int32_t code, std::string file, std::string reason = "") {
  throw Failure{std::move(what), code, std::move(file), std::move(reason)};
}

// A failure without a result code: bad arguments, unreadable PNG, and the like.
[[noreturn]] inline void FailPlain(std::string what, std::string file = "") {
  throw Failure{std::move(what), 0, std::move(file), ""};
}

// A mistaken command line (an option's value, a malformed argument, an output name whose format
// cannot be told): exit status 2 with the usage line, as for an unknown option.
[[noreturn]] inline void FailUsage(std::string what, std::string file = "") {
  throw Failure{std::move(what), 0, std::move(file), "", true};
}

// A failure of a system call, with the reason errno gives.
[[noreturn]] void FailSystem(std::string what, std::string file);

// The one line printed for a failure: "file: what: reason (NAME, code)" when the reason is
// known, "file: what: NAME (code): meaning" otherwise.
std::string DescribeFailure(const Failure &f);

}  // namespace zanhost

#endif  // ZANHOST_FAILURE_H
