// help_text.h: the help the tool prints. The rules every command shares are told once, here;
// each command's own rules are in its row (commands.h).
#ifndef ZANHOST_HELP_TEXT_H
#define ZANHOST_HELP_TEXT_H

#include <cstdio>

#include "commands.h"

namespace zanhost {

// One part of the general help: a title and its text.
struct HelpTopic {
  const char *title;
  const char *text;
};

// The general help's parts, in order.
const std::vector<HelpTopic> &HelpTopics();

// The program's version.
const char *Version();

// "zanhost --help": the usage, every command's usage line and the shared rules.
void PrintUsage(FILE *to);
// "zanhost COMMAND --help": its usage, its own rules and its options.
void PrintCommandHelp(const Command &c);
// The one-line usage of a command, for a mistaken command line.
void PrintUsageLine(const Command &c, const std::string &mistake);

}  // namespace zanhost

#endif  // ZANHOST_HELP_TEXT_H
