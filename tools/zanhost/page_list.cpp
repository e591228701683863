// Parsing page lists.
#include "page_list.h"

#include <algorithm>

#include "failure.h"

namespace zanhost {

namespace {

// A page number: its value (beyond every page count when it does not fit 32 bits, never
// wrapped) and its digits as typed, for messages.
struct Number {
  int64_t value = -1;  // -1 when there are no digits
  std::string digits;
};

// The page number at text[*at], moving *at past its digits.
Number ReadNumber(const std::string &text, size_t *at) {
  Number n;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    n.value = std::min<int64_t>((n.value < 0 ? 0 : n.value) * 10 + (text[*at] - '0'), int64_t(INT32_MAX) + 1);
    n.digits += text[*at];
    ++*at;
  }
  return n;
}

}  // namespace

std::vector<int32_t> ParsePageList(const std::string &list, int32_t pageCount) {
  // Every listed page is checked against the count first, so a mark per page of the document
  // gives them in order, each once (a tree of 16,000 nodes cost extract one allocation a page).
  std::vector<bool> listed(size_t(std::max(pageCount, 0)) + 1, false);
  size_t at = 0;
  const std::string bad = "malformed page list \"" + list + "\" (use forms such as 2, 2-5, 1,3,7-)";
  if (list.empty()) FailUsage(bad);
  while (at <= list.size()) {
    const Number first = ReadNumber(list, &at);
    if (first.value < 0) FailUsage(bad);
    Number last = first;
    if (at < list.size() && list[at] == '-') {
      ++at;
      last = ReadNumber(list, &at);
      if (last.value < 0) last = {pageCount, std::to_string(pageCount)};  // "A-": to the last page
    }
    if (at < list.size() && list[at] != ',') FailUsage(bad);
    if (first.value < 1) FailUsage("pages are numbered from 1 in \"" + list + "\"");
    const std::string has = ": the document has " + std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
    if (first.value > pageCount) FailPlain("page " + first.digits + " does not exist" + has);
    if (last.value < first.value) FailUsage("the range " + first.digits + "-" + last.digits + " runs backwards");
    if (last.value > pageCount) FailPlain("page " + last.digits + " does not exist" + has);
    for (int64_t p = first.value; p <= last.value; ++p) listed[size_t(p)] = true;
    if (at == list.size()) break;
    ++at;  // the comma
    if (at == list.size()) FailUsage(bad);
  }
  std::vector<int32_t> pages;
  for (size_t p = 1; p < listed.size(); ++p)
    if (listed[p]) pages.push_back(int32_t(p));
  return pages;
}

}  // namespace zanhost
