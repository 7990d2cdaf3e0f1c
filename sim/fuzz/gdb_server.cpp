// The GDB server and the board behind it on arbitrary client bytes: the
// input is what a debugger sends over the socket, then the connection
// closes. The board (mps2-an386) holds a few instructions and a BKPT, so a
// continue or a step always comes back; every run is bounded in cycles.
#include "fuzz_board.h"
#include "host/gdb_server.h"
#include "machine/board_debug_target.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

constexpr uint16_t kProgram[] = {0x2001, 0x1840, 0xBF00, 0xBE00, 0xE7FE};  // movs; adds; nop; bkpt; b .

// The debugger's end, or -1 when the host has no socket to spare just now.
// It closes with a reset, so a long run leaves no ports in TIME_WAIT behind.
int connect_to(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<sim::Machine> board = sim::fuzz::fresh_board();
    const uint32_t table[2] = {0x20010000, 0x41};
    if (!board->bus().load(0, reinterpret_cast<const uint8_t*>(table), sizeof table) ||
        !board->bus().load(0x40, reinterpret_cast<const uint8_t*>(kProgram), sizeof kProgram))
        std::abort();
    board->reset();
    sim::RunLimits limits;
    limits.max_cycles = 100000;
    sim::BoardDebugTarget target(*board, limits);
    sim::GdbServer server(target, 0, std::chrono::milliseconds(10));

    const int client = connect_to(server.port());
    if (client < 0) return 0;  // not the server's doing: nothing to test
    // The client sends everything and then reads whatever comes back until
    // the server closes, so the server never blocks on a full socket.
    std::thread debugger([client, data, size] {
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(client, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::shutdown(client, SHUT_WR);
        char sink[4096];
        while (::recv(client, sink, sizeof sink, 0) > 0) {
        }
    });
    server.wait_for_debugger();
    server.serve();
    debugger.join();
    ::close(client);
    return 0;
}
