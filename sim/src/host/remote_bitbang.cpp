// TCK's rising edge clocks the TAP with the TMS and TDI of that write;
// replies to 'R' go back once per batch received, since the client waits
// for them only at the end of a batch.
#include "host/remote_bitbang.h"

#include <fmt/core.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

RemoteBitbangServer::RemoteBitbangServer(JtagTap& tap, uint16_t port) : tap_(tap) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw RemoteBitbangError(std::strerror(errno));
    int one = 1;
    // Lets a restarted simulator bind the port while old connections still linger in TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only: the chip's debug port is no network service
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    // getsockname() overwrites addr with the bound address, which gives port_ the real number when
    // port is 0.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || listen(listener_, 1) < 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
        // The text is taken before close(), which may change errno.
        const std::string error = std::strerror(errno);
        close(listener_);
        throw RemoteBitbangError(fmt::format("port {}: {}", port, error));
    }
    port_ = ntohs(addr.sin_port);
    if (port == 0) fmt::print(stderr, "debug port: listening on 127.0.0.1:{}\n", port_);
}

RemoteBitbangServer::~RemoteBitbangServer() {
    if (client_ >= 0) close(client_);
    close(listener_);
}

void RemoteBitbangServer::end_session() {
    close(client_);
    // Cleared before the callback, so connected() is already false inside it.
    client_ = -1;
    if (on_session_end) on_session_end();
}

bool RemoteBitbangServer::poll(int timeout_ms) {
    // While a client is connected only its socket is watched; another one waits in the listener's
    // backlog.
    pollfd fd{client_ >= 0 ? client_ : listener_, POLLIN, 0};
    if (::poll(&fd, 1, timeout_ms) <= 0) return false;
    if (client_ < 0) {
        client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client_ < 0) return false;
        int one = 1;
        // Replies are a few bytes each, and Nagle's algorithm could hold them back.
        setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A new client starts from TCK low, so its first write with TCK high counts as a rising
        // edge.
        tck_ = false;
        return true;
    }
    char bytes[4096];
    const ssize_t got = recv(client_, bytes, sizeof bytes, 0);
    if (got <= 0) {
        end_session();
        return true;
    }
    std::string reply;
    serve(bytes, size_t(got), reply);
    // A 'Q' in the batch has already sent the replies and closed the socket. MSG_NOSIGNAL turns a
    // vanished client into an error instead of SIGPIPE.
    if (!reply.empty() && client_ >= 0) send(client_, reply.data(), reply.size(), MSG_NOSIGNAL);
    return true;
}

void RemoteBitbangServer::serve(const char* bytes, size_t count, std::string& reply) {
    // The client_ test drops whatever follows a 'Q' in the same batch.
    for (size_t i = 0; i < count && client_ >= 0; ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '7') {
            const bool tck = c & 4;
            // '2' then '6' clocks once with TMS 1 and TDI 0; a second '6' does nothing, as TCK is
            // already high.
            if (tck && !tck_) tap_.clock(c & 2, c & 1);
            tck_ = tck;
        } else if (c == 'R') {
            reply += tap_.tdo() ? '1' : '0';
        } else if (c >= 'r' && c <= 'u') {
            const unsigned bits = unsigned(c - 'r');
            if (bits & 2) tap_.reset();
            const bool srst = bits & 1;
            // Only a change is reported: 's' twice calls the hook once.
            if (srst != srst_ && on_system_reset) on_system_reset(srst);
            srst_ = srst;
        } else if (c == 'Q') {
            // Replies owed for earlier 'R's must go out before the socket closes.
            if (!reply.empty()) send(client_, reply.data(), reply.size(), MSG_NOSIGNAL);
            reply.clear();
            end_session();
        }
    }
}

}  // namespace sim
