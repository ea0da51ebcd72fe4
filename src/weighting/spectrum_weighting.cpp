#include "weighting/spectrum_weighting.hpp"

#include <algorithm>
#include <cmath>

#include "common/console.hpp"
#include "common/text_line.hpp"

namespace tarnwick {
namespace {

constexpr int kLastBand = kBandCount - 1;
constexpr double kBandMatchWindow = 0.01;

// The band search for one frequency. Tests, for j = 0, 1, ..., 43 in this
// order, a) the band match at j and b) (j < 43 only) the interpolation
// between j and j + 1, and stops at the first that succeeds.
//
// A band j whose successor's centre fc[j + 1] is at or below `freq` can pass
// neither test: b) needs freq < fc[j + 1], and a) needs freq within 1 % of
// fc[j] while freq is at least 1.25 · fc[j] (band centres rise by a factor
// of 1.25 or more). Those bands, a leading run since fc rises, are passed
// over by a binary search on fc; the search then goes on with the full
// tests, which decide at once for every frequency from 0.0198 Hz to 400 Hz.
struct BandSearch {
    enum Outcome { kNone, kMatch, kInterpolate } outcome;
    int band;
};

BandSearch searchBand(const double* fc, double freq) {
    int j = static_cast<int>(std::upper_bound(fc + 1, fc + kBandCount, freq) - (fc + 1));
    for (; j < kBandCount; ++j) {
        if (std::fabs((freq - fc[j]) / fc[j]) < kBandMatchWindow) {
            return {BandSearch::kMatch, j};
        }
        if (j < kLastBand && fc[j] < freq && freq < fc[j + 1]) {
            return {BandSearch::kInterpolate, j};
        }
    }
    return {BandSearch::kNone, 0};
}

// " %12.4g  %12.4g \n": frequency and weight of one weighted point.
void writeWeightLine(FileStream& weightListing, TextLine& line, double freq, double weight) {
    line.clear();
    line.text(" ").general(freq, 12, 4).text("  ").general(weight, 12, 4).text(" \n");
    writeText(weightListing, line.view());
}

// The sanity check of an interpolated weight: above both gains, and above
// the larger one by more than rounding can explain.
bool exceedsBothGains(double wint, double lowerBandGain, double upperBandGain) {
    const double larger = std::fmax(lowerBandGain, upperBandGain);
    return wint > lowerBandGain && wint > upperBandGain && wint - larger > kWeightRoundingMargin * larger;
}

[[noreturn]] void stopOnExcessiveWeight(RunState& state, double freq, double fcLower, double ss,
                                        double wint) {
    TextLine line;
    line.text("\n error:\n f=")
        .general(freq, 8, 4)
        .text("  fc=")
        .general(fcLower, 8, 4)
        .text("  ss=")
        .general(ss, 12, 4)
        .text("  wint=")
        .general(wint, 12, 4)
        .text(" \n");
    showText(line.view());
    endRun(state, 1);
}

}  // namespace

void applyWeights(RunState& state) {
    Spectrum& spectrum = state.spectrum;
    const double* fc = state.bandTable.fc;
    const double* gain = state.chosenGain;
    const double lowerLimit = state.lowerLimit;
    const double upperLimit = state.upperLimit;
    FileStream& output = state.stream[kOutputSlot];
    FileStream& weightListing = state.stream[kWeightListingSlot];

    TextLine line;
    double sumOfSquares = 0.0;
    for (int i = 0; i < spectrum.count; ++i) {
        const double freq = spectrum.freq[i];
        if (freq > upperLimit) {
            break;
        }
        const BandSearch found = searchBand(fc, freq);
        if (found.outcome == BandSearch::kNone) {
            continue;
        }
        const int j = found.band;
        double weight = gain[j];
        if (found.outcome == BandSearch::kMatch) {
            writeWeightLine(weightListing, line, freq, weight);
        } else {
            const double ss = std::log(gain[j + 1] / gain[j]) / std::log(fc[j + 1] / fc[j]);
            const double wint = gain[j] * std::pow(freq / fc[j], ss);
            writeWeightLine(weightListing, line, freq, wint);
            if (exceedsBothGains(wint, gain[j], gain[j + 1])) {
                stopOnExcessiveWeight(state, freq, fc[j], ss, wint);
            }
            weight = wint;
        }

        spectrum.amp[i] *= weight;
        if (lowerLimit <= freq && freq <= upperLimit) {
            const double weighted = spectrum.amp[i];
            sumOfSquares += weighted * weighted;
            line.clear();
            line.text("\n ").fixed(freq, 10, 2).text(" \t ").exponent(weighted, 12, 4);
            writeText(output, line.view());
        }
    }

    line.clear();
    line.text("\n Overall Weighted Output Level = ")
        .general(std::sqrt(sumOfSquares), 12, 4)
        .text(" (m/sec^2)RMS \n");
    showText(line.view());
}

}  // namespace tarnwick
