// join: a new DCX from the pages of PCX and DCX files, their coded bytes unchanged wherever the
// driver can carry them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "messages.h"

namespace zanhost {

namespace {

constexpr size_t kInputsKeptOpen = 256;

// The number of pages of a local file that is not a DCX file, told by its first four bytes: 1,
// since the driver reads any other file as one PCX page (or refuses it, which the copy then
// tells in the driver's words); -1 when the file is a DCX file or cannot be read here.
int64_t PcxPageCount(const Location &loc) {
  if (loc.where != Where::Local) return -1;
  const int fd = open(loc.disk.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  uint8_t magic[4];
  const ssize_t n = read(fd, magic, sizeof magic);
  close(fd);
  if (n != ssize_t(sizeof magic)) return -1;
  const uint32_t word = uint32_t(magic[0]) | uint32_t(magic[1]) << 8 | uint32_t(magic[2]) << 16 | uint32_t(magic[3]) << 24;
  return word == DCX_MAGIC ? -1 : 1;
}

int RunJoin(const Driver &driver, const Invocation &call) {
  const std::string &outName = call.args[0];
  const Args inputs(call.args.begin() + 1, call.args.end());
  RefuseWritingOverInputs(outName, inputs);
  // The pages are counted first, so that the new file's page table holds them all: a PCX
  // file by its first bytes, any other input through the driver. The first inputs the driver
  // counted stay open for the copy, the rest (past what a process may hold open) are opened
  // again.
  size_t total = 0, keptOpen = 0;
  std::vector<std::unique_ptr<Document>> counted(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const int64_t pcxPages = PcxPageCount(Classify(inputs[i]));
    if (pcxPages >= 0) {
      total += size_t(pcxPages);
      continue;
    }
    std::unique_ptr<Document> doc = OpenForReading(driver, inputs[i]);
    total += size_t(std::max(0, doc->PageCount()));
    if (keptOpen < kInputsKeptOpen) {
      counted[i] = std::move(doc);
      ++keptOpen;
    } else {
      doc->Close();
    }
  }
  Output out(driver, Classify(outName), false);
  out.doc.Create(FORMAT_DCX, DcxTableFor(call, total));
  int32_t number = 0;
  std::vector<uint8_t> buffer;  // each page in turn
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string &in = inputs[i];
    std::unique_ptr<Document> doc = counted[i] ? std::move(counted[i]) : OpenForReading(driver, in);
    for (int32_t k = 1; k <= doc->PageCount(); ++k) {
      PageInfo info = ReadPageInto(*doc, k, buffer);
      CarryPage(out.doc, ++number, PAGE_INSERT, info, buffer, PageName(k, in));
    }
    doc->Close();
  }
  out.Finish();
  Say("wrote " + outName + " with " + CountOf(size_t(number), "page", "pages"));
  return 0;
}

}  // namespace

extern const Command kJoinCommand{
    "join", "join [--max-pages N] OUT.dcx IN...",
    "Writes a DCX file whose pages are the pages of the IN files (PCX or DCX), in order, their\n"
    "coded bytes unchanged as with extract. Its page table holds 1024 pages, or as many as are\n"
    "joined, up to 16382; --max-pages N chooses another size (room for later inserts).",
    {kMaxPagesOption}, 2, true, RunJoin};

}  // namespace zanhost
