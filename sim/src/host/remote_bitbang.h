// A server of the remote bit-bang protocol on 127.0.0.1: one byte per
// command from one client at a time. '0'-'7' set TCK, TMS, TDI (bits 2-0),
// 'R' reads TDO ('0' or '1' back), 'r' 's' 't' 'u' set TRST and SRST
// (bit 1 TRST, bit 0 SRST of the letter's offset from 'r'), 'B' 'b' the
// LED (ignored), 'Q' ends the session.
#pragma once

#include "debug/jtag_tap.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace sim {

struct RemoteBitbangError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class RemoteBitbangServer {
public:
    // Listens at once (port 0: any free port, printed). Throws
    // RemoteBitbangError when the port cannot be had.
    RemoteBitbangServer(JtagTap& tap, uint16_t port);
    ~RemoteBitbangServer();
    RemoteBitbangServer(const RemoteBitbangServer&) = delete;
    RemoteBitbangServer& operator=(const RemoteBitbangServer&) = delete;

    uint16_t port() const { return port_; }
    bool connected() const { return client_ >= 0; }
    // Serves what has arrived, waiting up to timeout_ms for something to
    // arrive first. Returns whether any command was served.
    bool poll(int timeout_ms);

    std::function<void(bool srst)> on_system_reset;  // SRST changed
    std::function<void()> on_session_end;            // 'Q' or the client went away

private:
    void serve(const char* bytes, size_t count, std::string& reply);
    void end_session();

    JtagTap& tap_;
    int listener_ = -1, client_ = -1;
    uint16_t port_ = 0;
    bool tck_ = false, srst_ = false;
};

}  // namespace sim
