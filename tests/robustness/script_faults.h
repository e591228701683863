// script_faults.h: edit scripts run with the Nth call of a seam failing, for N = 1, 2, ...
// until a run no longer reaches the fault, each run held to the exact pages it may leave.
//
// A script is a file made without faults (its start pages) and one edit session of steps
// (editpages::Step). The model gives the pages after each step. A run stops at the first
// step that fails, as a careful host does, and closes the document. The file, read without
// faults, must then hold exactly the pages after some number of the steps, at most one
// past the failed one (every state a DCX file passes through is sound: a deleted page
// leaves the file's table at the next table write, a new page joins it whole at its
// close), page for page with the same tags, colours and coded bytes (bytes after a page's
// data that belong to no page are allowed); no page torn, none other listed. Whenever the
// file differs from the whole edit, a step's result or ZanPcxError must have said that
// something failed. A PCX page is written anew in place, with no second copy: a failure
// while it is written may leave that page torn (the one exception, reported). A file the
// session created stays only when the fault refused its removal too, and then does not open.
#ifndef ZAN_TESTS_ROBUSTNESS_SCRIPT_FAULTS_H
#define ZAN_TESTS_ROBUSTNESS_SCRIPT_FAULTS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "robustness/fault_runs.h"
#include "support/edit_pages.h"

namespace scriptfaults {

using namespace editpages;

struct Script {
  std::string name;  // also the test's name
  int32_t format = FORMAT_DCX;
  std::vector<Page> start;  // the file's pages before the session
  std::vector<Step> steps;  // the session
};

// Test names and messages carry the script's name.
inline void PrintTo(const Script &script, std::ostream *out) { *out << script.name; }

// The steps that write a page.
inline Step Insert(int32_t n, const Page &page, int32_t pieces = 2) {
  Step s;
  s.kind = Step::kInsert, s.n = n, s.page = page, s.pieces = pieces;
  return s;
}
inline Step Replace(int32_t n, const Page &page) {
  Step s = Insert(n, page);
  s.kind = Step::kReplace;
  return s;
}
inline Step Delete(int32_t first, int32_t last) {
  Step s;
  s.kind = Step::kDelete, s.n = first, s.last = last;
  return s;
}
inline Step Read(int32_t n) {
  Step s;
  s.kind = Step::kRead, s.n = n, s.piece = 333;
  return s;
}

// The scripts the loops run: an edit of every kind, pages of tags only with reads after
// writes, a session of replacements only, a page written after a delete, 8-bit pages
// with their palette blocks, and a PCX page written anew, smaller, over an 8-bit one.
inline std::vector<Script> Scripts() {
  const Page bilevel = MakePage(kBilevel, 64, 40, 900, 1), palette = CodedPage(kPalette8, 40, 30, 1500, 2);
  const Page rgb = MakePage(kRgb, 21, 9, 700, 3), palette4 = CodedPage(kPalette4, 30, 20, 400, 4);
  const Page small = MakePage(kBilevel, 16, 4, 60, 5);
  return {
      {"edit", FORMAT_DCX, {bilevel, rgb, palette4}, {Insert(2, palette), Replace(4, small), Delete(1, 1)}},
      {"tags_and_reads", FORMAT_DCX, {bilevel, rgb},
       {Insert(2, palette4, 0), Insert(4, small), Read(1), Read(4)}},
      {"replacements", FORMAT_DCX, {bilevel, rgb, palette4}, {Replace(1, small), Replace(3, palette)}},
      {"delete_then_insert", FORMAT_DCX, {bilevel, rgb, palette4}, {Delete(2, 2), Insert(3, palette), Read(2)}},
      {"palette_blocks", FORMAT_DCX, {palette}, {Insert(1, palette4), Insert(3, CodedPage(kPalette8, 50, 7, 300, 6))}},
      {"pcx_palette_block", FORMAT_PCX, {}, {Insert(1, palette)}},
      {"pcx_rewrite", FORMAT_PCX, {palette}, {Read(1), Replace(1, small)}},
  };
}

// The pages of each step: states[k] holds the pages after k steps.
inline std::vector<std::vector<Page>> States(const Script &script) {
  std::vector<std::vector<Page>> states{script.start};
  for (const Step &step : script.steps) {
    states.push_back(states.back());
    ApplyStep(states.back(), step, script.format);
  }
  return states;
}

// The file's bytes before the session: made without faults (none when there is no page).
inline std::vector<uint8_t> StartFile(const Place &place, const Script &script) {
  place.Remove();
  if (script.start.empty()) return {};
  DocumentPtr doc;
  EXPECT_EQ(place.Document(script.format, 0x10002, &doc), 0);
  EXPECT_EQ(ZanPcxDocOpen(doc.get()), 0);
  for (size_t i = 0; i < script.start.size(); ++i) {
    EXPECT_EQ(WritePage(doc.get(), static_cast<int32_t>(i + 1), PAGE_INSERT, script.start[i], 1), 0);
  }
  ZanPcxDocClose(doc.get());
  EXPECT_EQ(ZanPcxError(doc.get()), 0);
  return place.Bytes();
}

// What one run did: the first failing step (steps.size() when none failed) and whether
// anything said that something failed.
struct RunResult {
  size_t failedStep = 0;
  bool reported = false;
  bool openFailed = false;  // the document did not open: no step ran
  std::string Describe(const Script &script) const {
    if (openFailed) return "the open failed";
    if (failedStep < script.steps.size()) return "step " + std::to_string(failedStep + 1) + " (" +
                                                 script.steps[failedStep].Describe() + ") failed";
    return reported ? "the close failed" : "nothing failed";
  }
};

// Runs the session as a host that stops at the first failure.
inline RunResult RunSession(const Place &place, const Script &script, const std::vector<std::vector<Page>> &states) {
  RunResult result;
  result.failedStep = script.steps.size();
  DocumentPtr doc;
  int32_t rc = place.Document(script.format, 0x10002, &doc);
  if (rc == 0) rc = ZanPcxDocOpen(doc.get());
  if (rc != 0) {
    EXPECT_LT(rc, 0);
    result.failedStep = 0;
    result.reported = true;
    result.openFailed = true;
    return result;
  }
  for (size_t k = 0; k < script.steps.size(); ++k) {
    rc = RunStep(doc.get(), script.steps[k], states[k]);
    if (rc != 0) {
      EXPECT_LT(rc, 0);
      result.failedStep = k;
      result.reported = true;
      break;
    }
  }
  ZanPcxDocClose(doc.get());
  int32_t error = ZanPcxError(doc.get());
  result.reported = result.reported || (error != 0 && error != RC_READ_PAST_END);
  return result;
}

// True when read is expected but for the page at torn (0-based), which may be what a
// failed write left of it: a page that does not read, or one of the same kind whose window,
// colours or data are not all there (its provisional header, no palette block, part of its
// data).
inline bool MatchesTorn(const FileRead &read, const std::vector<Page> &expected, size_t torn) {
  if (read.pages.size() != expected.size()) return false;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (read.pages[i] == expected[i]) continue;
    const Page &got = read.pages[i], &want = expected[i];
    bool sameKind = got.bits == want.bits && got.samples == want.samples && got.photometric == want.photometric;
    if (i != torn || !(got.readRc != 0 || sameKind)) return false;
  }
  return true;
}

// True when read holds exactly the pages of state, each as written (its data may run on
// into bytes of no page).
inline bool HoldsState(const FileRead &read, const std::vector<Page> &state) {
  if (read.rc != 0 || read.pages.size() != state.size()) return false;
  for (size_t i = 0; i < state.size(); ++i) {
    const Page &got = read.pages[i], &want = state[i];
    Page head = got;
    if (head.data.size() > want.data.size()) head.data.resize(want.data.size());
    if (!(head == want)) return false;
  }
  return true;
}

// The place in the pages after step of the page it writes, or npos.
inline size_t WrittenAt(const Step &step, const std::vector<Page> &before, int32_t format) {
  if (step.kind != Step::kInsert && step.kind != Step::kReplace) return std::string::npos;
  if (format == FORMAT_PCX) return 0;
  size_t count = before.size();
  if (step.kind == Step::kReplace && step.n >= 1 && static_cast<size_t>(step.n) <= count) return step.n - 1;
  return std::min(static_cast<size_t>(std::max(step.n, 1) - 1), count);
}

// What the file may hold after result: "" when it does, else why not.
inline std::string Judge(const FileRead &read, bool exists, const Script &script,
                         const std::vector<std::vector<Page>> &states, const RunResult &result, bool removalRefused) {
  size_t k = result.failedStep, last = script.steps.size();
  bool whole = exists && HoldsState(read, states[last]);
  if (!whole && !result.reported) return "the file differs from the edit and nothing said so";
  if (whole) return "";
  if (!exists) return states[k].empty() && script.start.empty() ? "" : "the file is gone";
  // A file the session created and could not remove, as storage that refuses every call
  // leaves it: it must not pass for a document.
  if (script.start.empty() && states[k].empty() && removalRefused && read.rc != 0) return "";
  for (size_t j = 0; j <= std::min(k + 1, last); ++j) {
    if (HoldsState(read, states[j])) return "";
  }
  if (script.format == FORMAT_PCX && k < last) {
    size_t at = WrittenAt(script.steps[k], states[k], script.format);
    if (at != std::string::npos && MatchesTorn(read, states[k + 1], at)) return "";
  }
  return (k < last ? "after a failed step:" : "after a failed close:") + Differences(read, states[last]);
}

// Runs script on place with the Nth call of seam failing, for every N (see the file comment).
// The seam is the one of fault_runs.h: Begin, Arm, Fired, Disarm, FiredCall, ExpectReleased.
template <class Seam>
void ScriptLoop(Seam &seam, const Place &place, const Script &script) {
  const std::vector<std::vector<Page>> states = States(script);
  const std::vector<uint8_t> start = StartFile(place, script);
  faultrun::StateTally tally;
  for (uint32_t n = 1; n < faultrun::kMaxRuns; ++n) {
    if (script.start.empty()) {
      place.Remove();
    } else {
      place.Put(start);
    }
    seam.Begin();
    seam.Arm(n);
    RunResult result = RunSession(place, script, states);
    bool fired = seam.Fired();
    seam.Disarm();
    SCOPED_TRACE(testing::Message() << script.name << ", failing call " << n << " (" << seam.FiredCall() << "), "
                                    << result.Describe(script));
    seam.ExpectReleased();
    bool exists = place.Exists();
    FileRead read = exists ? ReadAll(place, script.format) : FileRead{};
    std::string verdict = Judge(read, exists, script, states, result, seam.StopsRemoval());
    EXPECT_EQ(verdict, "");
    if (!fired) {
      EXPECT_FALSE(result.reported) << "a run without a fault failed";
      break;
    }
    tally.Add(seam.FiredCall() + ": " + result.Describe(script) + (verdict.empty() ? "" : " -> " + verdict), n);
  }
  tally.Print(script.name + " on " + place.name);
}

}  // namespace scriptfaults

#endif  // ZAN_TESTS_ROBUSTNESS_SCRIPT_FAULTS_H
