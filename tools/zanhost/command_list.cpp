// The commands, in the order the help lists them. A new command is its own file, with its row,
// and its two lines here.
#include "commands.h"

namespace zanhost {

extern const Command kInfoCommand;
extern const Command kExtractCommand;
extern const Command kJoinCommand;
extern const Command kDeleteCommand;
extern const Command kInsertCommand;
extern const Command kReplaceCommand;
extern const Command kRenderCommand;
extern const Command kMakeCommand;
extern const Command kCheckCommand;
extern const Command kRecoverCommand;

const std::vector<const Command *> &Commands() {
  static const std::vector<const Command *> commands = {
      &kInfoCommand,   &kExtractCommand, &kJoinCommand,   &kDeleteCommand,
      &kInsertCommand, &kReplaceCommand, &kRenderCommand, &kMakeCommand,
      &kCheckCommand,  &kRecoverCommand,
  };
  return commands;
}

}  // namespace zanhost
