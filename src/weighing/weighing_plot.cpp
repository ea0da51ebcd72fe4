/*
 * Builds one curve's plot from the numbers the weighing pass already produced. The band rows
 * become step levels, and the points the pass kept become the weighted and gain traces. The input
 * records go in as they are. Both levels become text to 4 significant digits, so the plot shows
 * the figures the summary shows.
 */
#include "weighing/weighing_plot.hpp"

#include <vector>

#include "common/notation.hpp"
#include "curves/band_table.hpp"
#include "plot/spectrum_plot.hpp"

namespace tarnwick {

std::string weighingPlotSvg(const std::string& input, Units units, const WeightingCurve& curve,
                            double inputLevel, std::span<const double> freq, std::span<const double> amp,
                            const CurveFigures& figures, const std::string& title, plot::PlotSize size,
                            const std::string& idPrefix) {
    // Loaded without the conversion to gains that preparedTableCurve applies, so the band values
    // drawn for a table curve are the table's own.
    BandTable decibels{};
    loadBandTable(decibels);
    std::vector<plot::BandLevel> steps;
    steps.reserve(figures.bands.size());
    for (const ThirdOctaveBandRow& row : figures.bands) {
        // Each step spans its band from lower to upper edge at the band's weighted RMS.
        steps.push_back({row.lowerEdgeHz, row.upperEdgeHz, row.weightedRms});
    }
    plot::SpectrumPlotData data;
    data.inputFile = input == "-" ? "standard input" : input;
    data.curve = curve.id;
    data.unitsText = std::string(unitsLabel(units));
    data.inputLevelText = notation::generalString(inputLevel, 4);
    data.weightedLevelText = notation::generalString(figures.weightedLevel, 4);
    data.frequencyHz = freq;
    data.inputRms = amp;
    data.weightedHz = figures.plot.weightedHz;
    data.weightedRms = figures.plot.weightedRms;
    data.gainHz = figures.plot.gainHz;
    data.gain = figures.plot.gain;
    data.gainSource = curve.mode;
    // Decided by the curve's id, not its mode: a curve of the table set gets its table values
    // drawn even when it was weighed in exact mode.
    if (isTableCurve(curve.id)) {
        data.bandCentreHz = std::span<const double>(decibels.fc, kBandCount);
        data.bandDb = std::span<const double>(curveValues(decibels, curve.id), kBandCount);
    }
    data.bandLevels = steps;
    data.title = title;
    data.size = size;
    data.idPrefix = idPrefix;
    return plot::spectrumPlotSvg(data);
}

}  // namespace tarnwick
