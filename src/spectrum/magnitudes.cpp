#include "spectrum/magnitudes.hpp"

#include <cmath>
#include <utility>

#include "common/shortest.hpp"

namespace tarnwick {

bool convertsValues(const MagnitudeOptions& options) {
    return options.psd || options.dbReference || options.scale != 1.0;
}

bool needsEvenSteps(const MagnitudeOptions& options) {
    return options.psd && !options.bandwidth;
}

bool refusesNegatives(const MagnitudeOptions& options) {
    return !options.dbReference;
}

void convertValues(const MagnitudeOptions& options, double spacing, std::span<double> values) {
    if (options.dbReference) {
        // Levels of a power quantity are ten times its decimal logarithm,
        // of an amplitude twenty times.
        const double decibelsPerDecade = options.psd ? 10.0 : 20.0;
        const double reference = *options.dbReference;
        for (double& value : values) {
            value = reference * std::pow(10.0, value / decibelsPerDecade);
        }
    }
    if (options.scale != 1.0) {
        for (double& value : values) {
            value *= options.scale;
        }
    }
    if (options.psd) {
        const double bandwidth = options.bandwidth.value_or(spacing);
        for (double& value : values) {
            value = std::sqrt(value * bandwidth);
        }
    }
}

std::string negativeMagnitudeText(double value, std::string_view consequence, bool timeHistory) {
    char number[32];
    std::string text = "a magnitude below zero (" + std::string(number, writeShortest(number, value)) +
                       "): no spectrum has one; " + std::string(consequence);
    if (timeHistory) {
        text +=
            "; the file looks like a time history (its first column rises in even steps, its values have "
            "both signs): weigh it with 'tarnwick signal'";
    }
    return text;
}

void ConvertingSink::layout(const ColumnLayout& layout) {
    next_.layout(layout);
}

Result<void> ConvertingSink::rows(TableRows& rows) {
    if (needsEvenSteps(options_) && !spacing_) {
        if (!held_.key.empty()) {
            held_.key.insert(held_.key.end(), rows.key.begin(), rows.key.end());
            held_.values.insert(held_.values.end(), rows.values.begin(), rows.values.end());
            held_.lines.insert(held_.lines.end(), rows.lines.begin(), rows.lines.end());
            std::swap(held_, rows);
            held_.clear();
        }
        if (rows.key.size() < 2) {
            std::swap(held_, rows);
            return {};
        }
        spacing_ = rows.key[1] - rows.key[0];
    }
    convertValues(options_, spacing_.value_or(0.0), rows.values);
    return next_.rows(rows);
}

Result<void> ConvertingSink::finish() {
    if (!held_.key.empty()) {
        return textError("a PSD of one line has no line spacing: give it with --bandwidth HZ");
    }
    return {};
}

}  // namespace tarnwick
