// The files of a run, named and checked before anything is written: the
// checks every command makes on all the files it reads and writes (two
// outputs that are one file, an output that would replace an input,
// standard input read twice, standard streams closed at start), and the
// names of every output of `tarnwick weigh` with the usage errors that
// only its whole set of options shows (-o naming more than one output,
// inputs whose stems clash).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/weigh_command.hpp"
#include "common/result.hpp"

namespace tarnwick::cli {

// Every file one run reads and writes, for the checks below.
struct RunFiles {
    std::vector<std::string> inputs;      // "-": standard input
    std::vector<std::string> outputs;     // "-": standard output
    bool reportToStandardOutput = false;  // a summary or report goes to standard output
};

// The usage errors that only all the files of a run show (the error's
// text only), found before anything is written:
//  * standard input named as more than one input: "standard input ('-')
//    is named N times as an input; it can be read only once";
//  * two outputs that would be one file, by name or by identity (however
//    spelt, through links): "the outputs A and B are the same file; the
//    one written later would replace the other"; or that both go to
//    standard output: "the outputs A and B both go to standard output";
//  * an output that exists and is an input (a regular file, by device and
//    inode): "the output A is the input B; it would be overwritten";
//  * standard output that is a regular file and an input, when an output
//    or the report goes there: "standard output is the input B; writing
//    there would change it".
// Outputs written in place (a device, a FIFO) are not compared. Looks at
// the file system; changes nothing.
Result<void> checkRunFiles(const RunFiles& files);

// The standard streams the run needs that were closed when the program
// started: closedStreamError of standard input when an input is "-", of
// standard output when an output names it or the report goes there. An
// error of the run (exit status 1), found before anything is done.
Result<void> checkStandardStreams(const RunFiles& files);

// The outputs of one input and one curve.
struct CurveOutputs {
    std::size_t curve;     // index into the options' curves
    std::size_t channel;   // index into the options' channels (0 without them)
    std::string spectrum;  // "-": standard output
    std::optional<std::string> weights;
    std::optional<std::string> bands;
    std::optional<std::string> plot;
};

struct InputPlan {
    std::string input;
    std::vector<CurveOutputs> outputs;  // channel after channel, each in the order of the curves
};

// The outputs of every input, in input order, named by the --name pattern
// (default {stem}.{curve}, with channels {stem}.{channel}.{curve}): input
// path/seat.csv with curve Wk gives DIR/seat.wk.csv (or .txt for the legacy
// format), with .weights and .bands before the extension, and seat.wk.svg
// for the plot (.png, .pdf). With -o naming a file, the others go beside it
// (its folder, not DIR); with -o naming standard output, a device or a
// FIFO, into DIR. {dir} is the name of the input's folder, {channel} the
// channel's name in the header line (read up to the first data line; a
// channel asked for by number in standard input, which cannot be read
// twice, is named by its number), with characters that do not belong in a
// file name ('/', blanks, control characters and \:*?"<>|) made '_'. Or a
// usage error (its text only): -o with more than one input, channel or
// curve, two outputs of the same name, or any error of checkRunFiles (the
// summary counted as going to standard output unless -q or -o standard
// output). Looks at the file system; changes nothing.
Result<std::vector<InputPlan>> planOutputs(const WeighOptions& options);

// The name of the folder that holds `input` ("a/b/seat.csv" gives "b", a
// name alone the working directory's); "stdin" for "-".
std::string folderNameOf(const std::string& input);

// The files of a weigh run, as checkRunFiles and checkStandardStreams take
// them.
RunFiles runFilesOf(const WeighOptions& options, const std::vector<InputPlan>& plans);

// The folder the outputs other than -o's go to: -d/--output-dir, or the
// folder of the file -o names.
std::string outputFolderOf(const WeighOptions& options);

// The stem of an input's outputs: the file name without its last
// extension ("path/seat.csv" gives "seat"); "stdin" for "-".
std::string stemOf(const std::string& input);

}  // namespace tarnwick::cli
