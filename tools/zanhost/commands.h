// commands.h: the tool's commands and what they share.
//
// A command is one file: its code and its row (a Command), which command_list.cpp lists in the
// order the help shows them.
#ifndef ZANHOST_COMMANDS_H
#define ZANHOST_COMMANDS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document.h"
#include "driver.h"
#include "locations.h"
#include "page_tags.h"

namespace zanhost {

using Args = std::vector<std::string>;

// An option a command takes: "--name" alone, or "--name VALUE" when value names the value.
struct OptionSpec {
  const char *name;   // with its dashes, as typed
  const char *value;  // the value's name in the help, or null for an option without one
};

// A command line after its options are taken out.
struct Invocation {
  Args args;                                  // the operands, in order
  std::map<std::string, std::string> options; // option name (with dashes) to its value ("" if none)
  bool Has(const std::string &option) const { return options.count(option) != 0; }
};

// One command's row: its name, usage line, own rules, options, operand counts and its code.
struct Command {
  const char *name;
  const char *usage;  // after "zanhost "
  const char *summary;  // what it does, in a phrase: the help's list of commands and the README's
  const char *help;   // the rules of this command only; the shared rules are told once
  std::vector<OptionSpec> options;
  size_t minArgs;
  bool takesManyFiles;  // more operands than minArgs are allowed
  int (*run)(const Driver &driver, const Invocation &call);
};

// Every command, in the order the help lists them.
const std::vector<const Command *> &Commands();

// A page as read from a document: its tags and its coded bytes.
struct ReadPage {
  PageInfo info;
  std::vector<uint8_t> data;
};

// Opens an existing document at loc, for reading or for editing; a failure says why in words.
// withSize: a local file's size is taken too, which sizes the first read of each page.
void OpenDocument(Document &doc, const Location &loc, bool forWriting, bool withSize = true);
// Opens the document a command-line name gives, for reading.
std::unique_ptr<Document> OpenForReading(const Driver &driver, const std::string &arg);
// Reads one page's tags, and its coded bytes into buffer (reused from page to page), its
// resolution as the file gives it. Given paletteEntries, the palette is only counted there
// (ReadPageInfo). extentGuess sizes the first read when the page's extent is not known (a
// larger page takes more reads).
PageInfo ReadPageInto(Document &doc, int32_t number, std::vector<uint8_t> &buffer,
                      size_t *paletteEntries = nullptr, int64_t extentGuess = -1);
// Reads one page, its resolution as the file gives it.
ReadPage ReadOnePage(Document &doc, int32_t number);
// Reads every page of the document a command-line name gives.
std::vector<ReadPage> ReadAllPages(const Driver &driver, const std::string &arg);
// Writes a page with the given open mode (PAGE_INSERT or PAGE_REPLACE) at number.
void WriteOnePage(Document &doc, int32_t number, int32_t mode, const PageInfo &info, const std::vector<uint8_t> &data);
// Writes a page read from another document, recoding it (in data) only where the driver cannot
// carry it.
void CarryPage(Document &doc, int32_t number, int32_t mode, PageInfo info, std::vector<uint8_t> &data,
               const std::string &from);

// The DCX page table: 1024 entries unless more are needed, at most 16382 (its size in bytes is a
// 16-bit quantity).
constexpr int32_t kDefaultDcxTable = 1024;
constexpr int32_t kLargestDcxTable = 16382;
// The table for a new DCX of the given pages: --max-pages N when given, else the default or as
// many as the pages; throws a Failure when it cannot hold them.
int32_t DcxTableFor(const Invocation &call, size_t pages);
// The option every command that creates a DCX takes.
constexpr OptionSpec kMaxPagesOption{"--max-pages", "N"};

// A document being written to a new file or edited in place, committed only when all went well.
struct Output {
  OutputTarget target;
  Document doc;
  // edit: the work starts from a copy of the existing file, held under the rules.
  Output(const Driver &driver, const Location &loc, bool edit, const EditRules &rules = EditRules());
  // An output that a command returns from without finishing (or committing) it is a fault of
  // the command: the runner is told, and the command fails instead of claiming a file it never
  // wrote. Unwinding from a failure leaves it unwritten, as it should.
  ~Output();
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;
  // Closes the document and puts the file in place; throws a Failure.
  void Finish();
};

// "page N of FILE", for messages.
std::string PageName(int32_t number, const std::string &file);
// "1 page", "3 pages".
std::string CountOf(size_t n, const char *one, const char *many);
// A page number argument: a whole number from 1 to most; throws a Failure naming file.
int32_t ParsePageNumber(const std::string &text, int32_t most, const std::string &file);
// The pages a PAGES argument names in doc (see ParsePageList); throws a Failure naming its file.
std::vector<int32_t> ListedPages(const std::string &list, const Document &doc);
// "bytes 10 to 19 (10 bytes)": the bytes from from up to to, to excluded.
std::string ByteRange(size_t from, size_t to);
// A string as a JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string &text);

}  // namespace zanhost

#endif  // ZANHOST_COMMANDS_H
