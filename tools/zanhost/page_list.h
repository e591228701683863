// page_list.h: page lists such as "2", "2-5" and "1,3,7-".
#ifndef ZANHOST_PAGE_LIST_H
#define ZANHOST_PAGE_LIST_H

#include <cstdint>
#include <string>
#include <vector>

namespace zanhost {

// The pages a list names, ascending and each once. Items are separated by commas: N, A-B, or A-
// (A to the last page). Throws a Failure for a malformed list, a page 0, a range that runs
// backwards (each a usage mistake), or a page beyond pageCount.
std::vector<int32_t> ParsePageList(const std::string &list, int32_t pageCount);

}  // namespace zanhost

#endif  // ZANHOST_PAGE_LIST_H
