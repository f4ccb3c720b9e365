// The export's limits: the words that refuse a session beyond them.
#include "tools/export/limits.h"

#include <cstdio>

// Each check gives back the reason as text, or an empty string when the value is within its limit;
// a value equal to the limit passes. A session over both limits is refused for its length, which
// is tested first.
std::string exportRefusal(long long pictures, int64_t lengthUs) {
    char text[200];
    if (lengthUs > exportLongestSessionUs) {
        // 68400000000 us reads as 19.0 hours.
        std::snprintf(text, sizeof text, "the session is %.1f hours long; an export holds at most %lld",
                      static_cast<double>(lengthUs) / 3600e6,
                      static_cast<long long>(exportLongestSessionUs / 3'600'000'000));
        return text;
    }
    if (pictures > exportMostPictures) {
        std::snprintf(text, sizeof text, "the session shows %lld pictures; an export holds at most %lld",
                      pictures, exportMostPictures);
        return text;
    }
    return "";
}

std::string exportOverflow(uint64_t bytes) {
    if (bytes <= exportMostBytes) return "";
    char text[120];
    // The shift turns bytes into GiB.
    std::snprintf(text, sizeof text, "the export has passed %llu GiB, the most it may write",
                  static_cast<unsigned long long>(exportMostBytes >> 30));
    return text;
}
