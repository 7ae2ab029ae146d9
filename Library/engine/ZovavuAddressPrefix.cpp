/*
 * Splits the text at the first slash, lets inet_pton judge the address, and takes the largest
 * allowed length from the family that matched.
 */
#include "Library/engine/ZovavuAddressPrefix.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

namespace kelvra {

bool ZovavuIsAddressPrefix(std::string_view text)
{
    // c_str() would end at an embedded NUL and hide what follows it from inet_pton.
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::size_t slash = text.find('/');
    const std::string address(text.substr(0, slash));
    in6_addr buffer {};
    int maximum = 0;
    if (::inet_pton(AF_INET, address.c_str(), &buffer) == 1) {
        maximum = 32;
    } else if (::inet_pton(AF_INET6, address.c_str(), &buffer) == 1) {
        maximum = 128;
    } else {
        return false;
    }
    if (slash == std::string_view::npos) {
        return true;
    }
    const std::string_view length = text.substr(slash + 1);
    // At most three digits keep value at 999 or less, so it can't overflow.
    if (length.empty() || length.size() > 3) {
        return false;
    }
    int value = 0;
    for (char c : length) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value <= maximum;
}

} // namespace kelvra
