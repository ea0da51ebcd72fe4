#include "cli/output_plan.hpp"

#include <dirent.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <unordered_set>
#include <utility>

#include "cli/option_values.hpp"
#include "cli/output_file.hpp"
#include "common/file_identity.hpp"

namespace tarnwick::cli {
namespace {

// The names of every output, in input order.
std::vector<InputPlan> nameOutputs(const WeighOptions& options) {
    const std::string extension = options.format == LineFormat::csv ? ".csv" : ".txt";
    const std::string plotExtension = "." + std::string(plot::plotFormatName(options.plotFormat));
    std::vector<InputPlan> plans;
    for (const std::string& input : options.inputs) {
        InputPlan plan{input, {}};
        const std::string stem = stemOf(input);
        for (std::size_t c = 0; c < options.curves.size(); ++c) {
            const std::string base = stem + "." + lowerCase(curveName(options.curves[c]));
            CurveOutputs outputs{
                c, options.output ? *options.output : inDirectory(options.outputDirectory, base + extension),
                std::nullopt, std::nullopt, std::nullopt};
            if (options.weights) {
                outputs.weights = inDirectory(options.outputDirectory, base + ".weights" += extension);
            }
            if (options.bands) {
                outputs.bands = inDirectory(options.outputDirectory, base + ".bands" += extension);
            }
            if (options.plot) {
                // Beside the weighted spectrum: in its folder when -o names a file.
                const bool besideOutput = options.output && *options.output != "-";
                outputs.plot =
                    besideOutput
                        ? (std::filesystem::path(*options.output).parent_path() / (base + plotExtension))
                              .string()
                        : inDirectory(options.outputDirectory, base + plotExtension);
            }
            plan.outputs.push_back(std::move(outputs));
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

// The names in the folders of the outputs, each folder read once, for the
// check that no output is an input: an output that is not among them does
// not exist, so it cannot be an input and needs no stat of its own, nor do
// the inputs when no output exists. Names are compared with ASCII letters in
// lower case, so that a folder that ignores case (vfat, a case-folding
// ext4) finds the same names as a stat would. A folder that does not exist
// holds no name. A folder that cannot be read, that holds a name beyond
// ASCII, or that holds many more entries than there are outputs answers
// "may exist" for each of its names.
class FolderNames {
public:
    explicit FolderNames(std::size_t outputs) : entryLimit_(4 * outputs + 64) {}

    // False only when `path` surely does not exist.
    bool mayExist(const std::string& path) {
        const std::filesystem::path file(path);
        const std::string name = file.filename().string();
        // A name with a trailing dot or blank may stand for another on vfat.
        if (name.empty() || name.back() == '.' || name.back() == ' ' || !isAscii(name)) {
            return true;
        }
        const std::string folder = file.parent_path().string();
        auto [at, added] = folders_.try_emplace(folder.empty() ? "." : folder);
        if (added) {
            at->second = list(at->first);
        }
        return !at->second || at->second->contains(lowerCase(name));
    }

private:
    using Names = std::optional<std::unordered_set<std::string>>;

    static bool isAscii(const std::string& name) {
        return std::all_of(name.begin(), name.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    Names list(const std::string& folder) const {
        DIR* const directory = ::opendir(folder.c_str());
        if (directory == nullptr) {
            // A folder that does not exist holds no name; one that cannot be
            // read may hold any.
            return errno == ENOENT || errno == ENOTDIR ? Names(std::in_place) : std::nullopt;
        }
        std::unordered_set<std::string> names;
        bool complete = true;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (!isAscii(name) || names.size() >= entryLimit_) {
                complete = false;
                break;
            }
            names.insert(lowerCase(name));
        }
        ::closedir(directory);
        return complete ? Names(std::move(names)) : std::nullopt;
    }

    std::size_t entryLimit_;
    std::map<std::string, Names> folders_;
};

// The file `path` names when it exists; standard input for "-".
FileIdentity existingFile(const std::string& path) {
    return path == "-" ? identifyOpenFile(STDIN_FILENO) : identifyExistingFile(path.c_str());
}

// A usage error when an output would replace an input.
Result<void> noOutputIsAnInput(const std::vector<InputPlan>& plans) {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;  // every output, in the order of the plans
    for (const InputPlan& plan : plans) {
        inputs.push_back(plan.input);
        for (const CurveOutputs& curveOutputs : plan.outputs) {
            outputs.push_back(curveOutputs.spectrum);
            for (const std::optional<std::string>* other :
                 {&curveOutputs.weights, &curveOutputs.bands, &curveOutputs.plot}) {
                if (*other) {
                    outputs.push_back(**other);
                }
            }
        }
    }
    return refuseOutputsThatAreInputs(inputs, outputs);
}

}  // namespace

std::string stemOf(const std::string& input) {
    if (input == "-") {
        return "stdin";
    }
    const std::filesystem::path path(input);
    std::string stem = path.stem().string();
    return stem.empty() ? path.filename().string() : stem;
}

Result<void> refuseOutputsThatAreInputs(const std::vector<std::string>& inputs,
                                        const std::vector<std::string>& outputs) {
    std::vector<const std::string*> existing;
    existing.reserve(outputs.size());
    for (const std::string& output : outputs) {
        existing.push_back(&output);
    }
    FolderNames folders(existing.size());
    std::erase_if(existing,
                  [&](const std::string* output) { return *output == "-" || !folders.mayExist(*output); });
    if (existing.empty()) {
        return {};
    }
    std::vector<std::pair<FileIdentity, const std::string*>> identities;
    for (const std::string& input : inputs) {
        if (const FileIdentity identity = existingFile(input); identity.known) {
            identities.emplace_back(identity, &input);
        }
    }
    for (const std::string* output : existing) {
        const FileIdentity identity = existingFile(*output);
        for (const auto& [input, name] : identities) {
            if (isSameFile(input, identity)) {
                return textError("the output " + *output + " is the input " + *name +
                                 "; it would be overwritten");
            }
        }
    }
    return {};
}

Result<std::vector<InputPlan>> planOutputs(const WeighOptions& options) {
    if (options.output && (options.inputs.size() != 1 || options.curves.size() != 1)) {
        return textError("-o/--output names one output, but " + std::to_string(options.inputs.size()) +
                         " input(s) and " + std::to_string(options.curves.size()) +
                         " curve(s) give more; use -d/--output-dir");
    }
    std::map<std::string, const std::string*> stems;
    for (const std::string& input : options.inputs) {
        const auto [at, added] = stems.emplace(stemOf(input), &input);
        if (!added && !options.output) {
            return textError("the inputs " + *at->second + " and " + input + " have the same stem '" +
                             at->first + "', so their outputs would have the same names");
        }
    }
    std::vector<InputPlan> plans = nameOutputs(options);
    if (Result<void> clash = noOutputIsAnInput(plans); !clash) {
        return std::move(clash).error();
    }
    return plans;
}

}  // namespace tarnwick::cli
