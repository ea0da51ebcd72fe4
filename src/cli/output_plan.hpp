// The outputs of `tarnwick weigh`, named and checked before anything is
// written: the names of every output of every input and curve, and the
// usage errors that only the whole set of options shows (-o naming more
// than one output, inputs whose stems clash, an output that would replace
// an input).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/weigh_command.hpp"
#include "common/result.hpp"

namespace tarnwick::cli {

// The outputs of one input and one curve.
struct CurveOutputs {
    std::size_t curve;     // index into the options' curves
    std::string spectrum;  // "-": standard output
    std::optional<std::string> weights;
    std::optional<std::string> bands;
    std::optional<std::string> plot;
};

struct InputPlan {
    std::string input;
    std::vector<CurveOutputs> outputs;  // in the order of the curves
};

// The outputs of every input, in input order: input path/seat.csv with
// curve Wk gives DIR/seat.wk.csv (or .txt for the legacy format), with
// .weights and .bands before the extension, and seat.wk.svg for the plot (.png, .pdf)
// (beside the file -o names). Or a usage error (its text only): -o with
// more than one input or curve, two inputs of the same stem without -o,
// or an output that exists and is an input (by device and inode, however
// the names are spelt). Looks at the file system; changes nothing.
Result<std::vector<InputPlan>> planOutputs(const WeighOptions& options);

// A usage error (its text only) when one of `outputs` exists and is one of
// `inputs` ("-": standard input), by device and inode however the names are
// spelt: the check planOutputs makes, for the outputs of other commands.
// Looks at the file system; changes nothing.
Result<void> refuseOutputsThatAreInputs(const std::vector<std::string>& inputs,
                                        const std::vector<std::string>& outputs);

// The stem of an input's outputs: the file name without its last
// extension ("path/seat.csv" gives "seat"); "stdin" for "-".
std::string stemOf(const std::string& input);

}  // namespace tarnwick::cli
