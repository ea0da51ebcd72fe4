// The rules every output of the command line follows (cli/output_file.hpp),
// through the real executable: links followed and modes kept, descriptors
// written in place, the file size limit, signals, long names, missing
// folders, and the order of fsync and rename.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.hpp"
#include "support/sanitizer.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kWeighWk = {"weigh", "-u", "ms2-rms", "-w", "wk"};

std::vector<std::string> weighWk(std::initializer_list<std::string> more) {
    std::vector<std::string> arguments = kWeighWk;
    arguments.insert(arguments.end(), more);
    return arguments;
}

// The weighted spectrum of `spectrum` by Wk, as a plain run writes it.
std::string weighedByWk(const std::string& spectrum) {
    const TempDir dir;
    writeFile(dir / "s.csv", spectrum);
    const ProgramRun run = runCommand(dir.path(), weighWk({"-o", "-", "s.csv"}));
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    return run.console;
}

std::vector<std::string> temporaryFilesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : namesIn(folder)) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") {
            found.push_back(name);
        }
    }
    return found;
}

// Puts standard output on `file`, opened for appending: as `>> file`.
std::function<void()> appendingTo(const fs::path& file) {
    return [file] {
        const int out = ::open(file.c_str(), O_WRONLY | O_APPEND);
        ::dup2(out, STDOUT_FILENO);
    };
}

// The names of standard output that are links into /proc go to the
// descriptor itself, which keeps its place and its appending; the names
// that are ordinary links are followed to their target, which is replaced
// and keeps its mode, while the links stay.
TEST(OutputFile, WritesDescriptorsInPlaceAndFollowsLinksToTheirTarget) {
    const std::string spectrum = "1,1\n2,2\n";
    const std::string expected = weighedByWk(spectrum);
    ASSERT_EQ(expected.rfind("frequency_hz,weighted_ms2_rms\n1,", 0), 0u);
    TempDir dir;
    writeFile(dir / "s.csv", spectrum);
    // /dev/stdout last: a run that took it for a file would, as root,
    // replace the system's link; the names before it would fail first.
    for (const char* name : {"/proc/self/fd/1", "/dev/fd/1", "/dev/stdout"}) {
        SCOPED_TRACE(name);
        writeFile(dir / "out.txt", "an earlier line\n");
        const ProgramRun run =
            runCommandSetUp(dir.path(), weighWk({"-o", name, "s.csv"}), appendingTo(dir / "out.txt"));
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(readFile(dir / "out.txt"),
                  "an earlier line\n" + expected);  // no summary: the data is there
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"out.txt", "s.csv"}));
    }
    EXPECT_EQ(fs::read_symlink("/dev/stdout"), "/proc/self/fd/1");

    writeFile(dir / "target.csv", "an earlier result\n");
    fs::permissions(dir / "target.csv", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("target.csv", dir / "link.csv");
    fs::create_directory(dir / "sub");
    fs::create_symlink("../link.csv", dir / "sub" / "chain.csv");
    fs::create_symlink("sub/new.csv", dir / "dangling.csv");
    for (const char* name : {"link.csv", "sub/chain.csv", "dangling.csv"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = runCommand(dir.path(), weighWk({"-q", "-o", name, "s.csv"}));
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
    }
    EXPECT_EQ(readFile(dir / "target.csv"), expected);
    EXPECT_EQ(fs::status(dir / "target.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(dir / "sub" / "new.csv"), expected);
    EXPECT_EQ(fs::read_symlink(dir / "link.csv"), "target.csv");
    EXPECT_EQ(fs::read_symlink(dir / "sub" / "chain.csv"), "../link.csv");
    EXPECT_EQ(fs::read_symlink(dir / "dangling.csv"), "sub/new.csv");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling.csv", "link.csv", "out.txt", "s.csv",
                                                             "sub", "target.csv"}));
    EXPECT_EQ(namesIn(dir / "sub"), (std::vector<std::string>{"chain.csv", "new.csv"}));
}

// `ulimit -f`: the output that grows past the limit fails as a write
// failure does, and the run goes on with the other inputs.
TEST(OutputFile, AWritePastTheFileSizeLimitFailsThatOutputOnly) {
    TempDir dir;
    std::string big;
    for (int i = 1; i <= 20000; ++i) {
        big += std::to_string(i * 0.01) + ",1\n";
    }
    writeFile(dir / "big.csv", big);
    writeFile(dir / "small.csv", "1,1\n2,2\n");
    const ProgramRun run =
        runCommand(dir.path(), weighWk({"--weights", "--summary", "json", "-j", "1", "big.csv", "small.csv"}),
                   {}, 65536);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, "tarnwick: big.wk.csv: cannot write: File too large\n");
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"big.csv", "small.csv", "small.wk.csv", "small.wk.weights.csv"}));
    const nlohmann::json summary = nlohmann::json::parse(run.console);
    ASSERT_EQ(summary["results"].size(), 1u);
    EXPECT_EQ(summary["results"][0]["input"], "small.csv");
    ASSERT_EQ(summary["errors"].size(), 1u);
    EXPECT_EQ(summary["errors"][0]["message"], "big.wk.csv: cannot write: File too large");
}

// Waits until `count` temporary files are in `folder` (at most 20 s).
bool awaitTemporaryFiles(const fs::path& folder, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (temporaryFilesIn(folder).size() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whatever ends a run, but SIGKILL, leaves no temporary file, however many
// outputs are open. The run is held with every output open: its inputs are
// FIFOs that no one writes, and each input's 27 outputs (nine exact curves,
// with weights and band levels) are opened before the input is.
TEST(OutputFile, EverySignalThatEndsARunRemovesEveryTemporaryFile) {
    struct Row {
        int signalNumber;
        int inputs;
    };
    const Row rows[] = {{SIGINT, 12}, {SIGTERM, 1}, {SIGHUP, 1},       {SIGQUIT, 1},
                        {SIGUSR1, 1}, {SIGALRM, 1}, {SIGRTMIN + 1, 1}, {SIGSEGV, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::strsignal(row.signalNumber));
#ifdef TARNWICK_UNDER_SANITIZER
        if (row.signalNumber == SIGSEGV) {
            continue;  // the sanitizer's own handler takes it, as the program leaves it be
        }
#endif
        TempDir dir;
        writeFile(dir / "f0.wk.csv", "an earlier result\n");
        std::vector<std::string> arguments = {"weigh",   "-u",       "4",     "-w",
                                              "all",     "--curves", "exact", "--weights",
                                              "--bands", "-q",       "-j",    std::to_string(row.inputs)};
        for (int k = 0; k < row.inputs; ++k) {
            const std::string name = "f" + std::to_string(k) + ".csv";
            ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
            arguments.push_back(name);
        }
        const StartedChild child = startChild(dir.path(), arguments, [] {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
        });
        ::close(child.input);
        const std::size_t outputs = 27 * static_cast<std::size_t>(row.inputs);
        EXPECT_TRUE(awaitTemporaryFiles(dir.path(), outputs));
        EXPECT_EQ(temporaryFilesIn(dir.path()).size(), outputs);
        ::kill(child.pid, row.signalNumber);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        ::close(child.output);
        ::close(child.errors);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signalNumber) << status;
        EXPECT_EQ(temporaryFilesIn(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(readFile(dir / "f0.wk.csv"), "an earlier result\n");
    }
}

// `... -o - big.csv | head -1`: the run ends by SIGPIPE, as a pipeline
// expects, and leaves none of the temporary files of its other outputs.
TEST(OutputFile, ABrokenPipeRemovesTheTemporaryFiles) {
    TempDir dir;
    std::string big;
    for (int i = 1; i <= 30000; ++i) {
        big += std::to_string(0.5 + i * 0.01) + ",1\n";
    }
    writeFile(dir / "big.csv", big);
    const StartedChild child = startChild(dir.path(), weighWk({"--weights", "--bands", "-o", "-", "big.csv"}),
                                          [] { std::signal(SIGPIPE, SIG_DFL); });
    ::close(child.input);
    char first[64];
    EXPECT_GT(::read(child.output, first, sizeof first), 0);
    ::close(child.output);  // as head does after its line
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    ::close(child.errors);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.csv"});
}

// Temporary names fit whatever the final name's length: a stem of 240
// bytes, and -o names of 255 bytes, one of them cut inside a two-byte
// UTF-8 character.
TEST(OutputFile, FinalNamesUpToTheLongestAFolderTakesAreWritten) {
    const std::string spectrum = "1,1\n2,2\n";
    const std::string expected = weighedByWk(spectrum);
    TempDir dir;
    const std::string stem(240, 's');
    writeFile(dir / (stem + ".csv"), spectrum);
    const ProgramRun batch = runCommand(dir.path(), weighWk({"-q", stem + ".csv"}));
    EXPECT_EQ(batch.exitStatus, 0) << batch.errors;
    EXPECT_EQ(readFile(dir / (stem + ".wk.csv")), expected);

    const std::string plain(255, 'o');
    std::string accented(250, 'e');
    accented +=
        "\xC3\xA9"
        "abc";  // é, then 3 bytes: 255 in all
    for (const std::string& name : {plain, accented}) {
        const ProgramRun run = runCommand(dir.path(), weighWk({"-q", "-o", name, stem + ".csv"}));
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(readFile(dir / name), expected);
    }
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{accented, plain, stem + ".csv", stem + ".wk.csv"}));
}

// The folders of every output are made, as -d makes its own: -o's folder,
// with the outputs beside -o's file; -d with -o -; a plot's folder.
TEST(OutputFile, TheMissingFoldersOfEveryOutputAreMade) {
    TempDir dir;
    writeFile(dir / "s.csv", "1,1\n2,2\n");
    writeFile(dir / "z.csv", "1,1\n2,2\n");
    const std::vector<std::string> runs[] = {
        weighWk({"-q", "--weights", "--plot", "-o", "sub/deep/y.csv", "s.csv"}),
        weighWk({"--weights", "-d", "other", "-o", "-", "s.csv"}),
        {"curves", "-w", "wk", "-d", "nd", "--plot", "nd/c.svg"},
        {"assess", "-u", "4", "--z", "z.csv", "--plot", "plots/verdict.svg"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments[0] + " " + arguments[arguments.size() - 2]);
        const ProgramRun run = runCommand(dir.path(), arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
    }
    EXPECT_EQ(namesIn(dir / "sub" / "deep"),
              (std::vector<std::string>{"s.wk.svg", "s.wk.weights.csv", "y.csv"}));
    EXPECT_EQ(namesIn(dir / "other"), std::vector<std::string>{"s.wk.weights.csv"});
    EXPECT_EQ(namesIn(dir / "nd"), (std::vector<std::string>{"c.svg", "wk.out"}));
    EXPECT_EQ(namesIn(dir / "plots"), std::vector<std::string>{"verdict.svg"});
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"nd", "other", "plots", "s.csv", "sub", "z.csv"}));
}

// An output that replaces a file is on the disk before its rename, and its
// folder after it, so that a power cut leaves the earlier file or the new
// one whole. Seen through a library preloaded into the program that logs
// every fsync and rename (not under AddressSanitizer, whose runtime must
// come first).
TEST(OutputFile, AReplacedFileIsFlushedBeforeItsRenameAndItsFolderAfter) {
#ifdef TARNWICK_UNDER_SANITIZER
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizer's runtime";
#endif
    TempDir dir;
    const std::string folder = fs::canonical(dir.path()).string();
    writeFile(dir / "s.csv", "1,1\n2,2\n");
    writeFile(dir / "y.csv", "an earlier result\n");
    const std::string log = (dir / "calls.log").string();
    const ProgramRun run = runCommandSetUp(dir.path(), weighWk({"-q", "-o", "y.csv", "s.csv"}), [log] {
        ::setenv("LD_PRELOAD", TARNWICK_CALL_LOG_LIBRARY, 1);
        ::setenv("TARNWICK_CALL_LOG", log.c_str(), 1);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(readFile(dir / "y.csv"), weighedByWk("1,1\n2,2\n"));
    const std::string calls = readFile(log);
    // One temporary name, ".y.csv.PID.0.tmp", flushed, renamed, then the folder.
    const std::size_t start = calls.find(".y.csv.");
    ASSERT_NE(start, std::string::npos) << calls;
    const std::string temporary = calls.substr(start, calls.find(".tmp", start) + 4 - start);
    EXPECT_EQ(calls, "fsync " + folder + "/" + temporary + "\nrename " + temporary + " y.csv\nfsync " +
                         folder + "\n");
}

}  // namespace
}  // namespace tarnwick::testing
