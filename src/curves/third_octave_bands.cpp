#include "curves/third_octave_bands.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// The nominal centres of bands -17 to 36.
// clang-format off
constexpr double kNominalCentres[kThirdOctaveBandCount] = {
    0.02, 0.025, 0.0315, 0.04, 0.05, 0.063, 0.08,
    0.1,  0.125, 0.16,   0.2,  0.25, 0.315, 0.4,  0.5,  0.63, 0.8,
    1,    1.25,  1.6,    2,    2.5,  3.15,  4,    5,    6.3,  8,
    10,   12.5,  16,     20,   25,   31.5,  40,   50,   63,   80,
    100,  125,   160,    200,  250,  315,   400,  500,  630,  800,
    1000, 1250,  1600,   2000, 2500, 3150,  4000,
};
// clang-format on

}  // namespace

double exactBandCentre(int bandNumber) {
    return std::pow(10.0, bandNumber / 10.0);
}

double bandLowerEdge(int bandNumber) {
    return std::pow(10.0, (2 * bandNumber - 1) / 20.0);
}

double nominalBandCentre(int bandNumber) {
    return kNominalCentres[bandNumber - kFirstBandNumber];
}

namespace {

constexpr std::size_t kSlotCount = kThirdOctaveBandCount;

std::array<double, kThirdOctaveBandCount + 1> bandEdges() {
    std::array<double, kThirdOctaveBandCount + 1> edges{};
    for (std::size_t k = 0; k < edges.size(); ++k) {
        edges[k] = bandLowerEdge(kFirstBandNumber + static_cast<int>(k));
    }
    return edges;
}

// The edges computed once, for bandOf.
const std::array<double, kThirdOctaveBandCount + 1>& sharedEdges() {
    static const std::array<double, kThirdOctaveBandCount + 1> edges = bandEdges();
    return edges;
}

// The slot of `freq` among `edges`: the k with edges[k] <= freq <
// edges[k + 1], or kThirdOctaveBandCount when there is none.
std::size_t slotAmong(const std::array<double, kThirdOctaveBandCount + 1>& edges, double freq) {
    // upper_bound finds the first edge above freq; a NaN is below no edge,
    // so it lands past the last one and counts as outside.
    const auto above = std::upper_bound(edges.begin(), edges.end(), freq);
    if (above == edges.begin() || above == edges.end()) {
        return kSlotCount;
    }
    return static_cast<std::size_t>(above - edges.begin()) - 1;
}

}  // namespace

int bandOf(double frequencyHz) {
    return kFirstBandNumber + static_cast<int>(slotAmong(sharedEdges(), frequencyHz));
}

ThirdOctaveBandSums::ThirdOctaveBandSums() : edges_(bandEdges()) {}

std::size_t ThirdOctaveBandSums::slotOf(double freq) const {
    return slotAmong(edges_, freq);
}

void ThirdOctaveBandSums::addLine(double freq, double amp) {
    const std::size_t slot = slotOf(freq);
    if (slot < kSlotCount) {
        ++lineCount_[slot];
        sum_[slot] += amp * amp;
    }
}

void ThirdOctaveBandSums::addWeighted(double freq, double weighted) {
    const std::size_t slot = slotOf(freq);
    if (slot < kSlotCount) {
        weightedSum_[slot] += weighted * weighted;
    }
}

std::vector<ThirdOctaveBandRow> ThirdOctaveBandSums::rows() const {
    std::vector<ThirdOctaveBandRow> rows;
    for (std::size_t k = 0; k < kSlotCount; ++k) {
        if (lineCount_[k] == 0) {
            continue;
        }
        rows.push_back({nominalBandCentre(kFirstBandNumber + static_cast<int>(k)), edges_[k], edges_[k + 1],
                        lineCount_[k], std::sqrt(sum_[k]), std::sqrt(weightedSum_[k])});
    }
    return rows;
}

}  // namespace tarnwick
