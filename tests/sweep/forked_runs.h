// What the sweeps share: runs in forked children (each a copy-on-write copy
// of the board at its snapshot), the console captured in memory, and the
// command that replays one run.
#pragma once

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace sweep {

// Console text goes to standard output; while a Capture lives, it goes to
// memory instead.
class Capture {
public:
    Capture() : fd_(memfd_create("console", 0)), saved_(dup(1)) {
        std::fflush(stdout);
        dup2(fd_, 1);
    }
    ~Capture() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        close(fd_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::string text() {
        std::fflush(stdout);
        std::string out;
        char buf[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fd_, buf, sizeof buf, at);
            if (n <= 0) break;
            out.append(buf, size_t(n));
            at += n;
        }
        return out;
    }

private:
    int fd_, saved_;
};

// Forks, runs `work` in the child with a pipe for its message (empty: the
// run passed), and returns the child's pid and the pipe's read end.
template <typename Work>
std::pair<pid_t, int> spawn(Work work) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        std::string message;
        try {
            message = work();
        } catch (const std::exception& e) {
            message = e.what();
        }
        if (!message.empty() && write(fds[1], message.data(), message.size()) < 0) _exit(3);
        _exit(message.empty() ? 0 : 1);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

inline std::string drain(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fd);
    return out;
}

// Forked runs, at most `jobs` at once, each known by a number; a run whose
// child fails (or crashes) leaves its message in failures().
class RunPool {
public:
    explicit RunPool(unsigned jobs) : jobs_(jobs) {}
    template <typename Work>
    void start(uint64_t key, Work work) {
        while (running_.size() >= jobs_) reap();
        auto [pid, fd] = spawn(work);
        running_[pid] = {key, fd};
    }
    // Waits for every run; returns the failures by key.
    const std::map<uint64_t, std::string>& finish() {
        while (!running_.empty()) reap();
        return failures_;
    }

private:
    void reap() {
        int status = 0;
        const pid_t pid = wait(&status);
        auto it = running_.find(pid);
        if (it == running_.end()) return;
        std::string message = drain(it->second.second);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failures_[it->second.first] = message.empty() ? "the run crashed the simulator" : message;
        running_.erase(it);
    }

    unsigned jobs_;
    std::map<pid_t, std::pair<uint64_t, int>> running_;
    std::map<uint64_t, std::string> failures_;
};

// The command line again, without --only and --jobs, quoted for a shell,
// followed by `only` (" --only K").
inline std::string replay_command(int argc, char** argv, const std::string& only) {
    std::string command;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" || arg == "--jobs") {
            ++i;
            continue;
        }
        const bool plain = arg.find_first_of(" \"'\\$`") == std::string::npos && !arg.empty();
        command += (i ? " " : "") + (plain ? arg : "'" + arg + "'");
    }
    return command + only;
}

}  // namespace sweep
