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
#include "spectrum/table_file.hpp"

namespace tarnwick::cli {
namespace {

// `name` with every character that does not belong in a file name made '_'.
std::string fileNamePart(std::string name) {
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    return name;
}

// The pattern with each field replaced by its value.
std::string renderName(const std::string& pattern, const std::string (&values)[std::size(kNameFields)]) {
    std::string name;
    for (std::size_t at = 0; at < pattern.size();) {
        bool field = false;
        for (std::size_t f = 0; f < std::size(kNameFields) && !field; ++f) {
            if (pattern.compare(at, kNameFields[f].size(), kNameFields[f]) == 0) {
                name += values[f];
                at += kNameFields[f].size();
                field = true;
            }
        }
        if (!field) {
            name += pattern[at++];
        }
    }
    return name;
}

// The names of the channels of `input` in its output names: the names
// asked for, and the header line's names of those asked for by number when
// the pattern names channels (the layout read up to the first data line).
std::vector<std::string> channelNames(const WeighOptions& options, const std::string& pattern,
                                      const std::string& input) {
    std::vector<std::string> names;
    bool byNumber = false;
    for (const ColumnChoice& choice : options.channels) {
        names.push_back(choice.number > 0 ? std::to_string(choice.number) : choice.name);
        byNumber = byNumber || choice.number > 0;
    }
    if (byNumber && pattern.find("{channel}") != std::string::npos) {
        // A layout that cannot be read leaves the names as asked for: the
        // reading of the input then fails with the same error.
        if (const Result<ColumnLayout> layout = readLayoutFile(input, columnOptions(options));
            layout && layout->names.size() == names.size()) {
            names = layout->names;
        }
    }
    for (std::string& name : names) {
        name = fileNamePart(name);
    }
    return names;
}

// The names of every output, in input order.
std::vector<InputPlan> nameOutputs(const WeighOptions& options) {
    const std::string extension = options.format == LineFormat::csv ? ".csv" : ".txt";
    const std::string plotExtension = "." + std::string(plot::plotFormatName(options.plotFormat));
    const bool channels = !options.channels.empty();
    const std::string pattern =
        options.namePattern.value_or(channels ? "{stem}.{channel}.{curve}" : "{stem}.{curve}");
    std::vector<InputPlan> plans;
    for (const std::string& input : options.inputs) {
        InputPlan plan{input, {}};
        const std::vector<std::string> names =
            channels ? channelNames(options, pattern, input) : std::vector<std::string>{""};
        for (std::size_t channel = 0; channel < names.size(); ++channel) {
            for (std::size_t c = 0; c < options.curves.size(); ++c) {
                const std::string base =
                    renderName(pattern, {stemOf(input), fileNamePart(folderNameOf(input)), names[channel],
                                         lowerCase(curveName(options.curves[c]))});
                CurveOutputs outputs{
                    c,
                    channel,
                    options.output ? *options.output : inDirectory(options.outputDirectory, base + extension),
                    std::nullopt,
                    std::nullopt,
                    std::nullopt};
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

// Every output of the plans, each with the input it comes from.
std::vector<std::pair<const std::string*, const std::string*>> everyOutput(
    const std::vector<InputPlan>& plans) {
    std::vector<std::pair<const std::string*, const std::string*>> outputs;
    for (const InputPlan& plan : plans) {
        for (const CurveOutputs& curveOutputs : plan.outputs) {
            outputs.emplace_back(&curveOutputs.spectrum, &plan.input);
            for (const std::optional<std::string>* other :
                 {&curveOutputs.weights, &curveOutputs.bands, &curveOutputs.plot}) {
                if (*other) {
                    outputs.emplace_back(&**other, &plan.input);
                }
            }
        }
    }
    return outputs;
}

// A usage error when two outputs have the same name.
Result<void> noNamesClash(const WeighOptions& options, const std::vector<InputPlan>& plans) {
    std::map<std::string, const std::string*> named;  // each name, and the input of its output
    for (const auto& [output, input] : everyOutput(plans)) {
        const auto [at, added] = named.emplace(*output, input);
        if (added || *output == "-") {
            continue;
        }
        const std::string hint = "; tell them apart with --name, as in --name {dir}.{stem}.{curve}";
        if (*at->second != *input && !options.namePattern && options.channels.empty()) {
            return textError("the inputs " + *at->second + " and " + *input + " have the same stem '" +
                             stemOf(*input) + "', so their outputs would have the same names" + hint);
        }
        const std::string whose =
            *at->second == *input ? "of " + *input : "of " + *at->second + " and of " + *input;
        return textError("two outputs " + whose + " would have the same name " + *output +
                         (*at->second == *input ? "; give each channel a name of its own" : hint));
    }
    return {};
}

// The file `path` names when it exists; standard input for "-".
FileIdentity existingFile(const std::string& path) {
    return path == "-" ? identifyOpenFile(STDIN_FILENO) : identifyExistingFile(path.c_str());
}

// A usage error when an output would replace an input.
Result<void> noOutputIsAnInput(const std::vector<InputPlan>& plans) {
    std::vector<std::string> inputs;
    for (const InputPlan& plan : plans) {
        inputs.push_back(plan.input);
    }
    std::vector<std::string> outputs;  // every output, in the order of the plans
    for (const auto& [output, input] : everyOutput(plans)) {
        outputs.push_back(*output);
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

std::string folderNameOf(const std::string& input) {
    if (input == "-") {
        return "stdin";
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(input, error).lexically_normal();
    const std::string name = absolute.parent_path().filename().string();
    return name.empty() ? "root" : name;
}

Result<std::vector<InputPlan>> planOutputs(const WeighOptions& options) {
    const std::size_t channels = std::max<std::size_t>(options.channels.size(), 1);
    if (options.output && (options.inputs.size() != 1 || options.curves.size() != 1 || channels != 1)) {
        const std::string channelCount =
            options.channels.empty() ? " and " : ", " + std::to_string(channels) + " channel(s) and ";
        return textError("-o/--output names one output, but " + std::to_string(options.inputs.size()) +
                         " input(s)" + channelCount + std::to_string(options.curves.size()) +
                         " curve(s) give more; use -d/--output-dir");
    }
    std::vector<InputPlan> plans = nameOutputs(options);
    if (Result<void> clash = noNamesClash(options, plans); !clash) {
        return std::move(clash).error();
    }
    if (Result<void> clash = noOutputIsAnInput(plans); !clash) {
        return std::move(clash).error();
    }
    return plans;
}

}  // namespace tarnwick::cli
