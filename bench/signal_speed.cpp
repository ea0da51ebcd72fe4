// The speed table of `signal` in `make bench`: each figure of its goals
// beside the goal, in one Markdown table.
//
//   signal_speed PROGRAM PEER_SCRIPT SIGNAL_BENCH_JSON [--rounds N] [--no-day]
//
//  1. One hour at 1 kHz, three channels and a time column, as CSV (written
//     once to a temporary folder): `PROGRAM signal -u ms2 -w wk,wd -q` beside
//     the peer in numpy and scipy (PEER_SCRIPT run by /usr/bin/python3, with
//     OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset for it alone, as a
//     current numpy runs fastest), the median wall time of N rounds each
//     (3 unless given; the peer's of one round when N is 1).
//  2. The filters and figures alone: signal_bench's ThreeChannelsWkWd/0
//     (the same record, from memory), read from its JSON output.
//  3. 100 files of one minute each: `-j 2` beside `-j 1`, files per second,
//     the median wall time of N rounds of each, taken in turns.
//  4. Peak memory (the child's largest resident set, from wait4) on a
//     24-hour record at 1 kHz on three channels, written to a temporary
//     file (about 3.5 GB) and removed after; --no-day leaves it out.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A figure not measured (its run failed).
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct Usage {
    double wallS = 0;
    double cpuS = 0;  // user + system
    long peakKb = 0;
    int status = -1;
};

// Runs `args` with standard output and error on /dev/null; `unsetBlas`
// takes the two OpenBLAS variables out of the child's environment.
Usage run(const std::vector<std::string>& args, bool unsetBlas = false) {
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (unsetBlas) {
            ::unsetenv("OPENBLAS_CORETYPE");
            ::unsetenv("OPENBLAS_L2_SIZE");
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    Usage result;
    result.wallS = static_cast<double>(end.tv_sec - start.tv_sec) +
                   static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
    result.peakKb = usage.ru_maxrss;
    result.cpuS = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A record of `seconds` at 1 kHz: a time column and three channels of
// noise and sines (6 significant digits), written to `path`.
void writeRecord(const fs::path& path, long seconds, unsigned seed) {
    std::ofstream out(path, std::ios::binary);
    out << "time_s,ax,ay,az\n";
    std::string chunk;
    char number[64];
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    const auto noise = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    const long frames = seconds * 1000;
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 1000.0;
        chunk.append(number, std::to_chars(number, number + sizeof number, t).ptr);
        for (int c = 0; c < 3; ++c) {
            const double value = 0.4 * std::sin(2 * std::numbers::pi * (1.5 + c) * t + c) + 0.3 * noise() +
                                 (c == 2 ? 9.81 : 0.0);
            chunk.push_back(',');
            chunk.append(
                number,
                std::to_chars(number, number + sizeof number, value, std::chars_format::general, 6).ptr);
        }
        chunk.push_back('\n');
        if (chunk.size() > (1u << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    int rounds = 3;
    bool day = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--no-day") {
            day = false;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3) {
        std::fprintf(stderr,
                     "usage: signal_speed PROGRAM PEER_SCRIPT SIGNAL_BENCH_JSON [--rounds N] [--no-day]\n");
        return 2;
    }
    const std::string program = fs::absolute(positional[0]).string();
    const std::string peer = fs::absolute(positional[1]).string();
    const fs::path folder =
        fs::temp_directory_path() / ("tarnwick-signal-speed-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    // 1. One hour, tarnwick beside numpy and scipy.
    const fs::path hour = folder / "hour.csv";
    writeRecord(hour, 3600, 1);
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> oursCpu;
    std::vector<double> theirsCpu;
    for (int r = 0; r < rounds; ++r) {
        const Usage usage = run({program, "signal", "-u", "ms2", "-w", "wk,wd", "-q", hour.string()});
        ours.push_back(usage.status == 0 ? usage.wallS : kNone);
        oursCpu.push_back(usage.status == 0 ? usage.cpuS : kNone);
        if (r == 0 || rounds > 1) {
            const Usage python = run({"/usr/bin/python3", peer, hour.string()}, true);
            theirs.push_back(python.status == 0 ? python.wallS : kNone);
            theirsCpu.push_back(python.status == 0 ? python.cpuS : kNone);
        }
    }
    const double oursS = median(ours);
    const double theirsS = median(theirs);
    const double oursCpuS = median(oursCpu);
    const double theirsCpuS = median(theirsCpu);

    // 2. The filters and figures, from signal_bench's JSON.
    double nsPerSample = kNone;
    std::ifstream json(positional[2]);
    if (json) {
        std::vector<double> values;
        const nlohmann::json document = nlohmann::json::parse(json);
        for (const auto& row : document["benchmarks"]) {
            const std::string name = row.value("name", "");
            if (name.starts_with("ThreeChannelsWkWd/0") && row.value("run_type", "") == "iteration") {
                values.push_back(row["s_per_sample"].get<double>() * 1e9);
            }
        }
        if (!values.empty()) {
            nsPerSample = median(values);
        }
    }

    // 3. 100 files of a minute, -j 2 beside -j 1.
    const fs::path minutes = folder / "minutes";
    fs::create_directories(minutes);
    std::vector<std::string> files;
    for (unsigned k = 0; k < 100; ++k) {
        const fs::path file = minutes / ("minute" + std::to_string(k) + ".csv");
        writeRecord(file, 60, k + 2);
        files.push_back(file.string());
    }
    std::vector<double> one;
    std::vector<double> two;
    for (int r = 0; r < rounds; ++r) {
        for (const char* jobs : {"1", "2"}) {
            std::vector<std::string> args{program, "signal", "-u", "ms2", "-w", "wk,wd", "-q", "-j", jobs};
            args.insert(args.end(), files.begin(), files.end());
            const Usage usage = run(args);
            (jobs[0] == '1' ? one : two).push_back(usage.status == 0 ? usage.wallS : kNone);
        }
    }
    fs::remove_all(minutes);
    const double filesPerSecondOne = 100.0 / median(one);
    const double filesPerSecondTwo = 100.0 / median(two);

    // 4. A day, its peak memory.
    double dayMib = kNone;
    double dayS = kNone;
    if (day) {
        const fs::path record = folder / "day.csv";
        writeRecord(record, 86400, 7);
        const Usage usage = run({program, "signal", "-u", "ms2", "-w", "wk,wd", "-q", record.string()});
        if (usage.status == 0) {
            dayMib = static_cast<double>(usage.peakKb) / 1024.0;
            dayS = usage.wallS;
        }
    }
    fs::remove_all(folder);

    std::printf("\n### signal: speed and memory\n\n");
    std::printf("| figure | measured | goal |\n|---|---|---|\n");
    std::printf("| one hour at 1 kHz, 3 channels + time, CSV, `-w wk,wd`: tarnwick | %s s (CPU %s s) | |\n",
                fixed(oursS, 2).c_str(), fixed(oursCpuS, 2).c_str());
    std::printf(
        "| the same job in numpy and scipy (np.loadtxt, sosfilt on a bilinear design) | %s s (CPU %s s) | "
        "|\n",
        fixed(theirsS, 2).c_str(), fixed(theirsCpuS, 2).c_str());
    std::printf("| tarnwick faster than numpy and scipy, wall time (CPU time) | %sx (%sx) | at least 10x |\n",
                fixed(theirsS / oursS, 1).c_str(), fixed(theirsCpuS / oursCpuS, 1).c_str());
    std::printf(
        "| the filters and figures alone, from memory, per sample, channel and weighting | %s ns | at most "
        "10 ns |\n",
        fixed(nsPerSample, 2).c_str());
    std::printf("| 100 files of one minute: -j 1 | %s files/s | |\n", fixed(filesPerSecondOne, 1).c_str());
    std::printf("| 100 files of one minute: -j 2 | %s files/s | |\n", fixed(filesPerSecondTwo, 1).c_str());
    std::printf("| -j 2 beside -j 1 | %sx | at least 1.7x |\n",
                fixed(filesPerSecondTwo / filesPerSecondOne, 2).c_str());
    if (day) {
        std::printf("| peak memory, 24 hours at 1 kHz on 3 channels (%s s) | %s MiB | at most 64 MiB |\n",
                    fixed(dayS, 1).c_str(), fixed(dayMib, 1).c_str());
    }
    return 0;
}
