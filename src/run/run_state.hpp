// The one record of a run: the files, the answers of the dialogue, the input
// spectrum, the band table and the chosen curve with its limits.
//
// The program makes exactly one RunState, filled with zeros and kept off the
// stack, and hands it by reference to every stage; nothing else passes
// between the stages. Zero means "not set yet": empty names, closed streams,
// answers 0, empty arrays, count 0, both limits 0.0. Two stages rely on that
// zero (a magnitude that could not be read, an upper limit that no band
// sets).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/file_stream.hpp"

namespace tarnwick {

inline constexpr int kSlotCount = 20;
inline constexpr int kFileNameSize = 260;  // 259 bytes and the terminator
inline constexpr int kMaxRecords = 100000;
inline constexpr int kCurveCapacity = 50;
inline constexpr int kBandCount = 44;  // bands 0 (0.02 Hz) to 43 (400 Hz)
inline constexpr int kCurveCount = 7;

// File slots.
inline constexpr int kInputSlot = 0;
inline constexpr int kOutputSlot = 1;
inline constexpr int kWeightListingSlot = 2;  // "wint.out"
inline constexpr int kFirstCurveSlot = 10;    // "wk.out" ... "wb.out": 10 to 16

// The input records in file order; `amp` holds RMS m/s² from the reading on
// and the weighted magnitudes after the weighting.
struct Spectrum {
    double freq[kMaxRecords];
    double amp[kMaxRecords];
    std::int32_t count;
};

// One value per band, in decibels until the curves are turned into linear
// gains in place. Entries 44 to 49 are never used.
using WeightCurve = double[kCurveCapacity];

// Band centre frequencies and the seven curves, always in the order
// Wk, Wd, Wf, Wc, We, Wj, Wb (the menu order).
struct BandTable {
    double fc[kCurveCapacity];
    WeightCurve Wk;
    WeightCurve Wd;
    WeightCurve Wf;
    WeightCurve Wc;
    WeightCurve We;
    WeightCurve Wj;
    WeightCurve Wb;
};

struct RunState {
    char fileName[kSlotCount][kFileNameSize];
    FileStream stream[kSlotCount];
    // 1 g peak, 2 g RMS, 3 m/s² peak, 4 m/s² RMS; 0 until answered.
    std::int32_t UnitsCode;
    // 1 Wk, 2 Wd, 3 Wf, 4 Wc, 5 We, 6 Wj, 7 Wb; 0 until answered.
    std::int32_t WeightingChoice;
    Spectrum spectrum;
    BandTable bandTable;
    WeightCurve chosenGain;
    double lowerLimit;
    double upperLimit;
};

// The curve with menu number `choice` (1 Wk ... 7 Wb) of a band table.
double* curveByChoice(BandTable& table, int choice);

// Names the file of `slot` on the console with the system's reason for its
// failure: "\n Error: could not <action> file NAME: REASON \n".
void showFileFailure(const RunState& state, int slot, std::string_view action);

// Ends the process with `exitStatus`: hands every open file's buffered
// content to the system, closes it, flushes the console and exits. A file
// that cannot be written out is named on the console with the system's
// reason, and the status becomes 1.
[[noreturn]] void endRun(RunState& state, int exitStatus);

// Writes out and checks every open output file (output file, "wint.out",
// the curve listings) without closing them. A failure is named on the
// console with the system's reason; returns false if any failed.
bool flushOutputFiles(RunState& state);

}  // namespace tarnwick
