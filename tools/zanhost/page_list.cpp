// Parsing page lists.
#include "page_list.h"

#include <set>

#include "failure.h"

namespace zanhost {

namespace {

// A page number at text[*at], moving *at past its digits; -1 when there are none.
int64_t ReadNumber(const std::string &text, size_t *at) {
  int64_t value = -1;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    value = (value < 0 ? 0 : value) * 10 + (text[*at] - '0');
    if (value > INT32_MAX) value = INT32_MAX;  // beyond any page count; refused below
    ++*at;
  }
  return value;
}

}  // namespace

std::vector<int32_t> ParsePageList(const std::string &list, int32_t pageCount) {
  std::set<int32_t> pages;
  size_t at = 0;
  const std::string bad = "malformed page list \"" + list + "\" (use forms such as 2, 2-5, 1,3,7-)";
  if (list.empty()) FailPlain(bad);
  while (at <= list.size()) {
    int64_t first = ReadNumber(list, &at);
    if (first < 0) FailPlain(bad);
    int64_t last = first;
    if (at < list.size() && list[at] == '-') {
      ++at;
      last = ReadNumber(list, &at);
      if (last < 0) last = pageCount;  // "A-": to the last page
    }
    if (at < list.size() && list[at] != ',') FailPlain(bad);
    if (first < 1) FailPlain("pages are numbered from 1 in \"" + list + "\"");
    const std::string has = ": the document has " + std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
    if (first > pageCount) FailPlain("page " + std::to_string(first) + " does not exist" + has);
    if (last < first) FailPlain("the range " + std::to_string(first) + "-" + std::to_string(last) + " runs backwards");
    if (last > pageCount) FailPlain("page " + std::to_string(last) + " does not exist" + has);
    for (int64_t p = first; p <= last; ++p) pages.insert(int32_t(p));
    if (at == list.size()) break;
    ++at;  // the comma
    if (at == list.size()) FailPlain(bad);
  }
  return std::vector<int32_t>(pages.begin(), pages.end());
}

}  // namespace zanhost
