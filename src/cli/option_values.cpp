#include "cli/option_values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace tarnwick::cli {
namespace {

bool parseWhole(std::string_view text, int& value) {
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

Result<Units> parseUnits(std::string_view text) {
    const std::string lower = lowerCase(text);
    for (const Units units :
         {Units::gPeak, Units::gRms, Units::ms2Peak, Units::ms2Rms, Units::gPsd, Units::ms2Psd}) {
        if (lower == unitsName(units)) {
            return units;
        }
    }
    int code = 0;
    if (parseWhole(text, code)) {
        if (const auto units = unitsByCode(code)) {
            return *units;
        }
    }
    return textError("unknown units '" + std::string(text) +
                     "': use g-peak, g-rms, ms2-peak, ms2-rms (or 1 to 4), g-psd or ms2-psd");
}

Result<std::vector<CurveId>> parseCurves(const std::vector<std::string>& items, CurveMode mode) {
    bool chosen[kAllCurveCount] = {};
    bool any = false;
    for (const std::string& item : items) {
        std::string_view rest = item;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view name = rest.substr(0, comma);
            if (lowerCase(name) == "all") {
                const int count = mode == CurveMode::exact ? kAllCurveCount : kTableCurveCount;
                std::fill(chosen, chosen + count, true);
                any = true;
            } else if (const auto curve = curveByName(name)) {
                if (mode == CurveMode::table && !isTableCurve(*curve)) {
                    return textError(
                        std::string(curveName(*curve)) +
                        " exists only as the standards' filter, not in the band table: add --curves exact");
                }
                chosen[curveIndex(*curve)] = true;
                any = true;
            } else if (int choice = 0;
                       parseWhole(name, choice) && choice >= 1 && choice <= kTableCurveCount) {
                chosen[choice - 1] = true;
                any = true;
            } else {
                return textError("unknown weighting '" + std::string(name) +
                                 "': use wk, wd, wf, wc, we, wj, wb" +
                                 (mode == CurveMode::exact ? ", wh, wm" : "") + " (or 1 to 7) or all");
            }
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    if (!any) {
        return textError("no weighting given");
    }
    std::vector<CurveId> curves;
    for (const CurveId curve : kAllCurves) {
        if (chosen[curveIndex(curve)]) {
            curves.push_back(curve);
        }
    }
    return curves;
}

Result<Columns> parseColumns(std::string_view text) {
    const std::size_t comma = text.find(',');
    Columns columns{0, 0};
    if (comma == std::string_view::npos || !parseWhole(text.substr(0, comma), columns.frequency) ||
        !parseWhole(text.substr(comma + 1), columns.magnitude) || columns.frequency < 1 ||
        columns.magnitude < 1) {
        return textError("bad columns '" + std::string(text) +
                         "': give two column numbers from 1 up, as in 1,2");
    }
    if (columns.frequency == columns.magnitude) {
        return textError("bad columns '" + std::string(text) +
                         "': frequency and magnitude need two different columns");
    }
    return columns;
}

Result<int> parseFrequencyColumn(std::string_view text) {
    int column = 0;
    if (!parseWhole(text, column) || column < 1) {
        return textError("bad columns '" + std::string(text) +
                         "': with --channels, give the frequency column alone, as in 1");
    }
    return column;
}

Result<double> parsePositive(std::string_view option, std::string_view text) {
    double value = 0.0;
    const char* const end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value) || value <= 0.0) {
        return textError("bad " + std::string(option) + " '" + std::string(text) +
                         "': give a number above zero");
    }
    return value;
}

Result<double> parseNonNegative(std::string_view option, std::string_view text) {
    double value = 0.0;
    const char* const end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value) || value < 0.0) {
        return textError("bad " + std::string(option) + " '" + std::string(text) +
                         "': give a number of 0 or more");
    }
    return value;
}

Result<std::uint64_t> parseCount(std::string_view option, std::string_view text) {
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end) {
        return textError("bad " + std::string(option) + " '" + std::string(text) +
                         "': give a number of lines from 0 up");
    }
    return value;
}

Result<std::vector<ColumnChoice>> parseChannels(std::string_view text) {
    std::vector<ColumnChoice> channels;
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        ColumnChoice choice;
        const bool digits = !item.empty() && std::all_of(item.begin(), item.end(),
                                                         [](char c) { return c >= '0' && c <= '9'; });
        if (item.empty() || (digits && (!parseWhole(item, choice.number) || choice.number < 1))) {
            return textError("bad channels '" + std::string(text) +
                             "': give columns by number from 1 up or by header name, as in 2,4 or x,z");
        }
        if (!digits) {
            choice.name = std::string(item);
        }
        const bool twice = std::any_of(channels.begin(), channels.end(), [&choice](const ColumnChoice& c) {
            return c.number == choice.number && c.name == choice.name;
        });
        if (twice) {
            return textError("bad channels '" + std::string(text) + "': channel " + std::string(item) +
                             " is given twice");
        }
        channels.push_back(std::move(choice));
        if (comma == std::string_view::npos) {
            return channels;
        }
        rest.remove_prefix(comma + 1);
    }
}

Result<std::string> parseNamePattern(std::string_view text, bool channels) {
    const std::string pattern(text);
    const auto bad = [&pattern](const std::string& why) {
        return textError("bad --name '" + pattern + "': " + why);
    };
    if (pattern.find('/') != std::string::npos) {
        return bad("outputs go to the output folder (-d), so a name holds no '/'");
    }
    for (std::size_t at = pattern.find('{'); at != std::string::npos; at = pattern.find('{', at + 1)) {
        const std::size_t close = pattern.find('}', at);
        const std::string field = pattern.substr(at, close == std::string::npos ? close : close - at + 1);
        if (std::find(std::begin(kNameFields), std::end(kNameFields), field) == std::end(kNameFields)) {
            return bad("unknown field " + field + "; use {stem}, {dir}, {channel} and {curve}");
        }
        if (field == "{channel}" && !channels) {
            return bad("{channel} names a channel of --channels, which is not given");
        }
    }
    if (pattern.empty()) {
        return bad("an empty name");
    }
    return pattern;
}

}  // namespace tarnwick::cli
