#include "curves/curve_preparation.hpp"

#include <cmath>
#include <string_view>

#include "common/record_format.hpp"

namespace tarnwick {

void writeCurveListing(ByteSink& sink, const BandTable& table, CurveId curve) {
    const double* values = curveValues(table, curve);
    char line[kMaxRecordLength];
    for (int k = 0; k < kBandCount; ++k) {
        sink.write(std::string_view(line, formatListingLine(line, table.fc[k], values[k])));
    }
}

void convertCurvesToGains(BandTable& table) {
    for (int k = 0; k < kBandCount; ++k) {
        for (const TableCurveInfo& curve : kTableCurves) {
            double& value = (table.*curve.column)[k];
            value = std::pow(10.0, value / 20.0);
        }
    }
}

BandLimits findBandLimits(const double* fc, const double* gain) {
    BandLimits limits{kLowerLimitPreset, 0.0};
    for (int k = 0; k < kBandCount; ++k) {
        if (gain[k] > gainThreshold) {
            limits.lower = fc[k];
            break;
        }
    }
    for (int k = 0; k < kBandCount; ++k) {
        if (gain[k] > gainThreshold) {
            limits.upper = fc[k];
        }
    }
    return limits;
}

}  // namespace tarnwick
