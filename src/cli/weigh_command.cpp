#include "cli/weigh_command.hpp"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <utility>

#include "cli/diagnostics.hpp"
#include "cli/output_file.hpp"
#include "cli/output_plan.hpp"
#include "cli/weigh_input.hpp"
#include "common/ordered_jobs.hpp"

namespace tarnwick::cli {
namespace {

// The one-line progress counter on a terminal.
class Progress {
public:
    explicit Progress(std::size_t total) : total_(total), shown_(total > 1 && ::isatty(STDERR_FILENO) == 1) {}
    void show(std::size_t index, const std::string& input) const {
        if (shown_) {
            writeError("\r\x1b[Kweighing " + std::to_string(index + 1) + "/" + std::to_string(total_) + " " +
                       printableText(input));
        }
    }
    void clear() const {
        if (shown_) {
            writeError("\r\x1b[K");
        }
    }

private:
    std::size_t total_;
    bool shown_;
};

}  // namespace

ColumnTableOptions columnOptions(const WeighOptions& options) {
    ColumnTableOptions columns;
    columns.keyColumn = options.table.frequencyColumn;
    columns.columns = options.channels;
    if (columns.columns.empty()) {
        columns.columns.push_back({options.table.magnitudeColumn, {}});
    }
    columns.decimalComma = options.table.decimalComma;
    columns.skipLines = options.table.skipLines;
    columns.skipFooter = options.table.skipFooter;
    return columns;
}

int runWeigh(const WeighOptions& options) {
    const Result<std::vector<InputPlan>> planned = planOutputs(options);
    if (!planned) {
        return usageError("weigh", planned.error().text);
    }
    const std::vector<InputPlan>& plans = *planned;
    if (!succeeded(checkStandardStreams(runFilesOf(options, plans)))) {
        return 1;
    }
    // The folder of the outputs, made once here so that a failure is told
    // once; OutputFile makes any other missing folder.
    const bool besideOutputs = !options.output || options.weights || options.bands || options.plot;
    if (const std::string folder = outputFolderOf(options);
        besideOutputs && !folder.empty() && !succeeded(makeDirectories(folder))) {
        return 1;
    }
    std::vector<WeightingCurve> curves;
    for (const CurveId id : options.curves) {
        curves.push_back(weightingCurve(id, options.mode));
    }

    // Inputs side by side, each job's lines and rows taken in input order;
    // threads left over by the inputs weigh each large spectrum in parts.
    const std::size_t count = plans.size();
    const unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(count)));
    const unsigned parts = std::max(1u, options.jobs / jobs);
    std::vector<InputResult> results(count);
    std::vector<SummaryRow> rows;
    std::vector<SummaryError> errors;
    std::vector<SummaryWarning> warnings;
    const Progress progress(count);
    progress.show(0, plans[0].input);
    runInOrder(
        count, jobs, [&](std::size_t i) { results[i] = weighInputToFiles(options, curves, plans[i], parts); },
        [&](std::size_t i) {
            InputResult& result = results[i];
            if (!result.diagnostics.empty()) {
                progress.clear();
                writeError(result.diagnostics);
            }
            std::move(result.rows.begin(), result.rows.end(), std::back_inserter(rows));
            std::move(result.errors.begin(), result.errors.end(), std::back_inserter(errors));
            std::move(result.warnings.begin(), result.warnings.end(), std::back_inserter(warnings));
            result = InputResult{};
            if (i + 1 < count) {
                progress.show(i + 1, plans[i + 1].input);
            }
        });
    progress.clear();

    const bool dataOnStandardOutput = options.output && namesStandardOutput(*options.output);
    if (!options.quiet && !dataOnStandardOutput &&
        !succeeded(writeStandardOutput(formatSummary(options.summary, rows, errors, warnings)))) {
        return 1;
    }
    return errors.empty() ? 0 : 1;
}

}  // namespace tarnwick::cli
