#include "cli/output_plan.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cli/diagnostics.hpp"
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
    const std::string folder = outputFolderOf(options);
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
                CurveOutputs outputs{c,
                                     channel,
                                     options.output ? *options.output : inDirectory(folder, base + extension),
                                     std::nullopt,
                                     std::nullopt,
                                     std::nullopt};
                if (options.weights) {
                    outputs.weights = inDirectory(folder, base + ".weights" += extension);
                }
                if (options.bands) {
                    outputs.bands = inDirectory(folder, base + ".bands" += extension);
                }
                if (options.plot) {
                    outputs.plot = inDirectory(folder, base + plotExtension);
                }
                plan.outputs.push_back(std::move(outputs));
            }
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

// The names in the folders of the outputs, each folder read once, so that
// an output that is not among them needs no look of its own: it does not
// exist, so it cannot be an input nor another name of an existing file.
// Names are compared with ASCII letters in lower case, so that a folder
// that ignores case (vfat, a case-folding ext4) finds the same names as a
// stat would. A folder that does not exist holds no name. A folder that
// cannot be read, that holds a name beyond ASCII, or that holds many more
// entries than there are outputs answers "may exist" for each of its names.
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
        if (added || *output == "-" || (options.output && *at->second == *input)) {
            continue;  // -o against another output of its input: checkRunFiles tells it
        }
        const std::string hint = "; tell them apart with --name, as in --name {dir}.{stem}.{curve}";
        if (*at->second != *input && !options.namePattern && options.channels.empty()) {
            return textError("the inputs " + *at->second + " and " + *input + " have the same stem '" +
                             stemOf(*input) + "', so their outputs would have the same names" + hint);
        }
        const std::string whose =
            *at->second == *input ? "of " + *input : "of " + *at->second + " and of " + *input;
        return textError("two outputs " + whose + " would have the same name " + *output +
                         (*at->second != *input      ? hint
                          : options.channels.empty() ? "; with several curves, --name needs {curve}"
                                                     : "; give each channel a name of its own"));
    }
    return {};
}

// Keys that are equal when two names are one file: "E dev ino" for an
// existing file, "A dev ino path" for a name that does not exist yet (the
// nearest existing folder and the rest of the path below it), "S" for
// standard output.
std::string existingKey(dev_t device, ino_t inode) {
    return "E " + std::to_string(device) + " " + std::to_string(inode);
}

std::string absentKey(dev_t device, ino_t inode, const std::string& rest) {
    return "A " + std::to_string(device) + " " + std::to_string(inode) + " " + rest;
}

constexpr const char* kStandardOutputKey = "S";

// The keys of the files of a run.
class FileKeys {
public:
    explicit FileKeys(std::size_t outputs) : folders_(outputs) {}

    // The key of an output, or nothing for one written in place (a device,
    // a FIFO, another descriptor).
    std::optional<std::string> output(const std::string& path) {
        if (path == "-") {
            return kStandardOutputKey;
        }
        if (!folders_.mayExist(path)) {
            const std::filesystem::path file(path);
            return absentIn(file.parent_path().string(), file.filename().string());
        }
        if (namesStandardOutput(path)) {
            return kStandardOutputKey;
        }
        if (writesInPlace(path)) {
            return std::nullopt;
        }
        const FileIdentity identity = identifyFile(path.c_str());
        if (!identity.known) {
            return "N " + path;  // leads nowhere: only the same name is the same
        }
        return identity.exists ? existingKey(identity.device, identity.inode)
                               : absentKey(identity.device, identity.inode, identity.lastComponent);
    }

    // The key of a regular file that exists ("-": standard input, or with
    // `descriptor` another open file), or nothing.
    static std::optional<std::string> regularFile(const std::string& path, int descriptor = -1) {
        struct stat status {};
        const int found = path == "-" || descriptor >= 0
                              ? ::fstat(descriptor >= 0 ? descriptor : STDIN_FILENO, &status)
                              : ::stat(path.c_str(), &status);
        if (found != 0 || !S_ISREG(status.st_mode)) {
            return std::nullopt;
        }
        return existingKey(status.st_dev, status.st_ino);
    }

private:
    // The key of `name` in `folder`, a folder looked at once: its identity,
    // or that of its nearest existing parent and the path below it.
    std::string absentIn(const std::string& folder, const std::string& name) {
        auto [at, added] = absentFolders_.try_emplace(folder);
        if (added) {
            at->second = folderKey(folder.empty() ? "." : folder);
        }
        return at->second + name;
    }

    static std::string folderKey(const std::string& folder) {
        std::filesystem::path existing = std::filesystem::path(folder).lexically_normal();
        std::string rest;
        for (;;) {
            struct stat status {};
            const std::string name = existing.empty() ? "." : existing.string();
            if (::stat(name.c_str(), &status) == 0) {
                return absentKey(status.st_dev, status.st_ino, rest);
            }
            if (!existing.has_relative_path() || existing == existing.parent_path()) {
                return "N " + folder + "/";
            }
            rest.insert(0, existing.filename().string() + "/");
            existing = existing.parent_path();
        }
    }

    FolderNames folders_;
    std::map<std::string, std::string> absentFolders_;
};

}  // namespace

std::string stemOf(const std::string& input) {
    if (input == "-") {
        return "stdin";
    }
    const std::filesystem::path path(input);
    std::string stem = path.stem().string();
    return stem.empty() ? path.filename().string() : stem;
}

Result<void> checkRunFiles(const RunFiles& files) {
    const auto standardInputs = std::count(files.inputs.begin(), files.inputs.end(), "-");
    if (standardInputs > 1) {
        return textError("standard input ('-') is named " + std::to_string(standardInputs) +
                         " times as an input; it can be read only once");
    }
    FileKeys keys(files.outputs.size());
    std::unordered_map<std::string, const std::string*> outputs;
    bool anyExists = false;
    bool toStandardOutput = files.reportToStandardOutput;
    for (const std::string& output : files.outputs) {
        const std::optional<std::string> key = keys.output(output);
        if (!key) {
            continue;
        }
        const auto [at, added] = outputs.emplace(*key, &output);
        if (!added) {
            if (*key == kStandardOutputKey) {
                return textError("the outputs " + *at->second + " and " + output +
                                 " both go to standard output");
            }
            return textError("the outputs " + *at->second + " and " + output +
                             " are the same file; the one written later would replace the other");
        }
        anyExists = anyExists || key->front() == 'E';
        toStandardOutput = toStandardOutput || *key == kStandardOutputKey;
    }
    const std::optional<std::string> standardOutput =
        toStandardOutput ? FileKeys::regularFile("", STDOUT_FILENO) : std::nullopt;
    if (!anyExists && !standardOutput) {
        return {};  // no output exists, so none is an input
    }
    for (const std::string& input : files.inputs) {
        const std::optional<std::string> key = FileKeys::regularFile(input);
        if (!key) {
            continue;
        }
        if (const auto at = outputs.find(*key); at != outputs.end()) {
            return textError("the output " + *at->second + " is the input " + input +
                             "; it would be overwritten");
        }
        if (key == standardOutput) {
            return textError("standard output is the input " + input + "; writing there would change it");
        }
    }
    return {};
}

Result<void> checkStandardStreams(const RunFiles& files) {
    if (standardInputClosedAtStart() && std::count(files.inputs.begin(), files.inputs.end(), "-") > 0) {
        return closedStreamError(false);
    }
    if (standardOutputClosedAtStart()) {
        const bool toStandardOutput =
            files.reportToStandardOutput ||
            std::any_of(files.outputs.begin(), files.outputs.end(),
                        [](const std::string& output) { return namesStandardOutput(output); });
        if (toStandardOutput) {
            return closedStreamError(true);
        }
    }
    return {};
}

std::string outputFolderOf(const WeighOptions& options) {
    if (options.output && !writesInPlace(*options.output)) {
        return std::filesystem::path(*options.output).parent_path().string();
    }
    return options.outputDirectory;
}

RunFiles runFilesOf(const WeighOptions& options, const std::vector<InputPlan>& plans) {
    RunFiles files;
    files.inputs = options.inputs;
    for (const InputPlan& plan : plans) {
        for (const CurveOutputs& outputs : plan.outputs) {
            files.outputs.push_back(outputs.spectrum);
            for (const std::optional<std::string>* other :
                 {&outputs.weights, &outputs.bands, &outputs.plot}) {
                if (*other) {
                    files.outputs.push_back(**other);
                }
            }
        }
    }
    files.reportToStandardOutput =
        !options.quiet && !(options.output && namesStandardOutput(*options.output));
    return files;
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
    if (Result<void> checked = checkRunFiles(runFilesOf(options, plans)); !checked) {
        return std::move(checked).error();
    }
    return plans;
}

}  // namespace tarnwick::cli
