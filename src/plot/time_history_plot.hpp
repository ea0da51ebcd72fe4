// The plot of a weighted time history (`tarnwick signal --plot`): one panel
// per channel over one time axis, each with the weighted signal (its
// envelope: the lowest and highest sample of each stretch of time), its
// running RMS, and its MTVV marked with its value and time. The plot draws
// what the caller computed; it weighs nothing itself.
//
// A record of any length is drawn from a few thousand points a channel:
// the Envelope keeps at most 2·kEnvelopeBuckets stretches, doubling their
// length as the record grows, so that a 24-hour record at 1 kHz gives an
// SVG as small as a minute's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "curves/curve_id.hpp"
#include "plot/plot_size.hpp"

namespace tarnwick::plot {

inline constexpr std::size_t kEnvelopeBuckets = 1024;

// The lowest and highest value of each stretch of `stretch` consecutive
// samples of a series, from its first sample on.
class Envelope {
public:
    // The next sample of the series (finite).
    void add(double value);
    // Samples added.
    std::uint64_t samples() const { return samples_; }
    // Samples in each stretch (the last one may hold fewer).
    std::uint64_t stretch() const { return stretch_; }
    // The stretches, the one not yet full included: low[k] and high[k] of
    // samples k·stretch() on.
    std::vector<double> low() const;
    std::vector<double> high() const;

private:
    void merge();

    std::vector<double> low_;
    std::vector<double> high_;
    std::uint64_t stretch_ = 1;
    std::uint64_t samples_ = 0;
    std::uint64_t inOpen_ = 0;  // samples in the open stretch
    double openLow_ = 0;
    double openHigh_ = 0;
};

// One channel of the plot.
struct ChannelTrace {
    std::string name;
    Envelope weighted;               // every weighted sample of the record, m/s²
    Envelope runningRms;             // the running RMS from its first sample on, m/s²
    std::uint64_t runningFirst = 0;  // the sample of the running RMS's first value
    std::optional<double> mtvv;      // m/s²
    double mtvvTimeS = 0;            // from the record's first sample
    double aw = 0;                   // m/s²
};

struct TimeHistoryPlotData {
    std::string inputFile;  // as the summary names it ("standard input" for "-")
    CurveId curve = CurveId::Wk;
    std::string unitsText;  // the units the samples were read in
    double rateHz = 1;
    std::vector<ChannelTrace> channels;
    double fromS = 0;  // the part of the figures, from the record's first sample
    double toS = 0;
    double recordS = 0;  // the record's length: frames/fs
    // The user's title; empty: "FILE weighted by Wk" (else that line stands
    // under it).
    std::string title;
    PlotSize size = kDefaultPlotSize;
    std::string idPrefix;
};

// The SVG document of the plot. Never fails.
std::string timeHistoryPlotSvg(const TimeHistoryPlotData& data);

}  // namespace tarnwick::plot
