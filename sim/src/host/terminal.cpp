// Terminal raw mode with restoration from atexit and signal handlers (which
// only call tcsetattr, async-signal-safe, then re-raise with the default
// action so the process still dies of the signal).
#include "host/terminal.h"

#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace sim::terminal {

namespace {

struct termios saved;
volatile sig_atomic_t saved_fd = -1;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void restore_on_signal(int sig) {
    restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_restorers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(restore);
    for (int sig : kFatalSignals) {
        struct sigaction action {};
        action.sa_handler = restore_on_signal;
        sigemptyset(&action.sa_mask);
        struct sigaction previous {};
        // A signal the parent chose to ignore stays ignored.
        if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace

bool enter_raw_mode(int fd) {
    struct termios mode;
    if (!isatty(fd) || tcgetattr(fd, &mode) != 0) return false;
    saved = mode;
    mode.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    mode.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cflag = (mode.c_cflag & ~(CSIZE | PARENB)) | CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    install_restorers();
    if (tcsetattr(fd, TCSAFLUSH, &mode) != 0) return false;
    saved_fd = fd;
    return true;
}

void restore() {
    int fd = saved_fd;
    if (fd < 0) return;
    tcsetattr(fd, TCSAFLUSH, &saved);
    saved_fd = -1;
}

}  // namespace sim::terminal
