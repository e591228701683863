// sha256.h: the hash that names cache entries.
#ifndef ZAN_WININET_SHA256_H
#define ZAN_WININET_SHA256_H

#include <string>

namespace inet {

// SHA-256 of data as 64 lower-case hex digits.
std::string Sha256Hex(const std::string &data);

}  // namespace inet

#endif  // ZAN_WININET_SHA256_H
