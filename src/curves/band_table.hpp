// The band table: the program's fixed knowledge of the seven whole-body
// weightings of ISO 2631 (Wk, Wd, Wf, Wc, We, Wj from ISO 2631-1 and Wb
// from ISO 2631-4) at the 44 one-third-octave band centre frequencies from
// 0.02 Hz (band 0) to 400 Hz (band 43).
//
// Curve values are decibels of gain (20·log10 of the gain) to a hundredth of
// a decibel; -90 dB marks a band outside a curve's range (bands 24 to 43 of
// Wf, bands 0 to 6 of the other six curves) and is an ordinary entry for
// every later step. Every entry is exactly the double of its decimal
// literal; none is computed.
#pragma once

#include "curves/curve_id.hpp"

namespace tarnwick {

inline constexpr int kCurveCapacity = 50;
inline constexpr int kBandCount = 44;  // bands 0 (0.02 Hz) to 43 (400 Hz)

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

// What the program knows of each curve of the table, in the menu order: its
// line of the dialogue's menu, its listing file and its column of the table.
struct TableCurveInfo {
    CurveId id;
    const char* menuLine;
    const char* listingName;
    WeightCurve BandTable::*column;
};

inline constexpr TableCurveInfo kTableCurves[kTableCurveCount] = {
    {CurveId::Wk, "\n  1= Wk  z-axis,      seat surface", "wk.out", &BandTable::Wk},
    {CurveId::Wd, "\n  2= Wd  x or y-axis, seat surface", "wd.out", &BandTable::Wd},
    {CurveId::Wf, "\n  3= Wf", "wf.out", &BandTable::Wf},
    {CurveId::Wc, "\n  4= Wc", "wc.out", &BandTable::Wc},
    {CurveId::We, "\n  5= We", "we.out", &BandTable::We},
    {CurveId::Wj, "\n  6= Wj", "wj.out", &BandTable::Wj},
    {CurveId::Wb, "\n  7= Wb    ", "wb.out", &BandTable::Wb},
};

// The column of a curve of the table (isTableCurve(curve) must hold).
double* curveValues(BandTable& table, CurveId curve);
const double* curveValues(const BandTable& table, CurveId curve);

// Writes the 44 band centre frequencies `fc` and the 44 decibel values of
// each of the seven curves into `table`, overwriting what stood there.
// Entries 44 to 49 are left alone. Cannot fail, does not allocate.
void loadBandTable(BandTable& table);

}  // namespace tarnwick
