// The general help and the layout of a command's help.
#include "help_text.h"

#include <cstring>

namespace zanhost {

// The list is built at the first call and lives until the program ends, so the reference may be
// kept. PrintUsage prints the topics in this order and adds the colon after a title and the
// newline after a text, so neither carries its own.
const std::vector<HelpTopic> &HelpTopics() {
  static const std::vector<HelpTopic> topics = {
      {"Files",
       "Files are local paths; \"mem:NAME\" serves the local file NAME through the memory module\n"
       "(read into memory, written back only when the command succeeds); http:, https: and ftp:\n"
       "URLs can be read; \"-\" as an input is the standard input. A file name is used as the bytes\n"
       "it is, UTF-8 or not."},
      {"Pages", "PAGES lists pages as 2, 2-5 or 1,3,7- (7 to the last); pages are numbered from 1."},
      {"Written files",
       "A written file appears only when the command succeeds: the driver writes a temporary file\n"
       "beside the target (a copy of it, for an edit in place), which then takes the target's name;\n"
       "an interrupted command leaves no temporary file, even when killed (an edit's copy has no\n"
       "name until then; a named one that a killed run left is removed by the next edit in its\n"
       "folder). A new file gets the mode the umask gives; an edited file keeps its mode and owner.\n"
       "No command writes over one of its own inputs.\n"
       "An edit (delete, insert, replace) holds the file from its copy to its rename: another edit\n"
       "of it waits up to --wait SECONDS (5 unless given), then fails with \"FILE is being edited by\n"
       "another process\"; readers do not wait. A program that changes the file without this lock is\n"
       "not held off: when the file changed meanwhile, the edit fails and leaves it as it is.\n"
       "Through a symbolic link the edit changes the file the link names. A file with more than one\n"
       "hard link is refused, unless --break-links lets this name alone take the edited file (the\n"
       "other names keep the old pages). A file of a module other than the memory module is edited\n"
       "in place by the driver, as the module serves it."},
      {"Options",
       "-q, --quiet       print nothing on success (failures are still told)\n"
       "--driver LIBRARY  the driver library (default: libznpcx.so beside this program, else the\n"
       "                  installed one)\n"
       "--version         print the version\n"
       "-h, --help        this help; 'zanhost COMMAND --help' tells a command's own rules\n"
       "--                end of options: what follows are file names and arguments\n"
       "An option's value follows it as the next argument or after \"=\" (--max-pages=2)."},
      {"Exit status",
       "0 on success; 1 when the command failed, with one line on the standard error telling what\n"
       "failed, the file and why (with the result code's name where there is one); 2 for a\n"
       "mistaken command line (an unknown option, a malformed value or page list, an output name\n"
       "whose format cannot be told), with the usage line."},
  };
  return topics;
}

const char *Version() { return ZANHOST_VERSION; }

void PrintUsage(FILE *to) {
  fprintf(to, "usage: zanhost [-q] [--driver LIBRARY] COMMAND ARGS...\n\ncommands:\n");
  for (const Command *c : Commands()) {
    fprintf(to, "  %s\n", c->usage);
    // The summary is indented line by line, so a command's row holds it as plain text with
    // newlines. An empty summary prints nothing under the usage line.
    for (const char *line = c->summary; *line;) {
      // strcspn stops at a newline or at the terminating NUL, so a last line without a newline is
      // measured too.
      const size_t n = strcspn(line, "\n");
      fprintf(to, "        %.*s\n", int(n), line);
      // The newline is stepped over only where there is one; a fixed n + 1 would run past the
      // terminating NUL. For "ab\nc" the first pass moves 3 bytes to "c", the second moves 1 to
      // the NUL and the loop ends.
      line += n + (line[n] == '\n');
    }
  }
  for (const HelpTopic &t : HelpTopics()) fprintf(to, "\n%s:\n%s\n", t.title, t.text);
}

// Goes to the standard output, unlike PrintUsageLine, which reports a mistake on the standard
// error.
void PrintCommandHelp(const Command &c) {
  printf("usage: zanhost %s\n\n%s\n\nFiles, page lists, written files and the options every command "
         "takes: 'zanhost --help'.\n",
         c.usage, c.help);
}

// With the mistake "no file" the line reads "zanhost: no file; usage: zanhost ..."; with an empty
// one the usage follows the program's name at once. The joined string is a temporary that lasts
// until fprintf returns, so its c_str() holds for the call.
void PrintUsageLine(const Command &c, const std::string &mistake) {
  fprintf(stderr, "zanhost: %susage: zanhost %s\n", mistake.empty() ? "" : (mistake + "; ").c_str(), c.usage);
}

}  // namespace zanhost
