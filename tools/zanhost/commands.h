// commands.h: the tool's commands and what they share.
#ifndef ZANHOST_COMMANDS_H
#define ZANHOST_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "document.h"
#include "driver.h"
#include "locations.h"
#include "page_tags.h"

namespace zanhost {

using Args = std::vector<std::string>;

// One command: its name, its usage line, what it does, and how it runs.
struct Command {
  const char *name;
  const char *usage;
  const char *help;
  size_t minArgs;
  bool takesManyFiles;  // more arguments than minArgs are allowed
  int (*run)(const Driver &driver, const Args &args);
};

// Every command, in the order the help lists them.
const std::vector<Command> &Commands();

int RunInfo(const Driver &driver, const Args &args);
int RunExtract(const Driver &driver, const Args &args);
int RunJoin(const Driver &driver, const Args &args);
int RunDelete(const Driver &driver, const Args &args);
int RunInsert(const Driver &driver, const Args &args);
int RunReplace(const Driver &driver, const Args &args);
int RunRender(const Driver &driver, const Args &args);
int RunMake(const Driver &driver, const Args &args);

// A page as read from a document: its tags and its coded bytes.
struct ReadPage {
  PageInfo info;
  std::vector<uint8_t> data;
};

// Opens a document named on the command line for reading.
void OpenForReading(Document &doc);
// Reads one page, its resolution as the file gives it.
ReadPage ReadOnePage(Document &doc, int32_t number);
// Reads every page of the document a command-line name gives.
std::vector<ReadPage> ReadAllPages(const Driver &driver, const std::string &arg);
// Writes a page with the given open mode (PAGE_INSERT or PAGE_REPLACE) at number.
void WriteOnePage(Document &doc, int32_t number, int32_t mode, const PageInfo &info, const std::vector<uint8_t> &data);
// Writes a page read from another document, recoding it only where the driver cannot carry it.
void CarryPage(Document &doc, int32_t number, int32_t mode, ReadPage page, const std::string &from);
// "page N of FILE", for messages.
std::string PageName(int32_t number, const std::string &file);
// A page number argument: a whole number from 1 to most; throws a Failure.
int32_t ParsePageNumber(const std::string &text, int32_t most);
// Prints a note (not a failure) on the standard error.
void Note(const std::string &text);

}  // namespace zanhost

#endif  // ZANHOST_COMMANDS_H
