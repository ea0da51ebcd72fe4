// The weighing engine fed block after block, on one thread or several,
// gives the texts and figures of one pass of the core's weighting over the
// whole spectrum: the weighted spectrum, the weights, the band levels, the
// levels, the plot points, and the end of each curve's pass (above the
// upper limit, or at the sanity check).
#include "weighing/weighing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/byte_sink.hpp"
#include "curves/band_table.hpp"
#include "spectrum/input_level.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick {
namespace {

// What one curve's outputs hold and its figures, or its error text.
struct CurveOutcome {
    std::string spectrum;
    std::string weights;
    std::string bands;
    bool failed = false;
    bool textsDropped = false;  // failed, and the texts are not compared
    std::string errorText;
    std::uint64_t weightedPoints = 0;
    std::uint64_t levelBits = 0;
    PlotPoints plot;
};

struct Outcome {
    std::uint64_t records = 0;
    std::uint64_t inputLevelBits = 0;
    std::vector<CurveOutcome> curves;
};

std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

void expectSamePoints(const std::vector<double>& got, const std::vector<double>& expected, const char* what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(bitsOf(got[i]), bitsOf(expected[i])) << what << " " << i;
    }
}

void expectSame(const Outcome& got, const Outcome& expected) {
    EXPECT_EQ(got.records, expected.records);
    EXPECT_EQ(got.inputLevelBits, expected.inputLevelBits);
    ASSERT_EQ(got.curves.size(), expected.curves.size());
    for (std::size_t c = 0; c < got.curves.size(); ++c) {
        SCOPED_TRACE("curve " + std::to_string(c));
        const CurveOutcome& g = got.curves[c];
        const CurveOutcome& e = expected.curves[c];
        EXPECT_EQ(g.failed, e.failed);
        EXPECT_EQ(g.errorText, e.errorText);
        if (e.textsDropped) {
            continue;
        }
        EXPECT_EQ(g.spectrum, e.spectrum);
        EXPECT_EQ(g.weights, e.weights);
        EXPECT_EQ(g.bands, e.bands);
        EXPECT_EQ(g.weightedPoints, e.weightedPoints);
        EXPECT_EQ(g.levelBits, e.levelBits);
        expectSamePoints(g.plot.gainHz, e.plot.gainHz, "gain Hz");
        expectSamePoints(g.plot.gain, e.plot.gain, "gain");
        expectSamePoints(g.plot.weightedHz, e.plot.weightedHz, "weighted Hz");
        expectSamePoints(g.plot.weightedRms, e.plot.weightedRms, "weighted RMS");
    }
}

// The reference: the core's pass over the whole spectrum at once for each
// curve, its lines written as it goes, no blocks and no threads.
class WholeSpectrumLines {
public:
    WholeSpectrumLines(const LineWriter& lines, CurveOutcome& outcome, ThirdOctaveBandSums& bands)
        : lines_(lines), outcome_(outcome), bands_(bands) {}
    void weighted(std::size_t /*index*/, double freq, double weight) {
        outcome_.weights.append(line_, lines_.weightLine(line_, freq, weight));
        outcome_.plot.gainHz.push_back(freq);
        outcome_.plot.gain.push_back(weight);
    }
    void written(std::size_t /*index*/, double freq, double magnitude) {
        outcome_.spectrum.append(line_, lines_.spectrumLine(line_, freq, magnitude));
        outcome_.plot.weightedHz.push_back(freq);
        outcome_.plot.weightedRms.push_back(magnitude);
        bands_.addWeighted(freq, magnitude);
    }

private:
    const LineWriter& lines_;
    CurveOutcome& outcome_;
    ThirdOctaveBandSums& bands_;
    char line_[kMaxRecordLength];
};

Outcome onePass(std::span<const double> freq, std::span<const double> asRead, Units units, LineFormat format,
                const std::vector<const WeightingCurve*>& curves) {
    std::vector<double> amp(asRead.begin(), asRead.end());
    if (convertsMagnitudes(units)) {
        for (double& a : amp) {
            a *= unitFactor(units);
        }
    }
    Outcome outcome;
    outcome.records = freq.size();
    outcome.inputLevelBits = bitsOf(overallLevel(amp));
    const LineWriter lines(format);
    for (const WeightingCurve* curve : curves) {
        CurveOutcome& curveOutcome = outcome.curves.emplace_back();
        StringSink spectrum;
        StringSink weights;
        lines.writeHeaders(&spectrum, &weights);
        curveOutcome.spectrum = spectrum.text;
        curveOutcome.weights = weights.text;
        ThirdOctaveBandSums bands;
        for (std::size_t i = 0; i < freq.size(); ++i) {
            bands.addLine(freq[i], amp[i]);
        }
        std::vector<double> weighted = amp;
        WholeSpectrumLines visitor(lines, curveOutcome, bands);
        const WeighingSummary summary = weighPoints(freq, weighted, *curve, visitor);
        if (!std::isfinite(summary.sumOfSquares)) {
            // The weighted level overflows: the curve fails, and what its
            // sinks got (up to a block's end) is to be dropped.
            curveOutcome = {};
            curveOutcome.failed = true;
            curveOutcome.textsDropped = true;
            curveOutcome.errorText = kWeightedLevelOverflowText;
            continue;
        }
        if (summary.excess) {
            curveOutcome.failed = true;
            curveOutcome.errorText = excessiveWeightText(*summary.excess);
            curveOutcome.plot = {};
            continue;
        }
        curveOutcome.weightedPoints = summary.weighted;
        curveOutcome.levelBits = bitsOf(std::sqrt(summary.sumOfSquares));
        StringSink bandLines;
        lines.writeBandLevels(bandLines, bands.rows());
        curveOutcome.bands = bandLines.text;
    }
    return outcome;
}

// The engine fed blocks of the given sizes, by records() (the blocks swapped
// in) or by feed() (copied).
Outcome engine(std::span<const double> freq, std::span<const double> asRead, Units units, LineFormat format,
               const std::vector<const WeightingCurve*>& curves, const std::vector<std::size_t>& blockSizes,
               unsigned threads, bool swapped) {
    const std::size_t count = curves.size();
    std::vector<StringSink> spectrum(count);
    std::vector<StringSink> weights(count);
    std::vector<StringSink> bands(count);
    WeighRequest request{units, format, {}, threads};
    for (std::size_t c = 0; c < count; ++c) {
        request.curves.push_back({curves[c], {&spectrum[c], &weights[c], &bands[c], true}});
    }
    WeighingPass pass(request);
    std::size_t start = 0;
    for (const std::size_t size : blockSizes) {
        if (swapped) {
            std::vector<double> blockFreq(freq.begin() + static_cast<std::ptrdiff_t>(start),
                                          freq.begin() + static_cast<std::ptrdiff_t>(start + size));
            std::vector<double> blockAmp(asRead.begin() + static_cast<std::ptrdiff_t>(start),
                                         asRead.begin() + static_cast<std::ptrdiff_t>(start + size));
            pass.records(blockFreq, blockAmp);
        } else {
            pass.feed(freq.subspan(start, size), asRead.subspan(start, size));
        }
        start += size;
    }
    EXPECT_EQ(start, freq.size());
    WeighReport report = pass.finish();
    Outcome outcome;
    outcome.records = report.records;
    outcome.inputLevelBits = bitsOf(report.inputLevel);
    for (std::size_t c = 0; c < count; ++c) {
        CurveOutcome& curveOutcome = outcome.curves.emplace_back();
        curveOutcome.spectrum = spectrum[c].text;
        curveOutcome.weights = weights[c].text;
        curveOutcome.bands = bands[c].text;
        const Result<CurveFigures>& figures = report.curves[c];
        if (!figures) {
            curveOutcome.failed = true;
            curveOutcome.errorText = figures.error().text;
            continue;
        }
        curveOutcome.weightedPoints = figures->weightedPoints;
        curveOutcome.levelBits = bitsOf(figures->weightedLevel);
        curveOutcome.plot = figures->plot;
    }
    return outcome;
}

// A hand-made curve whose gain rises from 1e-300 to 1e300 between 1 Hz and
// 1.25 Hz: every interpolated weight there fails the sanity check.
WeightingCurve excessiveCurve() {
    BandTable table{};
    loadBandTable(table);
    double gain[kBandCount];
    for (int k = 0; k < kBandCount; ++k) {
        gain[k] = 1.0;
    }
    gain[17] = 1e-300;
    gain[18] = 1e300;
    return tableCurve(CurveId::Wk, table.fc, gain, 0.1, 400.0);
}

// A spectrum that mostly rises, falls now and then, holds zero and negative
// frequencies, points within 1 % of band centres and beyond the upper
// limits, and magnitudes of either sign over several decades.
void randomSpectrum(std::mt19937_64& random, std::size_t count, std::vector<double>& freq,
                    std::vector<double>& amp) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    freq.clear();
    amp.clear();
    double f = 0.005 + unit(random);
    for (std::size_t i = 0; i < count; ++i) {
        const double draw = unit(random);
        if (draw < 0.01) {
            f *= 0.3 + 0.6 * unit(random);  // a fall
        } else if (draw < 0.02) {
            freq.push_back(draw < 0.015 ? 0.0 : -f);
            amp.push_back(unit(random));
            continue;
        } else if (draw < 0.05) {
            f = std::pow(10.0, std::round(std::log10(f) * 10.0) / 10.0) * (1.0 + 0.009 * unit(random));
        } else {
            f += 0.4 * unit(random);
        }
        freq.push_back(f);
        amp.push_back((unit(random) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, -3.0 + 4.0 * unit(random)));
    }
}

// Block sizes from 1 record up, at random, that cover `count` records.
std::vector<std::size_t> randomBlocks(std::mt19937_64& random, std::size_t count) {
    const std::size_t largest[] = {1, 2, 7, 64, 500, count + 1};
    const std::size_t most = largest[std::uniform_int_distribution<std::size_t>(0, 5)(random)];
    std::vector<std::size_t> sizes;
    for (std::size_t left = count; left > 0;) {
        const std::size_t size = std::min(left, std::uniform_int_distribution<std::size_t>(1, most)(random));
        sizes.push_back(size);
        left -= size;
    }
    return sizes;
}

TEST(WeighingPass, BlocksOfAnySizeOnAnyThreadsGiveTheOnePassOverTheWholeSpectrum) {
    const WeightingCurve table[] = {preparedTableCurve(CurveId::Wk), preparedTableCurve(CurveId::Wd),
                                    preparedTableCurve(CurveId::Wf), preparedTableCurve(CurveId::Wb)};
    const WeightingCurve exact[] = {exactCurve(CurveId::Wk), exactCurve(CurveId::Wh)};
    const WeightingCurve excessive = excessiveCurve();
    std::mt19937_64 random(2631);
    std::vector<double> freq;
    std::vector<double> amp;
    for (int trial = 0; trial < 60; ++trial) {
        const std::size_t count = trial < 4 ? static_cast<std::size_t>(trial)
                                            : std::uniform_int_distribution<std::size_t>(0, 3000)(random);
        randomSpectrum(random, count, freq, amp);
        std::vector<const WeightingCurve*> curves;
        for (const WeightingCurve& curve : table) {
            if (random() % 3 == 0) {
                curves.push_back(&curve);
            }
        }
        if (random() % 4 == 0) {
            curves.push_back(&exact[random() % 2]);
        }
        if (random() % 5 == 0) {
            curves.push_back(&excessive);
        }
        if (curves.empty()) {
            curves.push_back(&table[random() % 4]);
        }
        const auto units = static_cast<Units>(1 + random() % 4);
        const LineFormat format = random() % 2 == 0 ? LineFormat::csv : LineFormat::legacy;
        const Outcome expected = onePass(freq, amp, units, format, curves);
        for (const unsigned threads : {1u, 2u, 3u}) {
            const std::vector<std::size_t> blocks = randomBlocks(random, count);
            const bool swapped = random() % 2 == 0;
            SCOPED_TRACE("trial " + std::to_string(trial) + ": " + std::to_string(count) + " records, " +
                         std::to_string(curves.size()) + " curves, " + std::to_string(blocks.size()) +
                         " blocks, " + std::to_string(threads) + " threads" + (swapped ? ", swapped" : ""));
            expectSame(engine(freq, amp, units, format, curves, blocks, threads, swapped), expected);
        }
    }
}

TEST(WeighingPass, OneRecordABlockGivesTheWholeTableAsOneFeed) {
    std::mt19937_64 random(5349);
    std::vector<double> freq;
    std::vector<double> amp;
    randomSpectrum(random, 2000, freq, amp);
    const WeightingCurve wk = preparedTableCurve(CurveId::Wk);
    const WeightingCurve wd = preparedTableCurve(CurveId::Wd);
    const std::vector<const WeightingCurve*> curves{&wk, &wd};
    const std::vector<std::size_t> ones(freq.size(), 1);
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        expectSame(engine(freq, amp, Units::gPeak, LineFormat::csv, curves, ones, threads, true),
                   engine(freq, amp, Units::gPeak, LineFormat::csv, curves, {freq.size()}, 1, false));
    }
}

// weighTable's figures for a few records whose every figure is known by
// hand: 1 Hz and 1.25 Hz are band centres of Wk (gains 10^(-6.33/20) and
// 10^(-6.29/20)), 500 Hz is above its upper limit (400 Hz) and ends the
// pass, and 0.01 Hz lies below every band.
TEST(WeighingPass, TheWholeTableAsOneFeedGivesTheFiguresOfItsRecords) {
    const WeightingCurve wk = preparedTableCurve(CurveId::Wk);
    const std::vector<double> freq{0.01, 1.0, 1.25, 500.0, 2.0};
    const std::vector<double> amp{2.0, 3.0, 4.0, 5.0, 6.0};
    StringSink spectrum;
    StringSink weights;
    const WeighRequest request{
        Units::ms2Rms, LineFormat::csv, {{&wk, {&spectrum, &weights, nullptr, false}}}, 1};
    const WeighReport report = weighTable(request, freq, amp);
    EXPECT_EQ(report.records, 5u);
    EXPECT_EQ(report.inputLevel, std::sqrt(4.0 + 9.0 + 16.0 + 25.0 + 36.0));
    ASSERT_EQ(report.curves.size(), 1u);
    ASSERT_TRUE(report.curves[0]);
    const CurveFigures& figures = *report.curves[0];
    const double g17 = std::pow(10.0, -6.33 / 20.0);
    const double g18 = std::pow(10.0, -6.29 / 20.0);
    EXPECT_EQ(figures.weightedPoints, 2u);
    EXPECT_EQ(figures.weightedLevel, std::sqrt((3.0 * g17) * (3.0 * g17) + (4.0 * g18) * (4.0 * g18)));
    char line[kMaxRecordLength];
    EXPECT_EQ(spectrum.text, "frequency_hz,weighted_ms2_rms\n" +
                                 std::string(line, formatCsvPair(line, 1.0, 3.0 * g17)) +
                                 std::string(line, formatCsvPair(line, 1.25, 4.0 * g18)));
    EXPECT_EQ(weights.text, "frequency_hz,weight\n" + std::string(line, formatCsvPair(line, 1.0, g17)) +
                                std::string(line, formatCsvPair(line, 1.25, g18)));
    EXPECT_TRUE(figures.bands.empty());
    EXPECT_TRUE(figures.plot.gain.empty());
}

}  // namespace
}  // namespace tarnwick
