// zanhost: the reference host. It loads the PCX/DCX driver by path, as a host toolkit does, and
// drives it through the DriverFns table, with the core library for tags and the codec.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "failure.h"

namespace {

using zanhost::Command;

const char kFiles[] =
    "Files are local paths; \"mem:NAME\" serves the local file NAME through the memory module\n"
    "(read into memory, written back only when the command succeeds); http:, https: and ftp:\n"
    "URLs can be read. PAGES lists pages as 2, 2-5 or 1,3,7- (7 to the last).\n"
    "Written files appear only when the command succeeds: the driver writes a temporary file\n"
    "beside the target (a copy of it, for an edit in place), which then takes the target's name.\n";

void PrintUsage(FILE *to) {
  fprintf(to, "usage: zanhost [--driver LIBRARY] COMMAND ARGS...\n\ncommands:\n");
  for (const Command *c : zanhost::Commands()) fprintf(to, "  %s\n", c->usage);
  fprintf(to, "\n%s\n'zanhost COMMAND --help' tells more. --driver names the driver library\n"
              "(default: libznpcx.so beside this program, else the installed one).\n",
          kFiles);
}

void PrintCommandHelp(const Command &c) {
  printf("usage: zanhost %s\n\n%s\n\n%s", c.usage, c.help, kFiles);
}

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

}  // namespace

int main(int argc, char **argv) {
  std::string driverPath = zanhost::DefaultDriverPath(argv[0]);
  int at = 1;
  if (at + 1 < argc && strcmp(argv[at], "--driver") == 0) {
    driverPath = argv[at + 1];
    at += 2;
  }
  if (at >= argc) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string name = argv[at];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return 0;
  }
  const Command *command = FindCommand(name);
  if (!command) {
    fprintf(stderr, "zanhost: unknown command \"%s\"; 'zanhost --help' lists them\n", name.c_str());
    return 2;
  }
  zanhost::Invocation call;
  for (int i = at + 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintCommandHelp(*command);
      return 0;
    }
    const zanhost::OptionSpec *option = FindOption(*command, a);
    if (!option) {
      call.args.push_back(a);
    } else if (!option->value) {
      call.options[a] = "";
    } else if (i + 1 < argc) {
      call.options[a] = argv[++i];
    } else {
      fprintf(stderr, "zanhost: usage: zanhost %s\n", command->usage);
      return 2;
    }
  }
  const zanhost::Args &args = call.args;
  if (args.size() < command->minArgs || (!command->takesManyFiles && args.size() > command->minArgs)) {
    fprintf(stderr, "zanhost: usage: zanhost %s\n", command->usage);
    return 2;
  }
  try {
    zanhost::Driver driver = zanhost::LoadDriver(driverPath);
    return command->run(driver, call);
  } catch (const zanhost::Failure &f) {
    fprintf(stderr, "zanhost: %s\n", zanhost::DescribeFailure(f).c_str());
  } catch (const std::exception &e) {
    fprintf(stderr, "zanhost: %s failed: %s\n", name.c_str(), e.what());
  }
  return 1;
}
