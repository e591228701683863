// Fuzz target of writing and editing: the input's bytes choose where one document's file
// lives (the in-memory host table, "mem:", a local file; UTF-16 or ANSI table) and its
// format, then a sequence of steps on it: insert, replace, delete, move, pages of tags
// only, refused writes, reads inside the edit session, and closing and reopening the
// document. The target keeps a model of the pages the file should hold (tags and bytes).
// Checked: every step the model expects to succeed succeeds; a read inside the session
// gives the model's page; after every document close the file reopens with exactly the
// model's page sequence, byte for byte; no stream stays open. Any difference aborts.
// With a fault chosen by the first byte (an I/O call, counted from the start, that fails
// once, fails with every call after it, or moves half its bytes and fails), the session
// stops at its first failed step as a careful host does, and the file must then hold the
// pages the model had after some of the session's steps, at most one past the failed
// one, each whole (bytes of no page after a page's data allowed); and unless it holds the
// whole session, something said that something failed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/edit_pages.h"

namespace {

using namespace editpages;

// Faults of the container that are being mended elsewhere; their steps stay off until
// the mend is in, so that the target finds new faults instead.
constexpr bool kRefusedPagesDropped = true;   // a page whose first write is refused is not listed
constexpr bool kOverwriteRemovesOld = true;   // modes 3 to 7 leave no orphan behind
constexpr bool kPolarityKept = true;          // a white-is-zero 1-bit page reads back so
constexpr bool kPcxRewriteEndsFile = true;    // a PCX page written anew keeps none of the old bytes
constexpr bool kTagsOnlyListed = true;        // a page of tags only stays listed after a later read
constexpr bool kAnsiBuiltinCutsFile = true;   // the built-in ANSI table's local file ends where compacted
constexpr bool kPcxHeaderReread = true;       // a PCX page read after a writing open reads the file's header

constexpr int32_t kMaxPages = 8;  // bounds the time per input
constexpr int kMaxSteps = 32;

#define Check(ok, what) CheckAt((ok), __LINE__, (what))
void CheckAt(bool ok, int line, const std::string &what) {
  if (ok) return;
  fprintf(stderr, "edit_sequence_fuzz.cpp:%d: check failed: %s\n", line, what.c_str());
  abort();
}

// ZAN_EDIT_TRACE=1 prints each step as it runs, to read a crash input by.
void Trace(const std::string &what) {
  static const bool on = getenv("ZAN_EDIT_TRACE") != nullptr;
  if (on) fprintf(stderr, "  %s\n", what.c_str());
}

// The fuzzer's bytes, read in order; 0 once they run out.
class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool Done() const { return at_ >= size_; }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

// How the chosen call fails: not at all, that call only, every call from it on, or moving half.
enum class Fault : uint8_t { kNone, kOnce, kFromThenOn, kHalf };

// True once the armed fault has failed a call.
bool FaultFired(Backing backing) {
  return backing == Backing::HostTable ? MemoryIo::Get().FaultFired() : PlatformFaultFired();
}

// A page described by the next bytes. Under faults its data is a run-length stream that
// codes its lines, as a real page's: then no bytes of no page after it change what it reads.
Page NextPage(Reader &in, uint8_t seed, bool coded) {
  uint8_t kind = in.Byte();
  int32_t width = 1 + in.Byte() * 8;
  int32_t length = 1 + in.Byte() * 4;
  size_t bytes = in.Byte() * 6u + in.Byte() % 6u;
  return coded ? CodedPage(kind, width, length, bytes, seed) : MakePage(kind, width, length, bytes, seed);
}

// True when read holds exactly pages, each as written, its data perhaps running on.
bool HoldsPages(const FileRead &read, const std::vector<Page> &pages) {
  if (read.rc != 0 || read.pages.size() != pages.size()) return false;
  for (size_t i = 0; i < pages.size(); ++i) {
    Page head = read.pages[i];
    if (head.data.size() > pages[i].data.size()) head.data.resize(pages[i].data.size());
    if (!(head == pages[i])) return false;
  }
  return true;
}

class EditRun {
 public:
  EditRun(const Place &place, int32_t format, int32_t capacity, bool faulty)
      : place_(place), format_(format), capacity_(capacity), faulty_(faulty) {}

  // True when the session has stopped at a failure: the run is over after its close.
  bool Stopped() const { return stopped_; }

  void Begin() {
    // Opens the file, or creates it when missing.
    Check(place_.Document(format_, 0x10002, &doc_) == 0, "document");
    zantest::SetLong(ZanPcxDocTags(doc_.get()), TAG_MAX_PAGES, capacity_);
    states_.assign(1, pages_);
    int32_t rc = ZanPcxDocOpen(doc_.get());
    if (faulty_ && rc != 0) {
      stopped_ = true;
      createdHere_ = false;
      return;
    }
    Check(rc == 0, "open " + std::to_string(rc));
    createdHere_ = !exists_;
    tagsOnly_ = false;
    refused_ = false;
    Check(ZanPcxDocPageCount(doc_.get()) == static_cast<int32_t>(pages_.size()), "page count at open");
  }

  // Closes the document and holds the file to the model.
  void End() {
    if (!doc_) return;
    ZanPcxDocClose(doc_.get());
    int32_t error = ZanPcxError(doc_.get());
    doc_.reset();
    if (faulty_) {
      // The fault belongs to the first session: the file is read back without it.
      bool fired = FaultFired(place_.backing);
      MemoryIo::Get().FailCall(0, 0, 0);
      PlatformFaultDisarm();
      faulty_ = false;
      if (fired) return JudgeFaulted(error);
    }
    // Reads end at their page's end; any other failure must be one the model expects.
    Check(error == 0 || error == RC_READ_PAST_END || error == expectedError_ || (expectedError_ != 0 && error < 0),
          "last error " + std::to_string(error));
    expectedError_ = 0;
    if (createdHere_ && pages_.empty()) exists_ = false;  // a created file that got no page is removed
    else exists_ = exists_ || createdHere_;
    if (place_.backing == Backing::HostTable) Check(MemoryIo::Get().OpenStreams() == 0, "streams left open");
    Check(place_.Exists() == exists_, exists_ ? "the file is gone" : "the file stays");
    if (!exists_) return;
    std::string diff = Differences(ReadAll(place_, format_), pages_);
    Check(diff.empty(), diff);
  }

  // After a fault: the file holds the pages after some of the steps, at most one past a
  // failed one, each whole; the whole session unless something said that something failed.
  void JudgeFaulted(int32_t error) {
    stopped_ = true;
    bool reported = failed_ || (error != 0 && error != RC_READ_PAST_END);
    bool exists = place_.Exists();
    FileRead read = exists ? ReadAll(place_, format_) : FileRead{};
    if (exists && HoldsPages(read, pages_)) return;
    if (!exists && !exists_ && pages_.empty()) return;  // a created file that got no page is removed
    Check(reported, "the file is not the session's, and nothing said so:" + Differences(read, pages_));
    // A PCX page is written in place, with no second copy: a failure may leave it torn.
    if (format_ == FORMAT_PCX) return;
    if (!exists) {
      Check(createdHere_ || !exists_, "the file is gone");
      return;
    }
    // A file this session created, whose removal the fault refused too: no document.
    if (!exists_ && read.pages.empty() && read.rc != 0) return;
    for (const std::vector<Page> &state : states_) {
      if (HoldsPages(read, state)) return;
    }
    Check(false, "after a fault the file holds no state of the session:" + Differences(read, pages_));
  }

  // Under faults, a step whose result is not the model's stops the session; after is the
  // model as the step would leave it. False when the session goes on.
  bool StopsAt(bool ok, const std::vector<Page> &after) {
    if (ok || !faulty_) return false;
    failed_ = stopped_ = true;
    states_.push_back(after);
    return true;
  }

  // Runs a step that must succeed, and applies it to the model.
  void Run(const Step &step) {
    Trace(step.Describe());
    int32_t rc = RunStep(doc_.get(), step, pages_);
    if (faulty_) {
      std::vector<Page> after = pages_;
      ApplyStep(after, step, format_);
      if (StopsAt(rc == 0, after)) return;
      pages_ = after;
      states_.push_back(pages_);
      return;
    }
    if (rc != 0 && step.kind == Step::kRead) {
      Page page;  // what the read gave, for the message
      ReadPage(doc_.get(), step.n, &page, step.piece);
      Check(false, step.Describe() + ": " + std::to_string(rc) + ", page reads " + page.Describe() + " where " +
                       pages_[step.n - 1].Describe());
    }
    Check(rc == 0, step.Describe() + ": " + std::to_string(rc));
    ApplyStep(pages_, step, format_);
  }

  void Next(Reader &in, uint8_t seed) {
    if (stopped_) return;
    PcxDocument *doc = doc_.get();
    int32_t count = static_cast<int32_t>(pages_.size());
    bool pcx = format_ == FORMAT_PCX;
    uint8_t op = in.Byte() % 10;
    switch (op) {
      case 0:    // insert
      case 1:    // replace
      case 2:    // a page of tags only
      case 9: {  // a white-is-zero 1-bit page
        Step step;
        uint8_t where = in.Byte();
        step.page = NextPage(in, seed, faulty_);
        step.pieces = op == 2 ? 0 : 1 + in.Byte() % 3;
        if (op == 9) {
          if (!kPolarityKept) return;
          step.page = MakePage(kBilevel, step.page.width, step.page.length, step.page.data.size(), seed);
          step.page.photometric = 0;
        }
        // A page of tags only has no coded lines to end: bytes of no page after it would
        // read as its data and colours, so under faults none is written (see the notes).
        if (faulty_ && step.pieces == 0) return;
        bool replace = op == 1 && count > 0;
        if (!pcx && !replace && count >= kMaxPages) return;
        if (pcx && count > 0 && !kPcxRewriteEndsFile) return;
        tagsOnly_ = tagsOnly_ || step.pieces == 0;
        step.kind = replace ? Step::kReplace : Step::kInsert;
        step.n = pcx ? 1 : replace ? 1 + where % count : 1 + where % (count + 2);
        Run(step);
        return;
      }
      case 3: {  // delete
        Step step;
        step.kind = Step::kDelete;
        step.n = in.Byte() % (count + 2);
        step.last = step.n + in.Byte() % 4 - 1;
        if (pcx) return;  // a PCX file keeps its page: only a DCX is compacted
        Run(step);
        return;
      }
      case 4: {  // a read inside the session
        Step step;
        step.kind = Step::kRead;
        step.n = 1 + in.Byte() % (count + 1);
        step.piece = 1 + in.Byte() * 16;
        if (tagsOnly_ && !kTagsOnlyListed) return;
        if (pcx && refused_ && !kPcxHeaderReread) return;
        if (step.n > count) {
          Trace("read " + std::to_string(step.n) + ", which is not there");
          int32_t rc = RunStep(doc, step, pages_);
          // A PCX file's page 2 is refused before anything else, the last error untouched.
          if (pcx && step.n > 1) {
            Check(rc == RC_PAGE_RANGE, "a read of PCX page 2");
            return;
          }
          if (StopsAt(rc < 0 && ZanPcxError(doc) == rc, pages_)) return;
          Check(rc < 0 && ZanPcxError(doc) == rc, "a read of a page that is not there");
          expectedError_ = rc;
          return;
        }
        Run(step);
        return;
      }
      case 5:  // close and reopen
        Trace("close and reopen");
        End();
        if (!stopped_) Begin();
        return;
      case 6:  // move, which does nothing
        Check(ZanPcxDocPageMove(doc, in.Byte(), in.Byte(), in.Byte()) == 0, "move");
        return;
      case 7: {  // a write refused for its window: the page is not listed
        uint8_t where = in.Byte();
        Page page = NextPage(in, seed, faulty_);
        if (!kRefusedPagesDropped || (!pcx && count >= kMaxPages)) return;
        if (pcx && count > 0 && !kPcxRewriteEndsFile) return;
        int32_t n = pcx ? 1 : 1 + where % (count + 1);
        Trace("insert " + std::to_string(n) + " at XPosition 40000: " + page.Describe());
        int32_t rc = WritePage(doc, n, PAGE_INSERT, page, 1, 40000);
        if (StopsAt(rc == RC_X_RANGE, pages_)) return;
        Check(rc == RC_X_RANGE, "refused write " + std::to_string(rc));
        refused_ = true;
        expectedError_ = rc;
        return;
      }
      case 8: {  // modes 3 to 7: a new page written over page n's entry
        uint8_t where = in.Byte(), mode = 3 + in.Byte() % 5;
        Page page = NextPage(in, seed, faulty_);
        if (!kOverwriteRemovesOld || count == 0) return;
        if (pcx && !kPcxRewriteEndsFile) return;
        int32_t n = pcx ? 1 : 1 + where % count;
        Trace("write over " + std::to_string(n) + " in mode " + std::to_string(mode) + ": " + page.Describe());
        int32_t rc = WritePage(doc, n, mode, page, 1);
        std::vector<Page> after = pages_;
        after[static_cast<size_t>(n - 1)] = page;
        if (StopsAt(rc == 0, after)) return;
        Check(rc == 0, "overwrite " + std::to_string(rc));
        pages_ = after;
        if (faulty_) states_.push_back(pages_);
        return;
      }
    }
  }

 private:
  Place place_;
  int32_t format_;
  int32_t capacity_;  // TAG_MAX_PAGES when the file is created
  DocumentPtr doc_;
  std::vector<Page> pages_;    // the model: the pages the file should hold
  bool exists_ = false;        // the file exists before the session
  bool createdHere_ = false;   // the session created it
  int32_t expectedError_ = 0;  // a refusal the session's last error may hold
  bool tagsOnly_ = false;      // the session has written a page of tags only
  bool refused_ = false;       // the session has had a write refused
  bool faulty_ = false;        // a fault is armed for this run
  bool failed_ = false;        // a step failed: the session stopped there
  bool stopped_ = false;       // the session stopped at a fault; the run ends at its close
  std::vector<std::vector<Page>> states_;  // under faults: the pages after each step of the session
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in(data, size);
  uint8_t where = in.Byte();
  Backing backing = static_cast<Backing>(where % 3);
  uint32_t version = (where / 3) % 2 ? 3 : 4;
  // The fault: none for a mem: file (its module's calls are not counted here).
  Fault fault = backing == Backing::MemModule ? Fault::kNone : static_cast<Fault>((where / 6) % 4);
  uint32_t failingCall = 0;
  if (fault != Fault::kNone) failingCall = 1 + (in.Byte() | in.Byte() << 8u) % 400u;
  if (backing == Backing::LocalFile && !kAnsiBuiltinCutsFile) version = 4;
  uint8_t shape = in.Byte();
  int32_t format = shape % 2 ? FORMAT_PCX : FORMAT_DCX;
  // The DCX table's capacity at creation: a full table, one entry to spare, or the default.
  static const int32_t kCapacities[] = {kMaxPages, kMaxPages + 1, 40, 1024};
  int32_t capacity = kCapacities[(shape / 2) % 4];
  MemoryIo::Get().Reset();
  MemoryIo::Get().endOnEmptyWrite = true;  // a careful host table cuts the file when asked
  Place place = Place::Make(backing, version, format == FORMAT_PCX ? "edit.pcx" : "edit.dcx");
  Trace(place.name + " through a version " + std::to_string(version) + " table");
  place.Remove();

  EditRun run(place, format, capacity, fault != Fault::kNone);
  if (fault != Fault::kNone) {
    Trace("call " + std::to_string(failingCall) + " fails" +
          (fault == Fault::kFromThenOn ? " and every later one" : fault == Fault::kHalf ? " after moving half" : ""));
    if (backing == Backing::HostTable) {
      if (fault == Fault::kHalf) {
        MemoryIo::Get().ShortCall(failingCall, RC_DISK_FULL);
      } else {
        MemoryIo::Get().FailCall(failingCall, zantest::kSlotsAll, RC_DISK_FULL, fault == Fault::kFromThenOn);
      }
    } else {
      // A local file: the platform's writes, reads or seeks.
      static const PlatformCall kFamilies[] = {PlatformCall::Write, PlatformCall::Read, PlatformCall::Seek};
      PlatformFaultArm(kFamilies[failingCall % 3], 1 + failingCall / 3, ERROR_DISK_FULL, fault == Fault::kFromThenOn);
    }
  }
  run.Begin();
  for (int step = 0; step < kMaxSteps && !in.Done() && !run.Stopped(); ++step) {
    run.Next(in, static_cast<uint8_t>(step * 37 + 5));
  }
  run.End();
  MemoryIo::Get().FailCall(0, 0, 0);
  PlatformFaultDisarm();
  place.Remove();
  return 0;
}
