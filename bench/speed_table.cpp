// The speed table of `make bench`: every figure of the speed goals beside
// its goal, in one Markdown table.
//
//   speed_table [--rounds N] [--whole-run-only] PROGRAM IO_FLOOR FSCANF_WAY
//               NOTATION_JSON READER_JSON [FREE_NUMBERS]
//
// Whole run: the dialogue (answers "in.txt 4 1 out.txt" through a pipe,
// in a fresh temporary folder, in a new session with no terminal, output to
// /dev/null), the I/O floor (reads the input, writes two files of the sizes
// the run writes) and the plain fscanf/fprintf way of the same job, run
// alternately N times each (21 unless given) on one 100000-record
// constant-bandwidth spectrum. Each figure is the median over the rounds of
// the child's own CPU time (user + system from wait4), its wall time from
// fork to reaping, and its minor page faults. Start-up is the program with
// no answers (it ends at once), beside /bin/true. One more series, beside
// the goal: the program run in one folder again and again, each run
// replacing the files of the one before. With FREE_NUMBERS (the dialogue
// built with every number text and every pow made free), one more series
// in the rounds: what the rest of a run costs, beside the floor.
//
// Number notation and reader: read from the JSON files that notation_bench
// and reader_bench wrote (--benchmark_out=FILE --benchmark_out_format=json);
// with --benchmark_repetitions, each figure is the median of the
// repetitions (the heap allocations, the largest count).
//
// Command line: measured only when `PROGRAM weigh --help` succeeds; the
// table says "command line not built" otherwise.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weighting/weighting_curve.hpp"

namespace tarnwick::speed {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 100000;
constexpr int kDefaultRounds = 21;

// What one child process cost.
struct Usage {
    double cpuMs = 0.0;   // user + system time of the child
    double wallMs = 0.0;  // from fork to reaping
    long minorFaults = 0;
    long peakKb = 0;  // ru_maxrss
    int status = -1;  // exit status, -1 when it did not exit normally
};

double milliseconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3;
}

double secondsSince(const timespec& start) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) +
           static_cast<double>(now.tv_nsec - start.tv_nsec) * 1e-9;
}

// Runs `args` (args[0] is the executable's path) in `dir`, in a new session,
// with `input` on standard input through a pipe closed after it (it must fit
// in the pipe), standard output and standard error on /dev/null.
Usage runChild(const fs::path& dir, const std::vector<std::string>& args, std::string_view input) {
    Usage usage;
    int toChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        return usage;
    }
    if (!input.empty() &&
        ::write(toChild[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return usage;
    }
    ::close(toChild[1]);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(toChild[0], 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        if (::chdir(dir.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    if (child < 0) {
        return usage;
    }
    int status = 0;
    rusage resources{};
    while (::wait4(child, &status, 0, &resources) < 0 && errno == EINTR) {
    }
    usage.wallMs = secondsSince(start) * 1e3;
    usage.cpuMs = milliseconds(resources.ru_utime) + milliseconds(resources.ru_stime);
    usage.minorFaults = resources.ru_minflt;
    usage.peakKb = resources.ru_maxrss;
    usage.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return usage;
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? T{} : values[values.size() / 2];
}

// The medians of a series of runs.
struct Medians {
    double cpuMs = 0.0;
    double wallMs = 0.0;
    long minorFaults = 0;
    int failures = 0;  // runs that did not end with the expected status
};

class Series {
public:
    explicit Series(int expectedStatus) : expected_(expectedStatus) {}
    void add(const Usage& usage) {
        cpu_.push_back(usage.cpuMs);
        wall_.push_back(usage.wallMs);
        faults_.push_back(usage.minorFaults);
        failures_ += usage.status == expected_ ? 0 : 1;
    }
    Medians medians() const { return {median(cpu_), median(wall_), median(faults_), failures_}; }

private:
    int expected_;
    std::vector<double> cpu_;
    std::vector<double> wall_;
    std::vector<long> faults_;
    int failures_ = 0;
};

// A fresh folder under `base` holding a hard link to `input` as "in.txt";
// removed with everything in it when the object goes.
class RunFolder {
public:
    RunFolder(const fs::path& base, const fs::path& input) {
        std::string pattern = (base / "run-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            fs::create_hard_link(input, path_ / "in.txt");
        }
    }
    ~RunFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void appendFixed(std::string& text, double value, int decimals) {
    char number[64];
    char* end = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, decimals).ptr;
    text.append(number, end);
}

// Record k of `count` of a constant-bandwidth spectrum from 0.01 Hz to
// 500 Hz: its frequency and its magnitude.
double recordFrequency(long k, long count) {
    return 0.01 + static_cast<double>(k) * ((500.0 - 0.01) / static_cast<double>(count - 1));
}
double recordMagnitude(long k) {
    return 0.001 * static_cast<double>(1 + k % 17) + 0.0001 * static_cast<double>(k % 7);
}

// Records `first` to `last` (excluded) of `count`: frequency with 6
// decimals and magnitude with 9, one record a line, the two separated by
// `separator`.
std::string spectrumText(long count, char separator, long first = 0, long last = -1) {
    last = last < 0 ? count : last;
    std::string text;
    text.reserve(static_cast<std::size_t>(last - first) * 24);
    for (long k = first; k < last; ++k) {
        appendFixed(text, recordFrequency(k, count), 6);
        text.push_back(separator);
        appendFixed(text, recordMagnitude(k), 9);
        text.push_back('\n');
    }
    return text;
}

// Writes the records of spectrumText(count, separator) to `file` a piece at
// a time, so that this process stays small (a child's peak memory counts
// the pages it shares with this process when it starts). Returns the size
// of the file.
std::uintmax_t writeSpectrumFile(const fs::path& file, long count, char separator) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    constexpr long kPiece = 100000;
    std::uintmax_t size = 0;
    for (long first = 0; first < count; first += kPiece) {
        const std::string piece = spectrumText(count, separator, first, std::min(count, first + kPiece));
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        size += piece.size();
    }
    return out ? size : 0;
}

bool writeWholeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The Wk curve as the program prepares it, for the fscanf way: 44 lines
// "fc gain" and the band limits, in exact hexadecimal notation.
std::string curveText() {
    const WeightingCurve curve = preparedTableCurve(CurveId::Wk);
    std::string text;
    char line[128];
    for (int k = 0; k < kBandCount; ++k) {
        std::snprintf(line, sizeof line, "%a %a\n", curve.fc[k], curve.gain[k]);
        text += line;
    }
    std::snprintf(line, sizeof line, "%a %a\n", curve.lowerLimit, curve.upperLimit);
    return text + line;
}

// One row of the table.
struct Row {
    std::string goal;
    std::string figure;
    std::string measured;
    std::string target;
    std::string verdict;
};

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string verdict(bool met) {
    return met ? "met" : "not met";
}

// The benchmarks of a Google Benchmark JSON file: name and numeric fields
// of each run of type "iteration".
struct BenchResult {
    std::string name;
    std::vector<std::pair<std::string, double>> fields;
    std::optional<double> field(std::string_view key) const {
        for (const auto& [fieldName, value] : fields) {
            if (fieldName == key) {
                return value;
            }
        }
        return std::nullopt;
    }
};

// Reads the flat objects of the "benchmarks" array; enough for the files
// that Google Benchmark writes, not a general JSON reader.
std::vector<BenchResult> readBenchmarkJson(const fs::path& file) {
    const std::string text = readWholeFile(file);
    std::vector<BenchResult> results;
    std::size_t at = text.find("\"benchmarks\"");
    while (at != std::string::npos) {
        const std::size_t open = text.find('{', at);
        const std::size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) {
            break;
        }
        const std::string_view object(text.data() + open + 1, close - open - 1);
        BenchResult result;
        bool iteration = true;
        std::size_t pos = 0;
        while ((pos = object.find('"', pos)) != std::string_view::npos) {
            const std::size_t keyEnd = object.find('"', pos + 1);
            const std::string key(object.substr(pos + 1, keyEnd - pos - 1));
            std::size_t value = object.find(':', keyEnd) + 1;
            while (value < object.size() && object[value] == ' ') {
                ++value;
            }
            if (value < object.size() && object[value] == '"') {
                const std::size_t valueEnd = object.find('"', value + 1);
                const std::string_view stringValue = object.substr(value + 1, valueEnd - value - 1);
                if (key == "name") {
                    result.name = stringValue;
                } else if (key == "run_type") {
                    iteration = stringValue == "iteration";
                }
                pos = valueEnd + 1;
            } else {
                double number = 0.0;
                const auto parsed =
                    std::from_chars(object.data() + value, object.data() + object.size(), number);
                if (parsed.ec == std::errc()) {
                    result.fields.emplace_back(key, number);
                }
                pos = static_cast<std::size_t>(parsed.ptr - object.data());
                pos = std::max(pos, value);
            }
        }
        if (iteration && !result.name.empty()) {
            results.push_back(std::move(result));
        }
        at = close + 1;
    }
    return results;
}

// The median of `key` over the repetitions of each benchmark, by name (the
// repetitions may run in random turns).
std::vector<std::pair<std::string, double>> mediansByName(const std::vector<BenchResult>& results,
                                                          std::string_view key) {
    std::vector<std::pair<std::string, std::vector<double>>> series;
    for (const BenchResult& result : results) {
        if (const auto value = result.field(key)) {
            auto found = std::find_if(series.begin(), series.end(),
                                      [&](const auto& entry) { return entry.first == result.name; });
            if (found == series.end()) {
                found = series.insert(series.end(), {result.name, {}});
            }
            found->second.push_back(*value);
        }
    }
    std::vector<std::pair<std::string, double>> medians;
    medians.reserve(series.size());
    for (const auto& [name, values] : series) {
        medians.emplace_back(name, median(values));
    }
    std::sort(medians.begin(), medians.end());
    return medians;
}

void notationRows(const fs::path& json, std::vector<Row>& rows) {
    const std::vector<BenchResult> results = readBenchmarkJson(json);
    // An inverted rate counter: Google Benchmark stores it in seconds.
    for (const auto& [name, seconds] : mediansByName(results, "ns_per_number")) {
        const double ns = seconds * 1e9;
        rows.push_back({"1 notation", name, format("%.1f ns a number", ns), "<= 20 ns", verdict(ns <= 20.0)});
    }
    if (results.empty()) {
        rows.push_back({"1 notation", "notation_bench", "no results in " + json.string(), "<= 20 ns", ""});
    }
}

void readerRows(const fs::path& json, std::vector<Row>& rows) {
    const std::vector<BenchResult> results = readBenchmarkJson(json);
    for (const auto& [name, rate] : mediansByName(results, "bytes_per_second")) {
        rows.push_back({"2 reader", name + ", speed", format("%.0f MB/s", rate / 1e6), ">= 1000 MB/s",
                        verdict(rate >= 1e9)});
    }
    // Every repetition must be free of allocations, so the largest count.
    std::vector<std::pair<std::string, double>> allocations;
    for (const BenchResult& result : results) {
        if (const auto count = result.field("allocations_per_run")) {
            auto found = std::find_if(allocations.begin(), allocations.end(),
                                      [&](const auto& entry) { return entry.first == result.name; });
            if (found == allocations.end()) {
                allocations.emplace_back(result.name, *count);
            } else {
                found->second = std::max(found->second, *count);
            }
        }
    }
    for (const auto& [name, count] : allocations) {
        rows.push_back({"2 reader", name + ", heap allocations", format("%.0f a run", count), "0",
                        verdict(count == 0.0)});
    }
    if (results.empty()) {
        rows.push_back({"2 reader", "reader_bench", "no results in " + json.string(), ">= 1000 MB/s", ""});
    }
}

std::string usageText(const Medians& m) {
    char text[160];
    std::snprintf(text, sizeof text, "%.2f ms CPU, %.2f ms wall, %ld page faults", m.cpuMs, m.wallMs,
                  m.minorFaults);
    std::string result = text;
    if (m.failures > 0) {
        result += " (" + std::to_string(m.failures) + " runs failed)";
    }
    return result;
}

struct Paths {
    std::string program;
    std::string floor;
    std::string fscanfWay;
    std::string freeNumbers;  // empty when not given
};

// Goal 3: the whole run against its floor and the fscanf way; start-up.
void wholeRunRows(const Paths& paths, const fs::path& base, int rounds, std::vector<Row>& rows) {
    const fs::path input = base / "in.txt";
    const fs::path curve = base / "curve.txt";
    const std::string text = spectrumText(kRecords, ' ');
    writeWholeFile(input, text);
    writeWholeFile(curve, curveText());
    const std::string answers = "in.txt 4 1 out.txt\n";

    // One run first, for the sizes of the two files the floor writes.
    std::uintmax_t outputBytes = 0;
    std::uintmax_t listingBytes = 0;
    {
        RunFolder folder(base, input);
        runChild(folder.path(), {paths.program}, answers);
        std::error_code error;
        outputBytes = fs::file_size(folder.path() / "out.txt", error);
        listingBytes = fs::file_size(folder.path() / "wint.out", error);
    }
    const std::vector<std::string> floorArgs = {paths.floor, "in.txt",
                                                "out.txt",   std::to_string(outputBytes),
                                                "wint.out",  std::to_string(listingBytes)};
    const std::vector<std::string> fscanfArgs = {paths.fscanfWay, curve.string(), "in.txt", "out.txt",
                                                 "wint.out"};

    Series floor(0);
    Series fscanfWay(0);
    Series program(0);
    Series freeNumbers(0);
    Series startUp(1);
    Series trueRuns(0);
    // Beside the rounds: the program run again and again in one folder, so
    // that each run replaces the files of the run before (the first run
    // only makes them and is not counted).
    Series replacing(0);
    const RunFolder kept(base, input);
    runChild(kept.path(), {paths.program}, answers);
    for (int round = 0; round < rounds; ++round) {
        {
            RunFolder folder(base, input);
            floor.add(runChild(folder.path(), floorArgs, {}));
        }
        {
            RunFolder folder(base, input);
            fscanfWay.add(runChild(folder.path(), fscanfArgs, {}));
        }
        {
            RunFolder folder(base, input);
            program.add(runChild(folder.path(), {paths.program}, answers));
        }
        replacing.add(runChild(kept.path(), {paths.program}, answers));
        if (!paths.freeNumbers.empty()) {
            RunFolder folder(base, input);
            freeNumbers.add(runChild(folder.path(), {paths.freeNumbers}, answers));
        }
        {
            RunFolder folder(base, input);
            startUp.add(runChild(folder.path(), {paths.program}, {}));
            trueRuns.add(runChild(folder.path(), {"/bin/true"}, {}));
        }
    }
    const Medians f = floor.medians();
    const Medians s = fscanfWay.medians();
    const Medians p = program.medians();
    char sizes[160];
    std::snprintf(sizes, sizeof sizes, "%d records, %.2f MB in, %.2f MB out", kRecords,
                  static_cast<double>(text.size()) / 1e6,
                  static_cast<double>(outputBytes + listingBytes) / 1e6);
    rows.push_back({"3 whole run", std::string("input: constant bandwidth, 0.01 Hz to 500 Hz, Wk, m/s² RMS"),
                    sizes, "", ""});
    rows.push_back({"3 whole run", "I/O floor: read the input, write two files of the run's sizes",
                    usageText(f), "", ""});
    rows.push_back({"3 whole run", "plain fscanf/fprintf way of the same job", usageText(s), "", ""});
    rows.push_back({"3 whole run", "tarnwick dialogue run", usageText(p), "", ""});
    rows.push_back({"3 whole run", "tarnwick dialogue run replacing the files of the run before",
                    usageText(replacing.medians()), "", ""});
    const double ratio = f.cpuMs > 0.0 ? p.cpuMs / f.cpuMs : 0.0;
    rows.push_back({"3 whole run", "program / floor, CPU time", format("%.2f", ratio), "<= 3 (best <= 2)",
                    verdict(ratio <= 3.0) + (ratio <= 2.0 ? " (best)" : "")});
    rows.push_back({"3 whole run", "program / floor, wall time",
                    format("%.2f", f.wallMs > 0 ? p.wallMs / f.wallMs : 0), "", ""});
    rows.push_back({"3 whole run", "fscanf way / program, CPU time",
                    format("%.2f", p.cpuMs > 0.0 ? s.cpuMs / p.cpuMs : 0.0), "", ""});
    if (!paths.freeNumbers.empty()) {
        // The reading, the weighting pass, the files and the start-up, with
        // no number text and no pow: what a run would cost were those two
        // free.
        const Medians r = freeNumbers.medians();
        rows.push_back(
            {"3 whole run", "the same run with every number text and every pow free", usageText(r), "", ""});
        rows.push_back({"3 whole run", "that run / floor, CPU time",
                        format("%.2f", f.cpuMs > 0.0 ? r.cpuMs / f.cpuMs : 0.0), "", ""});
    }
    rows.push_back({"3 whole run", "start-up: tarnwick with no answers (ends at once)",
                    usageText(startUp.medians()), "", ""});
    rows.push_back({"3 whole run", "start-up: /bin/true", usageText(trueRuns.medians()), "", ""});
}

// Goal 4: the command line, when it is built.
void commandLineRows(const Paths& paths, const fs::path& base, std::vector<Row>& rows) {
    const Usage help = runChild(base, {paths.program, "weigh", "--help"}, {});
    if (help.status != 0) {
        for (const char* figure : {"weigh, 10 million records as CSV: speed", "weigh: peak memory",
                                   "weigh -j 2 / -j 1, 1000 files of 1000 records",
                                   "weigh -j 1 / 1000 dialogue runs, files per second"}) {
            rows.push_back({"4 command line", figure, "command line not built", "", ""});
        }
        return;
    }
    const std::vector<std::string> weigh = {paths.program, "weigh", "-u", "ms2-rms", "-w", "wk"};

    // One large file: speed end to end and peak memory.
    constexpr long kLargeRecords = 10000000;
    const fs::path large = base / "large.csv";
    const std::uintmax_t largeBytes = writeSpectrumFile(large, kLargeRecords, ',');
    std::vector<double> wall;
    long peakKb = 0;
    int failures = 0;
    for (int k = 0; k < 3; ++k) {
        const fs::path out = base / ("large-out-" + std::to_string(k));
        fs::create_directory(out);
        std::vector<std::string> args = weigh;
        args.insert(args.end(), {"-d", out.string(), "--format", "csv", large.string()});
        const Usage usage = runChild(base, args, {});
        wall.push_back(usage.wallMs);
        peakKb = std::max(peakKb, usage.peakKb);
        failures += usage.status == 0 ? 0 : 1;
        fs::remove_all(out);
    }
    fs::remove(large);
    const double mbPerSecond = static_cast<double>(largeBytes) / 1e6 / (median(wall) / 1e3);
    const double recordBytes = 16.0 * static_cast<double>(kLargeRecords);
    const double memoryRatio = static_cast<double>(peakKb) * 1024.0 / recordBytes;
    const std::string failed = failures > 0 ? " (" + std::to_string(failures) + " runs failed)" : "";
    rows.push_back({"4 command line",
                    format("weigh, 10 million records as CSV (%.0f MB): speed end to end",
                           static_cast<double>(largeBytes) / 1e6),
                    format("%.0f MB/s", mbPerSecond) + failed, ">= 300 MB/s", verdict(mbPerSecond >= 300.0)});
    rows.push_back({"4 command line", "weigh: peak memory / 16 bytes a record",
                    format("%.2f", memoryRatio) + format(" (%.0f MB)", static_cast<double>(peakKb) / 1024.0),
                    "<= 2.5", verdict(memoryRatio <= 2.5)});

    // A thousand small files: -j 2, -j 1, and a dialogue run for each.
    constexpr int kFiles = 1000;
    constexpr long kSmallRecords = 1000;
    const fs::path small = base / "small";
    fs::create_directory(small);
    std::vector<std::string> csvNames;
    const std::string csvText = spectrumText(kSmallRecords, ',');
    const std::string plainText = spectrumText(kSmallRecords, ' ');
    for (int k = 0; k < kFiles; ++k) {
        const std::string name = "s" + std::to_string(k);
        writeWholeFile(small / (name + ".csv"), csvText);
        writeWholeFile(small / (name + ".txt"), plainText);
        csvNames.push_back((small / (name + ".csv")).string());
    }
    auto batch = [&](const char* jobs) {
        const fs::path out = base / "batch-out";
        fs::create_directory(out);
        std::vector<std::string> args = weigh;
        args.insert(args.end(), {"-j", jobs, "-d", out.string(), "--format", "csv"});
        args.insert(args.end(), csvNames.begin(), csvNames.end());
        const Usage usage = runChild(base, args, {});
        fs::remove_all(out);
        return usage.status == 0 ? usage.wallMs : -1.0;
    };
    std::vector<double> one;
    std::vector<double> two;
    for (int k = 0; k < 5; ++k) {
        one.push_back(batch("1"));
        two.push_back(batch("2"));
    }
    const double perSecondOne = kFiles / (median(one) / 1e3);
    const double perSecondTwo = kFiles / (median(two) / 1e3);
    // Each dialogue run in a fresh folder, as in the whole-run figures; the
    // wall times of the runs alone are added up.
    double dialogueMs = 0.0;
    int dialogueFailures = 0;
    for (int k = 0; k < kFiles; ++k) {
        RunFolder folder(base, small / ("s" + std::to_string(k) + ".txt"));
        const Usage usage = runChild(folder.path(), {paths.program}, "in.txt 4 1 out.txt\n");
        dialogueMs += usage.wallMs;
        dialogueFailures += usage.status == 0 ? 0 : 1;
    }
    const double perSecondDialogue = kFiles / (dialogueMs / 1e3);
    fs::remove_all(small);
    const bool batchFailed =
        *std::min_element(one.begin(), one.end()) < 0 || *std::min_element(two.begin(), two.end()) < 0;
    const double jobsRatio = perSecondTwo / perSecondOne;
    const double dialogueRatio = perSecondOne / perSecondDialogue;
    char figures[200];
    std::snprintf(figures, sizeof figures, "%.0f / %.0f files/s = %.2f%s", perSecondTwo, perSecondOne,
                  jobsRatio, batchFailed ? " (a run failed)" : "");
    rows.push_back({"4 command line", "weigh -j 2 / -j 1, 1000 files of 1000 records", figures, ">= 1.7",
                    verdict(!batchFailed && jobsRatio >= 1.7)});
    std::snprintf(figures, sizeof figures, "%.0f / %.0f files/s = %.2f%s", perSecondOne, perSecondDialogue,
                  dialogueRatio, dialogueFailures > 0 ? " (a dialogue run failed)" : "");
    rows.push_back({"4 command line", "weigh -j 1 / 1000 separate dialogue runs", figures, ">= 3",
                    verdict(!batchFailed && dialogueRatio >= 3.0)});
}

std::string machineName() {
    std::ifstream cpuInfo("/proc/cpuinfo");
    std::string line;
    std::string model = "unknown processor";
    while (std::getline(cpuInfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    return model + ", " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " cores";
}

void printTable(const std::vector<Row>& rows) {
    std::printf("| goal | figure | measured | mark | met |\n|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        std::printf("| %s | %s | %s | %s | %s |\n", row.goal.c_str(), row.figure.c_str(),
                    row.measured.c_str(), row.target.c_str(), row.verdict.c_str());
    }
}

}  // namespace
}  // namespace tarnwick::speed

int main(int argc, char** argv) {
    using namespace tarnwick::speed;
    // Options first: --rounds N, and --whole-run-only (no command line rows).
    int rounds = kDefaultRounds;
    bool commandLine = true;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--rounds") == 0 && first + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++first]));
        } else if (std::strcmp(argv[first], "--whole-run-only") == 0) {
            commandLine = false;
        } else {
            break;
        }
    }
    if (argc - first != 5 && argc - first != 6) {
        std::fprintf(stderr,
                     "usage: speed_table [--rounds N] [--whole-run-only] PROGRAM IO_FLOOR FSCANF_WAY "
                     "NOTATION_JSON READER_JSON [FREE_NUMBERS]\n");
        return 2;
    }
    char** const arg = argv + first;
    const Paths paths{fs::absolute(arg[0]).string(), fs::absolute(arg[1]).string(),
                      fs::absolute(arg[2]).string(),
                      argc - first == 6 ? fs::absolute(arg[5]).string() : std::string()};
    std::string pattern = (fs::temp_directory_path() / "tarnwick-speed-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path base = pattern;

    std::vector<Row> rows;
    notationRows(arg[3], rows);
    readerRows(arg[4], rows);
    wholeRunRows(paths, base, rounds, rows);
    if (commandLine) {
        commandLineRows(paths, base, rows);
    }
    std::error_code ignored;
    fs::remove_all(base, ignored);

    std::printf("\nSpeed table (%d rounds each, medians; %s)\n\n", rounds, machineName().c_str());
    printTable(rows);
    return 0;
}
