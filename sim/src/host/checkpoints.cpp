#include "host/checkpoints.h"

#include <fmt/core.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sim {

namespace {

// Pipes may accept only part of the data and signals may interrupt the call, so this loops until
// all of it is written.
bool write_all(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

bool read_all(int fd, void* data, size_t length) {
    char* p = static_cast<char*>(data);
    while (length > 0) {
        ssize_t n = ::read(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 means that every write end is closed, so a message cut short counts as a
        // failure.
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

// A message on a pipe: a kind byte, a count, then a length-prefixed text.
bool send(int fd, uint8_t kind, uint64_t count, const std::string& text) {
    // The header is 1 + 8 + 4 = 13 bytes in host byte order, which both ends share because they
    // are forks of one process.
    uint32_t length = uint32_t(text.size());
    return write_all(fd, &kind, 1) && write_all(fd, &count, 8) && write_all(fd, &length, 4) &&
           write_all(fd, text.data(), text.size());
}

bool receive(int fd, uint8_t& kind, uint64_t& count, std::string& text) {
    uint32_t length;
    if (!read_all(fd, &kind, 1) || !read_all(fd, &count, 8) || !read_all(fd, &length, 4)) return false;
    text.resize(length);
    return read_all(fd, text.data(), length);
}

// Must run before a fork, or both processes would print the same buffered text, and before
// _exit(), which discards what stdio still holds.
void flush_output() {
    std::fflush(stdout);
    std::fflush(stderr);
}

void end_the_group(int) {
    // Ignored first, because kill(0) signals this process too. The exit status 143 is 128 +
    // SIGTERM's 15.
    std::signal(SIGTERM, SIG_IGN);
    ::kill(0, SIGTERM);
    _exit(143);
}

// Checkpoints dropped by a process that has ended since come to the
// supervisor (the subreaper): reaped as they end, not left to fill the
// process table over a long session.
void reap_children(int) {
    const int saved = errno;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

// Waits until what this process wrote into a pipe has been read, for at
// most a few seconds (a requester that died never reads it).
void wait_until_read(int fd) {
    for (int waited_ms = 0; waited_ms < 5000; ++waited_ms) {
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) != 0 || unread == 0) return;
        ::usleep(1000);
    }
}

// The kind byte of a checkpoint's answer: a worker took the session over or
// scanned, or none could be forked.
constexpr uint8_t kDone = 1, kFailed = 0;

}  // namespace

Checkpoints::Checkpoints(uint64_t interval, size_t keep) : interval_(interval), keep_(std::max<size_t>(keep, 2)) {
    // Every process of the session in one group, so that the supervisor can
    // end them all.
    ::setpgid(0, 0);
    // A checkpoint that has ended makes writes to its pipe fail, not end us.
    std::signal(SIGPIPE, SIG_IGN);
    int status[2];
    if (::pipe(status) != 0) throw std::runtime_error(std::string("--reverse: pipe: ") + std::strerror(errno));
    flush_output();
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("--reverse: fork: ") + std::strerror(errno));
    if (child > 0) {
        ::close(status[1]);
        status_fd_ = status[0];
        supervise(child);
    }
    ::close(status[0]);
    status_fd_ = status[1];
}

void Checkpoints::supervise(pid_t first) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::signal(SIGTERM, end_the_group);
    std::signal(SIGHUP, end_the_group);
    std::signal(SIGINT, SIG_IGN);  // the debugger's to interrupt the board, not ours to end it
    std::signal(SIGCHLD, reap_children);
    int result = 1;
    uint8_t kind;
    uint64_t count;
    std::string text;
    if (receive(status_fd_, kind, count, text)) result = int(count);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGCHLD, SIG_DFL);
    ::kill(0, SIGTERM);
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    (void)first;
    _exit(result);
}

uint64_t Checkpoints::next_due() const { return taken_.empty() ? 0 : taken_.back().count + interval_; }

void Checkpoints::take(uint64_t count) {
    int command[2], report[2];
    if (::pipe(command) != 0) return;
    if (::pipe(report) != 0) {
        ::close(command[0]);
        ::close(command[1]);
        return;
    }
    flush_output();
    pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {command[0], command[1], report[0], report[1]}) ::close(fd);
        return;
    }
    if (pid > 0) {
        ::close(command[0]);
        ::close(report[1]);
        taken_.push_back({count, pid, command[1], report[0]});
        thin();
        return;
    }
    // The checkpoint: frozen until a command comes. Both kinds run in a fork,
    // so that the checkpoint stays for the next one.
    const Taken self{count, ::getpid(), command[1], report[0]};
    for (;;) {
        uint8_t kind;
        uint64_t target;
        std::string state;
        if (!receive(command[0], kind, target, state)) _exit(0);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {  // workers that handed the session on
        }
        const bool resume = Command::Kind(kind) == Command::Kind::Resume;
        // A resuming worker may ask this checkpoint to take over again at
        // once, and read the answer from the same pipe as its requester: it
        // waits until the requester has read its own (`go` closes then).
        int go[2];
        if (resume && ::pipe(go) != 0) {
            send(report[1], kFailed, 0, {});
            continue;
        }
        pid_t worker = ::fork();
        if (worker < 0) {
            if (resume) {
                ::close(go[0]);
                ::close(go[1]);
            }
            // The requester waits for an answer either way: it stays where it is.
            send(report[1], kFailed, 0, {});
            continue;
        }
        if (worker == 0) {
            ::close(command[0]);
            if (!resume) {
                scan_report_fd_ = report[1];
                throw Woken{{Command::Kind::Scan, target, std::move(state)}};
            }
            ::close(report[1]);
            ::close(go[1]);
            char ignored;
            while (::read(go[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            ::close(go[0]);
            // The first line lists the checkpoints still alive: those this
            // copy knew of that were dropped since are gone.
            const size_t split = state.find('\n');
            keep_only(state.substr(0, split));
            taken_.push_back(self);  // this checkpoint, for going back once more
            throw Woken{{Command::Kind::Resume, target, split == std::string::npos ? "" : state.substr(split + 1)}};
        }
        if (resume) {
            ::close(go[0]);
            send(report[1], kDone, 0, {});
            wait_until_read(report[1]);
            ::close(go[1]);
        } else {
            ::waitpid(worker, nullptr, 0);
        }
    }
}

void Checkpoints::keep_only(const std::string& alive) {
    std::vector<uint64_t> counts;
    for (size_t pos = 0; pos < alive.size();) {
        size_t end = alive.find(' ', pos);
        if (end == std::string::npos) end = alive.size();
        if (end > pos) counts.push_back(std::stoull(alive.substr(pos, end - pos)));
        pos = end + 1;
    }
    std::erase_if(taken_, [&](const Taken& t) {
        if (std::find(counts.begin(), counts.end(), t.count) != counts.end()) return false;
        ::close(t.command_fd);
        ::close(t.report_fd);
        return true;
    });
}

std::optional<uint64_t> Checkpoints::before(uint64_t target) const {
    std::optional<uint64_t> found;
    // take() appends as the run advances, so counts rise and the last match is the latest: with 0,
    // 1000 and 2000, target 1500 gives 1000.
    for (const Taken& t : taken_)
        if (t.count <= target) found = t.count;
    return found;
}

void Checkpoints::drop(size_t index) {
    const Taken& t = taken_[index];
    ::kill(t.pid, SIGTERM);
    ::close(t.command_fd);
    ::close(t.report_fd);
    ::waitpid(t.pid, nullptr, 0);  // our child unless we are its worker; then the supervisor reaps it
    taken_.erase(taken_.begin() + long(index));
}

// Drops the checkpoint whose neighbours lie closest together, so the
// spacing grows evenly as the run goes on; the first is always kept.
void Checkpoints::thin() {
    while (taken_.size() > keep_) {
        size_t best = 1;
        // The newest is never a candidate either. With keep 3, counts 0, 2000, 3000, 4000 give
        // gaps of 3000 around 2000 and 2000 around 3000, so 3000 goes.
        for (size_t i = 1; i + 1 < taken_.size(); ++i)
            if (taken_[i + 1].count - taken_[i - 1].count < taken_[best + 1].count - taken_[best - 1].count) best = i;
        drop(best);
    }
}

bool Checkpoints::hand_over(uint64_t at, uint64_t target, const std::string& state) {
    size_t index = 0;
    while (index + 1 < taken_.size() && taken_[index + 1].count <= at) ++index;
    std::string alive;
    for (size_t i = 0; i <= index; ++i) alive += fmt::format("{} ", taken_[i].count);
    flush_output();
    uint8_t answer = kFailed;
    uint64_t unused;
    std::string text;
    if (!send(taken_[index].command_fd, uint8_t(Command::Kind::Resume), target, alive + "\n" + state) ||
        !receive(taken_[index].report_fd, answer, unused, text) || answer != kDone) {
        drop(index);
        return false;
    }
    while (taken_.size() > index + 1) drop(taken_.size() - 1);
    _exit(0);
}

std::optional<std::string> Checkpoints::scan(uint64_t at, uint64_t target, const std::string& state) {
    for (size_t i = 0; i < taken_.size(); ++i) {
        if (taken_[i].count != at) continue;
        flush_output();
        uint8_t kind;
        uint64_t count;
        std::string report;
        if (send(taken_[i].command_fd, uint8_t(Command::Kind::Scan), target, state) &&
            receive(taken_[i].report_fd, kind, count, report) && kind == kDone)
            return report;
        drop(i);
        return std::nullopt;
    }
    return std::nullopt;
}

void Checkpoints::report_scan(const std::string& report) {
    send(scan_report_fd_, kDone, 0, report);
    _exit(0);
}

// The flush comes first because the supervisor answers the message by sending SIGTERM to the whole
// group.
void Checkpoints::finish(int status) {
    flush_output();
    send(status_fd_, 0, uint64_t(status), {});
}

uint64_t Checkpoints::private_bytes() const {
    uint64_t total = 0;
    for (const Taken& t : taken_) {
        // If the process is gone the file does not open and adds nothing. The figures are in kB,
        // so 12 adds 12288 bytes.
        std::ifstream smaps(fmt::format("/proc/{}/smaps_rollup", t.pid));
        std::string key;
        uint64_t kib;
        while (smaps >> key)
            if (key == "Private_Dirty:" && smaps >> kib) total += kib * 1024;
    }
    return total;
}

}  // namespace sim
