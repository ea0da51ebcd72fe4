// The dialogue's input records: fixed arrays of 100000 frequencies and
// magnitudes. The core functions work on spans of them.
#pragma once

#include <cstdint>

namespace tarnwick {

// Records the dialogue reads at most; the rest of a longer file is ignored.
inline constexpr int kMaxRecords = 100000;

// The input records in file order; `amp` holds RMS m/s² from the reading on
// and the weighted magnitudes after the weighting. Entries from `count` on
// stay zero.
struct Spectrum {
    double freq[kMaxRecords];
    double amp[kMaxRecords];
    std::int32_t count;
};

}  // namespace tarnwick
