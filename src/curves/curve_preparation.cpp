#include "curves/curve_preparation.hpp"

#include <cmath>
#include <cstring>

#include "common/text_line.hpp"

namespace tarnwick {
namespace {

// The seven curves of a band table in the menu order.
void curvesOf(BandTable& table, double* (&curves)[kCurveCount]) {
    for (int c = 0; c < kCurveCount; ++c) {
        curves[c] = curveByChoice(table, c + 1);
    }
}

[[noreturn]] void reportCreationFailure(RunState& state, int slot) {
    showFileFailure(state, slot, "create");
    endRun(state, 1);
}

}  // namespace

void prepareWeightCurves(RunState& state) {
    writeCurveListings(state);
    convertCurvesToGains(state);
    selectChosenCurve(state);
    findBandLimits(state);
}

void writeCurveListings(RunState& state) {
    for (int c = 0; c < kCurveCount; ++c) {
        const int slot = kFirstCurveSlot + c;
        std::strncpy(state.fileName[slot], kCurveListingNames[c], kFileNameSize - 1);
    }
    for (int c = 0; c < kCurveCount; ++c) {
        const int slot = kFirstCurveSlot + c;
        if (!openForWriting(state.stream[slot], state.fileName[slot])) {
            reportCreationFailure(state, slot);
        }
    }

    double* curves[kCurveCount];
    curvesOf(state.bandTable, curves);
    const double* fc = state.bandTable.fc;
    TextLine line;
    for (int k = 0; k < kBandCount; ++k) {
        for (int c = 0; c < kCurveCount; ++c) {
            line.clear();
            line.text(" ").fixed(fc[k], 12, 4).text("  ").fixed(curves[c][k], 12, 4).text(" \n");
            writeText(state.stream[kFirstCurveSlot + c], line.view());
        }
    }
}

void convertCurvesToGains(RunState& state) {
    double* curves[kCurveCount];
    curvesOf(state.bandTable, curves);
    for (int k = 0; k < kBandCount; ++k) {
        for (double* curve : curves) {
            curve[k] = std::pow(10.0, curve[k] / 20.0);
        }
    }
}

void selectChosenCurve(RunState& state) {
    const double* chosen = curveByChoice(state.bandTable, state.WeightingChoice);
    for (int k = 0; k < kBandCount; ++k) {
        state.chosenGain[k] = chosen[k];
    }
}

void findBandLimits(RunState& state) {
    const double* fc = state.bandTable.fc;
    state.lowerLimit = kLowerLimitPreset;
    for (int k = 0; k < kBandCount; ++k) {
        if (state.chosenGain[k] > gainThreshold) {
            state.lowerLimit = fc[k];
            break;
        }
    }
    for (int k = 0; k < kBandCount; ++k) {
        if (state.chosenGain[k] > gainThreshold) {
            state.upperLimit = fc[k];
        }
    }
}

}  // namespace tarnwick
