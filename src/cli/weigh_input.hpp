// One input of `tarnwick weigh`: its outputs opened as files, the weighing
// engine called with them as its sinks, the files committed or dropped, and
// what the summary and standard error get of it.
#pragma once

#include <string>
#include <vector>

#include "cli/output_plan.hpp"
#include "cli/summary.hpp"
#include "cli/weigh_command.hpp"
#include "weighting/weighting_curve.hpp"

namespace tarnwick::cli {

struct InputResult {
    std::vector<SummaryRow> rows;  // one per channel and curve that was done
    std::string diagnostics;       // whole lines for standard error
    std::vector<SummaryError> errors;
    std::vector<SummaryWarning> warnings;
};

// Reads `plan.input`, weighs each of its channels by every curve of `plan`
// (`curves` holds the options' curves, prepared) and writes its outputs.
// Warns of a frequency that falls and of a magnitude below zero (on
// standard error and in the summary's warnings). The input is
// weighed while it is read, every output under a temporary name, unless a
// plot (which draws the whole input) is asked for or an output is written
// in place (standard output, a device): the whole table is then read
// first and each curve's outputs are opened in turn, each curve weighed in
// one pass on this thread. A failure of the input or of one curve's
// outputs leaves no file of it behind. `parts`: threads that weigh the
// blocks of an input weighed while it is read side by side. Safe to call
// for several inputs at once; prints nothing.
InputResult weighInputToFiles(const WeighOptions& options, const std::vector<WeightingCurve>& curves,
                              const InputPlan& plan, unsigned parts);

}  // namespace tarnwick::cli
