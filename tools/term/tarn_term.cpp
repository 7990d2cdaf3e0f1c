// tarn-term: the serial console of a real nRF52 DK with the keys of the
// emulated board's console, so that both boards are typed into alike: line
// mode edits on the host and sends whole lines, raw mode sends keys as
// typed. Usage: tarn-term [--terminal-mode line|raw] PORT (115200 8N1).
#include "host/terminal.h"
#include "host/terminal_keys.h"

#include <fmt/core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using sim::TerminalKeys;

// Returns 1 so that main can report and exit in one statement. Messages go to stderr, apart from
// the board's output on stdout.
int fail(const std::string& text) {
    fmt::print(stderr, "tarn-term: {}\n", text);
    return 1;
}

// write() may take only part: if it takes 4 of 10 bytes, the loop goes on with the other 6. An
// interrupted call is repeated, and an empty view succeeds without a write.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// 115200 8N1, no flow control, no modem lines, bytes as they are.
bool configure_port(int fd) {
    struct termios mode;
    // Fails if the descriptor is no terminal device, which is how main finds out that the path is
    // not a serial port.
    if (tcgetattr(fd, &mode) != 0) return false;
    cfmakeraw(&mode);
    // CSIZE is a mask of several bits, so it is cleared before CS8 is set.
    mode.c_cflag = (mode.c_cflag & ~(CSTOPB | PARENB | CRTSCTS | CSIZE)) | CS8 | CLOCAL | CREAD;
    // A read waits for at least one byte and has no timeout, so main can take a read of 0 as the
    // port being gone.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    cfsetispeed(&mode, B115200);
    cfsetospeed(&mode, B115200);
    return tcsetattr(fd, TCSANOW, &mode) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool raw = false;
    std::string port;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // As the last argument the option has no value and falls through to the usage message, as
        // does a second port.
        if (arg == "--terminal-mode" && i + 1 < argc) {
            std::string mode = argv[++i];
            if (mode != "line" && mode != "raw")
                return fail(fmt::format("--terminal-mode: '{}' is not line or raw", mode));
            raw = mode == "raw";
        } else if (port.empty() && !arg.starts_with("-")) {
            port = arg;
        } else {
            return fail("usage: tarn-term [--terminal-mode line|raw] PORT");
        }
    }
    if (port.empty()) return fail("usage: tarn-term [--terminal-mode line|raw] PORT");

    // O_NOCTTY keeps the port from becoming this process's controlling terminal.
    int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return fail(fmt::format("{}: {}", port, std::strerror(errno)));
    if (!configure_port(fd)) return fail(fmt::format("{}: not a serial port ({})", port, std::strerror(errno)));

    TerminalKeys keys(raw);
    if (sim::terminal::enter_raw_mode(STDIN_FILENO))
        fmt::print(stderr, "tarn-term: {} at 115200 8N1: {}\n", port, keys.greeting());

    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {fd, POLLIN, 0}};
    char buffer[512];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        // Any event counts: poll also reports hang-ups and errors unasked, and the read below then
        // fails and ends the loop instead of spinning.
        if (fds[1].revents) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return fail(fmt::format("{}: the port went away", port));
            write_all(STDOUT_FILENO, std::string_view(buffer, size_t(n)));
        }
        // Both directions share the buffer, so the port's bytes are written out before keys are
        // read into it.
        if (!fds[0].revents) continue;
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) return 0;  // end of input
        for (ssize_t i = 0; i < n; ++i) {
            // One read may bring several keys, which are handled byte by byte. The cast matters
            // where char is signed: 0xC3 would otherwise be -61, not 195.
            TerminalKeys::Result result = keys.key(uint8_t(buffer[i]));
            write_all(STDOUT_FILENO, result.echo);
            if (!write_all(fd, result.send)) return fail(fmt::format("{}: cannot write", port));
            switch (result.command) {
            case TerminalKeys::Command::None: break;
            // This key's bytes have already been sent; the rest of the buffer is dropped.
            case TerminalKeys::Command::Quit: return 0;
            case TerminalKeys::Command::Help: fmt::print(stderr, "{}", TerminalKeys::help(false)); break;
            case TerminalKeys::Command::Button:
                fmt::print(stderr, "tarn-term: press the real board's buttons by hand\n");
                break;
            case TerminalKeys::Command::Unknown:
                fmt::print(stderr, "tarn-term: {}\n", TerminalKeys::unknown(result.arg));
                break;
            }
        }
    }
}
