// zanhost: the reference host. It loads the PCX/DCX driver by path, as a host toolkit does, and
// drives it through the DriverFns table, with the core library for tags and the codec.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "failure.h"
#include "help_text.h"
#include "messages.h"
#include "temp_files.h"

namespace {

using zanhost::Command;

// Parses the command line in two passes and runs one command. The first pass takes global options
// up to the command name; the second sorts the rest into operands and options, checked against the
// command's own option table. The driver is loaded only after the whole line has proved well
// formed, so help and usage errors work without it. The exit status is 2 for a usage error, 1 for
// an exception, and otherwise what the command returns.
const zanhost::OptionSpec *FindOption(const Command &c, const std::string &arg) {
  for (const zanhost::OptionSpec &o : c.options)
    if (arg == o.name) return &o;
  return nullptr;
}

const Command *FindCommand(const std::string &name) {
  for (const Command *c : zanhost::Commands())
    if (name == c->name) return c;
  return nullptr;
}

// An argument that reads as an option; "-" alone names the standard input or output.
bool LooksLikeOption(const std::string &a) { return a.size() > 1 && a[0] == '-'; }

// "--name=value" as GNU tools take it: the name, and the value after the first "=" (inline is
// false for an argument without one).
std::string OptionName(const std::string &arg, std::string *value, bool *inline_) {
  const size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
  *inline_ = eq != std::string::npos;
  if (*inline_) *value = arg.substr(eq + 1);
  return *inline_ ? arg.substr(0, eq) : arg;
}

// The value of an option that takes one: inline ("--name=value") or the next argument, *at
// moving past it; false when it is missing.
bool TakeValue(int argc, char **argv, int *at, bool isInline, std::string *value) {
  if (isInline) return true;
  if (*at + 1 >= argc) return false;
  *value = argv[++*at];
  return true;
}

// The options every command takes, before or after its name. Returns false when arg is not one;
// *at moves past a value; *ok is false when its value is missing, or given to -q.
bool TakeGlobalOption(int argc, char **argv, int *at, std::string *driverPath, bool *ok) {
  std::string value;
  bool isInline = false;
  const std::string a = OptionName(argv[*at], &value, &isInline);
  if (a == "-q" || a == "--quiet") {
    zanhost::SetQuiet(true);
    *ok = !isInline;
    return true;
  }
  if (a == "--driver") {
    *ok = TakeValue(argc, argv, at, isInline, &value);
    if (*ok) *driverPath = value;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  std::string driverPath = zanhost::DefaultDriverPath(argv[0]);
  bool ok = true;
  int at = 1;
  for (; at < argc && LooksLikeOption(argv[at]); ++at) {
    const std::string a = argv[at];
    if (a == "--help" || a == "-h") {
      zanhost::PrintUsage(stdout);
      return 0;
    }
    if (a == "--version") {
      printf("zanhost %s\n", zanhost::Version());
      return 0;
    }
    if (!TakeGlobalOption(argc, argv, &at, &driverPath, &ok) || !ok) {
      fprintf(stderr, "zanhost: %s \"%s\"; usage: zanhost [-q] [--driver LIBRARY] COMMAND ARGS...\n",
              ok ? "unknown option" : "a wrong or missing value with", a.c_str());
      return 2;
    }
  }
  if (at >= argc) {
    zanhost::PrintUsage(stderr);
    return 2;
  }
  const std::string name = argv[at];
  if (name == "help") {
    zanhost::PrintUsage(stdout);
    return 0;
  }
  const Command *command = FindCommand(name);
  if (!command) {
    fprintf(stderr, "zanhost: unknown command \"%s\"; 'zanhost --help' lists them\n", name.c_str());
    return 2;
  }
  zanhost::Invocation call;
  bool operandsOnly = false, isInline = false;
  for (int i = at + 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (operandsOnly || !LooksLikeOption(a)) {
      call.args.push_back(a);
      continue;
    }
    if (a == "--") {
      operandsOnly = true;
    } else if (a == "--help" || a == "-h") {
      zanhost::PrintCommandHelp(*command);
      return 0;
    } else if (TakeGlobalOption(argc, argv, &i, &driverPath, &ok)) {
      if (!ok) {
        zanhost::PrintUsageLine(*command, "a wrong or missing value with " + a);
        return 2;
      }
    } else if (std::string value, name; (name = OptionName(a, &value, &isInline), FindOption(*command, name))) {
      const zanhost::OptionSpec *option = FindOption(*command, name);
      if (option->value ? !TakeValue(argc, argv, &i, isInline, &value) : isInline) {
        zanhost::PrintUsageLine(*command, (option->value ? "a value is missing after " : "no value is taken by ") + name);
        return 2;
      }
      call.options[name] = option->value ? value : "";
    } else {
      zanhost::PrintUsageLine(*command, "unknown option \"" + a + "\"");
      return 2;
    }
  }
  const zanhost::Args &args = call.args;
  if (args.size() < command->minArgs || (!command->takesManyFiles && args.size() > command->minArgs)) {
    zanhost::PrintUsageLine(*command, "");
    return 2;
  }
  zanhost::RemoveTempFilesOnSignals();
  try {
    zanhost::Driver driver = zanhost::LoadDriver(driverPath);
    const int status = command->run(driver, call);
    // The documents the command left open were closed as they went; what failed there, or an
    // output never finished, fails the command too.
    for (const std::string &line : driver.untold) fprintf(stderr, "zanhost: %s\n", line.c_str());
    return driver.untold.empty() ? status : 1;
  } catch (const zanhost::Failure &f) {
    if (f.usage) {
      zanhost::PrintUsageLine(*command, zanhost::DescribeFailure(f));
      return 2;
    }
    fprintf(stderr, "zanhost: %s\n", zanhost::DescribeFailure(f).c_str());
  } catch (const std::exception &e) {
    fprintf(stderr, "zanhost: %s failed: %s\n", name.c_str(), e.what());
  }
  return 1;
}
