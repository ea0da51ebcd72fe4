// What the numbers of a table's value columns are, and how they become the
// linear amplitudes (RMS or peak, in g or m/s², as the units say) that the
// weighing takes:
//
// - a level in dB re X (`dbReference`): X·10^(L/20); for a power spectral
//   density, a power quantity, X·10^(L/10) (X in the squared units per Hz);
// - times `scale` (a unit such as mm/s² with 0.001, or a sensitivity);
// - a power spectral density P (`psd`) becomes the RMS amplitude of its
//   line, √(P·Δf), Δf the line spacing: `bandwidth`, or else the step
//   between the first two frequencies of the table, which the reader then
//   checks to be even all through (TableOptions::evenKeySteps).
//
// In that order. Without any of them the values are kept as read, bit for
// bit; the units' own factor is applied after all of them, once.
//
//   -u ms2-psd, lines 0.25 Hz apart, 0.04 (m/s²)²/Hz   √(0.04·0.25) = 0.1 m/s² RMS
//   --db-ref 1e-6 (1 µm/s²), 120 dB                    1e-6·10^6 = 1 m/s²
//   --scale 0.001, 250 (mm/s²)                         0.25 m/s²
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "spectrum/table_reader.hpp"

namespace tarnwick {

struct MagnitudeOptions {
    bool psd = false;                   // the values are a power spectral density
    std::optional<double> dbReference;  // the values are levels in dB re this (above zero)
    double scale = 1.0;                 // above zero
    std::optional<double> bandwidth;    // Δf of a PSD in Hz (above zero); none: the line spacing
};

// Whether `options` change the values at all.
bool convertsValues(const MagnitudeOptions& options);

// Whether the reading must check the frequency's steps: a PSD without a
// bandwidth.
bool needsEvenSteps(const MagnitudeOptions& options);

// Converts `values` in place by `options` (see the top of this file);
// `spacing` is the line spacing in Hz, used for a PSD without a bandwidth.
// A PSD below zero becomes NaN (the reading of such a table is an error).
void convertValues(const MagnitudeOptions& options, double spacing, std::span<double> values);

// Whether a value below zero in the table is a fault: not for levels in dB.
bool refusesNegatives(const MagnitudeOptions& options);

// The text of a magnitude below zero, `value`, as an error or a warning
// names it (the place is the error's): "a magnitude below zero (-0.25): no
// spectrum has one; CONSEQUENCE", with the hint to weigh a time history by
// `tarnwick signal` when `timeHistory`.
std::string negativeMagnitudeText(double value, std::string_view consequence, bool timeHistory);

// Hands the rows of a reading on to `next` with their values converted by
// `options`. For a PSD without a bandwidth the spacing is the step between
// the first two rows: a first batch of one row is held until the next one
// comes. finish() ends it: an error when a PSD held its one and only row.
class ConvertingSink final : public ColumnBatchSink {
public:
    ConvertingSink(const MagnitudeOptions& options, ColumnBatchSink& next) : options_(options), next_(next) {}

    void layout(const ColumnLayout& layout) override;
    Result<void> rows(TableRows& rows) override;
    Result<void> finish();

private:
    MagnitudeOptions options_;
    ColumnBatchSink& next_;
    std::optional<double> spacing_;
    TableRows held_;
};

}  // namespace tarnwick
