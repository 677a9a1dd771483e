/*
 * Joins two strings, checking the total length before the first byte is copied.
 */
#include "full_path.h"

#include "log.h"

#include <cstdlib>
#include <cstring>

bool buildFullPath(const char *relative, char (&out)[kFullPathSize])
{
    out[0] = '\0';
    const char *home = std::getenv("KVHOME");
    if (home == nullptr) {
        KV_LOG(kLogFault);
        return false;
    }
    size_t homeLength = std::strlen(home);
    size_t relativeLength = std::strlen(relative);
    // The 1 is for the terminating zero: lengths 1990 and 9 just fit the 2000 bytes, 1990 and 10
    // do not.
    if (homeLength + relativeLength + 1 > sizeof(out)) {
        KV_LOG(kLogFault);
        return false;
    }
    std::memcpy(out, home, homeLength);
    std::memcpy(out + homeLength, relative, relativeLength + 1);
    return true;
}
