// What one export may cost at most: limits far beyond any real session, so that a recording that claims a
// session of months or of millions of pictures is refused before anything is written, and an output that
// grows past what any real export writes is stopped.
#pragma once

#include <cstdint>
#include <string>

// The longest session exported: 18 hours. Under the 65,535 s that one frame of an animated PNG can hold,
// so a held picture is one picture in every format however long it is held.
constexpr int64_t exportLongestSessionUs = int64_t{18} * 3600 * 1'000'000;
// The most pictures: 5 million (18 hours of a new picture at every display frame is 4.5 million).
constexpr long long exportMostPictures = 5'000'000;
// The most bytes written, all files of the output together: 64 GiB.
constexpr uint64_t exportMostBytes = uint64_t{64} << 30;

// Why a session of pictures pictures and lengthUs on its timeline is not exported, or empty when it is.
std::string exportRefusal(long long pictures, int64_t lengthUs);
// Why an output of bytes written so far is stopped, or empty while it is within the limit.
std::string exportOverflow(uint64_t bytes);
