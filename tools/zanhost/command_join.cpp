// join: a new DCX from the pages of PCX and DCX files, their coded bytes unchanged wherever the
// driver can carry them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "commands.h"
#include "failure.h"
#include "messages.h"
#include "raster.h"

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

// Copies every page of doc after the pages already written to out. A recoded page's note is
// told at once, or kept in notes when given.
void CopyPages(Document &doc, const std::string &in, Output &out, int32_t *number, std::vector<uint8_t> &buffer,
               int64_t *lastSize, std::vector<std::string> *notes = nullptr) {
  for (int32_t k = 1; k <= doc.PageCount(); ++k) {
    // A file opened without its size: the pages of a join are often alike, so the last page's
    // size guesses this one's, and a first read of the usual 64 KiB is not zero-filled at each page.
    PageInfo info = ReadPageInto(doc, k, buffer, nullptr, *lastSize);
    *lastSize = int64_t(buffer.size());
    if (!notes) {
      CarryPage(out.doc, ++*number, PAGE_INSERT, info, buffer, PageName(k, in));
      continue;
    }
    std::string why;
    try {
      why = PrepareCarriedPage(&info, &buffer, std::string());
    } catch (Failure &f) {
      f.file = PageName(k, in);  // made only when told: a page of many costs no name
      throw;
    }
    if (!why.empty()) notes->push_back(PageName(k, in) + " is recoded: " + why);
    WriteOnePage(out.doc, ++*number, PAGE_INSERT, info, buffer);
  }
}

// The join that counts first: a PCX file by its first bytes, any other input through the
// driver. The first inputs the driver counted stay open for the copy, the rest (past what a
// process may hold open) are opened again.
int32_t JoinCounted(const Driver &driver, const Invocation &call, const std::string &outName, const Args &inputs) {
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
  int64_t lastSize = -1;        // the bytes of the page before
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::unique_ptr<Document> doc = counted[i] ? std::move(counted[i]) : OpenForReading(driver, inputs[i]);
    CopyPages(*doc, inputs[i], out, &number, buffer, &lastSize);
    doc->Close();
  }
  out.Finish();
  return number;
}

// The common join, of local files each of one PCX page: the table is sized from the number of
// inputs, with no look at them before the copy. The first input that is a DCX file, and any
// failure, end it (its file unwritten) with false. Notes wait for the end, as the counting join
// would tell them again.
bool CopyAssumingPcxPages(const Driver &driver, const Invocation &call, const std::string &outName,
                          const Args &inputs) {
  const int32_t table = DcxTableFor(call, inputs.size());
  Output out(driver, Classify(outName), false);
  out.doc.Create(FORMAT_DCX, table);
  int32_t number = 0;
  std::vector<uint8_t> buffer;  // each page in turn
  int64_t lastSize = -1;        // the bytes of the page before
  std::vector<std::string> notes;
  std::optional<Document> doc;  // one driver document, bound to each input in turn
  for (const std::string &in : inputs) {
    const Location loc = Classify(in);
    if (doc) {
      doc->Rebind(loc.driver, in);
    } else {
      doc.emplace(driver, loc.driver, in);
    }
    OpenDocument(*doc, loc, false, false);  // its size unasked: the page's first read finds its end
    if (doc->Format() == FORMAT_DCX) return false;
    CopyPages(*doc, in, out, &number, buffer, &lastSize, &notes);
    doc->Close();
  }
  out.Finish();
  for (const std::string &note : notes) Note(note);
  Say("wrote " + outName + " with " + CountOf(size_t(number), "page", "pages"));
  return true;
}

// The join above when it can be had; the counting join then does the work and tells any
// failure as it always has, and what the attempt left for the runner to tell is forgotten.
bool JoinAssumingPcxPages(const Driver &driver, const Invocation &call, const std::string &outName,
                          const Args &inputs) {
  const size_t untold = driver.untold.size();
  bool done = false;
  try {
    done = CopyAssumingPcxPages(driver, call, outName, inputs);
  } catch (const Failure &) {
  }
  if (!done) driver.untold.resize(untold);
  return done;
}

// True when every input is a local file named as it stands (no "-"). Where a file is needs no
// name for the driver: that is made once, at the copy.
bool AllLocalFiles(const Args &inputs) {
  for (const std::string &in : inputs) {
    if (in == "-" || Classify(in, false).where != Where::Local) return false;
  }
  return true;
}

int RunJoin(const Driver &driver, const Invocation &call) {
  const std::string &outName = call.args[0];
  const Args inputs(call.args.begin() + 1, call.args.end());
  RefuseWritingOverInputs(outName, inputs);
  if (AllLocalFiles(inputs) && JoinAssumingPcxPages(driver, call, outName, inputs)) return 0;
  const int32_t number = JoinCounted(driver, call, outName, inputs);
  Say("wrote " + outName + " with " + CountOf(size_t(number), "page", "pages"));
  return 0;
}

}  // namespace

extern const Command kJoinCommand{
    "join", "join [--max-pages N] OUT.dcx IN...",
    "a DCX from the pages of PCX (or DCX) files",
    "Writes a DCX file whose pages are the pages of the IN files (PCX or DCX), in order, their\n"
    "coded bytes unchanged as with extract. Its page table holds 1024 pages, or as many as are\n"
    "joined, up to 16382; --max-pages N chooses another size (room for later inserts).",
    {kMaxPagesOption}, 2, true, RunJoin};

}  // namespace zanhost
