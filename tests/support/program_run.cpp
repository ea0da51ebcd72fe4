#include "support/program_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarnwick::testing {

ProgramRun runProgram(const std::filesystem::path& workDir, std::string_view input) {
    return runCommand(workDir, {}, input);
}

StartedChild startChild(const std::filesystem::path& workDir, const std::vector<std::string>& arguments,
                        const std::function<void()>& setup) {
    std::vector<char*> argv;
    std::string name = "tarnwick";
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int toChild[2];
    int fromChild[2];
    int errorsFromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0 ||
        ::pipe2(errorsFromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::signal(SIGPIPE, SIG_IGN);
    StartedChild child;
    child.pid = ::fork();
    if (child.pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child.pid == 0) {
        ::setsid();
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::dup2(errorsFromChild[1], 2);
        if (::chdir(workDir.c_str()) != 0) {
            ::_exit(126);
        }
        setup();
        ::execv(TARNWICK_EXECUTABLE, argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    ::close(errorsFromChild[1]);
    child.input = toChild[1];
    child.output = fromChild[0];
    child.errors = errorsFromChild[0];
    return child;
}

ProgramRun runCommand(const std::filesystem::path& workDir, const std::vector<std::string>& arguments,
                      std::string_view input, long fileSizeLimit) {
    return runCommandSetUp(
        workDir, arguments,
        [fileSizeLimit] {
            if (fileSizeLimit > 0) {
                const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
        },
        input);
}

ProgramRun runCommandSetUp(const std::filesystem::path& workDir, const std::vector<std::string>& arguments,
                           const std::function<void()>& setup, std::string_view input) {
    const StartedChild child = startChild(workDir, arguments, setup);
    ProgramRun run;
    std::size_t sent = 0;
    int inputFd = child.input;
    if (input.empty()) {
        ::close(inputFd);
        inputFd = -1;
    } else {
        ::fcntl(inputFd, F_SETFL, O_NONBLOCK);
    }
    int outputFd = child.output;
    int errorFd = child.errors;
    std::array<char, 65536> chunk{};
    while (outputFd >= 0 || errorFd >= 0) {
        pollfd fds[3] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}, {inputFd, POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (inputFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::write(inputFd, input.data() + sent, input.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            }
            if (n < 0 && errno != EAGAIN) {
                sent = input.size();
            }
            if (sent == input.size()) {
                ::close(inputFd);
                inputFd = -1;
            }
        }
        for (int k = 0; k < 2; ++k) {
            int& fd = k == 0 ? outputFd : errorFd;
            if (fd >= 0 && (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t n = ::read(fd, chunk.data(), chunk.size());
                if (n > 0) {
                    (k == 0 ? run.console : run.errors).append(chunk.data(), static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    ::close(fd);
                    fd = -1;
                }
            }
        }
    }
    if (inputFd >= 0) {
        ::close(inputFd);
    }
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

namespace {

// Appends what the terminal has ready to show, waiting at most
// `milliseconds` for the first byte.
void collectScreen(int master, std::string& screen, int milliseconds) {
    std::array<char, 4096> chunk{};
    pollfd watch{master, POLLIN, 0};
    while (::poll(&watch, 1, milliseconds) > 0 && (watch.revents & POLLIN) != 0) {
        const ssize_t n = ::read(master, chunk.data(), chunk.size());
        if (n <= 0) {
            return;
        }
        screen.append(chunk.data(), static_cast<std::size_t>(n));
        milliseconds = 0;
    }
}

// True once the child has ended; fills the status fields of `run`.
bool childEnded(pid_t child, TerminalRun& run) {
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(child, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != child) {
        return false;
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
}

}  // namespace

TerminalRun runProgramOnTerminal(const std::filesystem::path& workDir, std::string_view input,
                                 std::string_view keys, int signalNumber) {
    if (input.size() >= 65536) {
        throw std::runtime_error("terminal run input too long for one pipe");
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const std::string terminalName = ::ptsname(master);
    // Held open by the test so that the terminal's settings and its unread
    // input can still be examined after the program has ended.
    const int slave = ::open(terminalName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int toChild[2];
    if (slave < 0 || ::pipe2(toChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("terminal set-up failed");
    }
    TerminalRun run;
    ::tcgetattr(slave, &run.settingsBefore);
    if (!input.empty() &&
        ::write(toChild[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        throw std::runtime_error("cannot pass the input");
    }
    ::close(toChild[1]);

    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ::setsid();
        const int terminal = ::open(terminalName.c_str(), O_RDWR);
        if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) {
            ::_exit(125);
        }
        ::dup2(toChild[0], 0);
        ::dup2(terminal, 1);
        ::dup2(terminal, 2);
        if (::chdir(workDir.c_str()) != 0) {
            ::_exit(126);
        }
        ::execl(TARNWICK_EXECUTABLE, "tarnwick", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(toChild[0]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool ended = false;
    while (!ended && !run.keyWaitReached && std::chrono::steady_clock::now() < deadline) {
        collectScreen(master, run.screen, 5);
        termios now{};
        ::tcgetattr(master, &now);  // a master reports its terminal's settings
        run.keyWaitReached = (now.c_lflag & (ICANON | ECHO)) == 0;
        ended = childEnded(child, run);
    }
    if (run.keyWaitReached && !ended) {
        if (signalNumber != 0) {
            ::kill(child, signalNumber);
        } else if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
            throw std::runtime_error("cannot send the keys");
        }
    }
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        collectScreen(master, run.screen, 5);
        ended = childEnded(child, run);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        run.exitStatus = -1;
        run.endingSignal = SIGKILL;
    }
    collectScreen(master, run.screen, 0);

    ::tcgetattr(slave, &run.settingsAfter);
    // What is left in the terminal's input queue: switch to raw input so that
    // a partial line becomes readable too.
    termios raw = run.settingsAfter;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(slave, TCSANOW, &raw);
    std::array<char, 256> chunk{};
    for (ssize_t n = ::read(slave, chunk.data(), chunk.size()); n > 0;
         n = ::read(slave, chunk.data(), chunk.size())) {
        run.unreadInput.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(slave);
    ::close(master);
    return run;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string standardOutputOf(const std::function<void()>& action) {
    std::fflush(stdout);
    FILE* const captured = std::tmpfile();
    if (captured == nullptr) {
        throw std::runtime_error("no temporary file for standard output");
    }
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(captured), STDOUT_FILENO);
    action();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::string text;
    std::rewind(captured);
    char block[4096];
    for (std::size_t got = 0; (got = std::fread(block, 1, sizeof block, captured)) > 0;) {
        text.append(block, got);
    }
    std::fclose(captured);
    return text;
}

}  // namespace tarnwick::testing
