// GDB's remote serial protocol over a loopback TCP socket, driving a
// DebugTarget. Everything runs on the simulator's own thread: the server
// reads the socket while the board is stopped and, during a run, from the
// target's poll callback.
#pragma once

#include "host/debug_target.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class GdbServer {
public:
    // Largest packet payload accepted (and advertised as PacketSize).
    static constexpr size_t kMaxPacket = 0x4000;

    enum class End : uint8_t {
        Detached,      // `D`: the program runs on without a debugger
        Killed,        // `k`: the simulator should end
        Disconnected,  // the debugger hung up without detaching
        Exited,        // the program ended while attached; see SessionEnd::status
    };
    struct SessionEnd {
        End how;
        int status = 0;  // End::Exited: the simulator's exit status
    };

    // Listens on 127.0.0.1:port; port 0 picks a free one. A packet that is not
    // complete within `packet_timeout` of its '$' is dropped. Throws
    // std::runtime_error when the socket cannot be set up.
    GdbServer(DebugTarget& target, uint16_t port, std::chrono::milliseconds packet_timeout = std::chrono::seconds(5));
    ~GdbServer();
    GdbServer(const GdbServer&) = delete;
    GdbServer& operator=(const GdbServer&) = delete;

    uint16_t port() const { return port_; }
    bool attached() const { return client_ >= 0; }

    // Blocks until a debugger connects (the board waits before its first
    // instruction).
    void wait_for_debugger();
    // Accepts a debugger if one is connecting, without blocking: called from
    // the run loop of a board that runs without one (--gdb-no-wait, or after
    // a detach). When it returns true, stop the board and call serve().
    bool poll_for_debugger();

    // Serves the attached debugger, running the board as it asks, until the
    // session ends. Further connections meanwhile are accepted and closed.
    SessionEnd serve();

private:
    enum class FrameKind : uint8_t { Packet, BadChecksum, Oversized, Interrupt };
    struct Frame {
        FrameKind kind;
        std::string payload;
    };
    enum class Parse : uint8_t { Idle, Payload, CheckHigh, CheckLow };

    // Socket input, framing and output.
    bool next_frame(Frame& frame);
    bool interrupt_pending();
    bool receive(int timeout_ms);
    void feed(char byte);
    void refuse_connections();
    void send_raw(std::string_view bytes);
    void send_packet(std::string_view payload);
    void send_console(std::string_view text);
    void close_client();

    // Packet handling; returns the end of the session, if this packet ends it.
    std::optional<SessionEnd> handle(std::string_view packet);
    std::string query(std::string_view packet);
    std::string monitor(std::string_view hex_command);
    std::string read_registers();
    std::string write_registers(std::string_view hex);
    std::string read_register(std::string_view args);
    std::string write_register(std::string_view args);
    std::string read_memory(std::string_view args);
    std::string write_memory(std::string_view args, bool binary);
    std::string breakpoint(std::string_view args, bool insert);
    std::string features(std::string_view args);
    bool thread_exists(uint32_t id);
    std::string set_thread(std::string_view args);
    std::string threads_xml();
    std::string resume_vcont(std::string_view actions);
    std::string resume(bool step, std::string_view address);
    std::string reverse(bool step);
    std::string session() const;
    void restore_session(const std::string& text);
    std::string stop_reply();
    std::string announced();
    std::string next_announcement();

    DebugTarget& target_;
    std::chrono::milliseconds packet_timeout_;
    int listen_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;

    // Connection state.
    bool no_ack_ = false;
    bool closed_ = false;
    std::string last_reply_;  // resent when the debugger answers '-'
    Parse parse_ = Parse::Idle;
    std::string payload_;
    bool oversized_ = false;
    uint8_t sum_ = 0;
    uint8_t check_ = 0;
    std::chrono::steady_clock::time_point frame_deadline_;
    std::deque<Frame> frames_;

    // Debug state.
    std::set<uint32_t> breakpoints_;
    std::vector<Watchpoint> watchpoints_;
    Stop last_stop_{StopKind::Step};
    std::optional<uint32_t> bkpt_pc_;        // pc of a BKPT that stopped the board
    std::optional<uint32_t> watch_stop_pc_;  // pc where a watchpoint stopped it
    // GDB numbers threads in the order it first hears of them: the threads
    // it has heard of, and those to tell it of, lowest first, by stops it
    // passes over silently (SIGALRM) before the stop it waits for.
    std::set<uint32_t> told_;
    std::deque<uint32_t> announcing_;
    std::string held_stop_;
};

}  // namespace sim
