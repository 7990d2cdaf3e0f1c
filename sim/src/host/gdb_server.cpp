// GDB remote serial protocol: framing with checksums and acks, the packets a
// current GDB uses for an M-profile target, and the stop replies. Malformed
// input gets an error or the empty reply; nothing the debugger sends can make
// the server block for longer than the packet timeout once a packet began.
#include "host/gdb_server.h"

#include "host/hex.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sim {

namespace {

// Comes bare, outside packet framing, so it counts as an interrupt only while the framer is idle.
// Inside a payload the same byte is ordinary data, as an X packet may carry it.
constexpr char kInterrupt = 0x03;

// The order of registers in `g`/`G`: ascending GDB numbers.
constexpr std::array<unsigned, 23> kRegisterOrder = {0,
                                                     1,
                                                     2,
                                                     3,
                                                     4,
                                                     5,
                                                     6,
                                                     7,
                                                     8,
                                                     9,
                                                     10,
                                                     11,
                                                     12,
                                                     gdb_reg::kSp,
                                                     gdb_reg::kLr,
                                                     gdb_reg::kPc,
                                                     gdb_reg::kXpsr,
                                                     gdb_reg::kMsp,
                                                     gdb_reg::kPsp,
                                                     gdb_reg::kPrimask,
                                                     gdb_reg::kBasepri,
                                                     gdb_reg::kFaultmask,
                                                     gdb_reg::kControl};

// The 23 registers stand here in the order of kRegisterOrder, and `g` carries values by position
// without names. A register added to one must be added at the same place in the other, or GDB
// assigns the values after it to the wrong registers.
constexpr std::string_view kTargetXml = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <architecture>arm</architecture>
  <feature name="org.gnu.gdb.arm.m-profile">
    <reg name="r0" bitsize="32" regnum="0"/>
    <reg name="r1" bitsize="32" regnum="1"/>
    <reg name="r2" bitsize="32" regnum="2"/>
    <reg name="r3" bitsize="32" regnum="3"/>
    <reg name="r4" bitsize="32" regnum="4"/>
    <reg name="r5" bitsize="32" regnum="5"/>
    <reg name="r6" bitsize="32" regnum="6"/>
    <reg name="r7" bitsize="32" regnum="7"/>
    <reg name="r8" bitsize="32" regnum="8"/>
    <reg name="r9" bitsize="32" regnum="9"/>
    <reg name="r10" bitsize="32" regnum="10"/>
    <reg name="r11" bitsize="32" regnum="11"/>
    <reg name="r12" bitsize="32" regnum="12"/>
    <reg name="sp" bitsize="32" regnum="13" type="data_ptr"/>
    <reg name="lr" bitsize="32" regnum="14"/>
    <reg name="pc" bitsize="32" regnum="15" type="code_ptr"/>
    <reg name="xpsr" bitsize="32" regnum="25"/>
  </feature>
  <feature name="org.gnu.gdb.arm.m-system">
    <reg name="msp" bitsize="32" regnum="26" type="data_ptr" group="system"/>
    <reg name="psp" bitsize="32" regnum="27" type="data_ptr" group="system"/>
    <reg name="primask" bitsize="32" regnum="28" group="system"/>
    <reg name="basepri" bitsize="32" regnum="29" group="system"/>
    <reg name="faultmask" bitsize="32" regnum="30" group="system"/>
    <reg name="control" bitsize="32" regnum="31" group="system"/>
  </feature>
</target>
)";

// Sent when a known request is malformed or the target refuses it. It is distinct from the empty
// reply, which tells GDB that the request is not supported at all and makes it fall back to
// another way.
const std::string kError = "E01";
const std::string kOk = "OK";

// A whole field of hex digits that fits in 32 bits (leading zeros allowed).
bool parse_hex(std::string_view text, uint32_t& value) {
    // `value` is written only on success. The limit is tested after each digit, so `v` is below
    // 2^32 before the next shift and the 64-bit variable cannot overflow: "100000000" is refused
    // at its ninth digit, while "000000001" passes as 1.
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        int d = hex_digit(c);
        if (d < 0) return false;
        v = v << 4 | unsigned(d);
        if (v > 0xFFFFFFFFu) return false;
    }
    value = uint32_t(v);
    return true;
}

// An empty text succeeds with no bytes, so callers that need a certain length check it themselves.
// After a failure `bytes` may hold the pairs decoded before the bad one.
bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int byte = hex_byte(text[i], text[i + 1]);
        if (byte < 0) return false;
        bytes.push_back(uint8_t(byte));
    }
    return true;
}

void append_hex(std::string& out, const uint8_t* data, size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
    }
}

// Gives two digits even for small values, as the checksum field and the register numbers in stop
// replies need: 13 becomes "0d". The two-argument hex_byte used in this file goes the other way,
// from two digits to a value, negative when one is not hex.
std::string hex_byte(unsigned value) {
    uint8_t b = uint8_t(value);
    std::string out;
    append_hex(out, &b, 1);
    return out;
}

// Registers travel in target byte order.
std::string hex_word(uint32_t value) {
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    std::string out;
    append_hex(out, bytes, 4);
    return out;
}

bool parse_word(std::string_view hex, uint32_t& value) {
    std::vector<uint8_t> bytes;
    if (hex.size() != 8 || !parse_hex_bytes(hex, bytes)) return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// Binary data in X packets and qXfer replies: '#', '$', '}' and '*' are sent
// as '}' followed by the byte xor 0x20.
bool unescape_binary(std::string_view text, std::vector<uint8_t>& bytes) {
    // A '}' takes the byte after it, whatever that is: '}' followed by 0x03 yields 0x23, which is
    // '#'. A '}' with nothing after it means a cut-off escape, and the whole text is refused.
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '}') {
            bytes.push_back(uint8_t(text[i]));
        } else if (++i < text.size()) {
            bytes.push_back(uint8_t(text[i]) ^ 0x20);
        } else {
            return false;
        }
    }
    return true;
}

// '*' has to be escaped as well because GDB reads it in a reply as run-length encoding. A '}'
// (0x7D) goes out as '}' and ']' (0x5D), so the result can be up to twice as long as the input.
std::string escape_binary(std::string_view data) {
    std::string out;
    for (char c : data) {
        if (c == '#' || c == '$' || c == '}' || c == '*') {
            out += '}';
            out += char(c ^ 0x20);
        } else {
            out += c;
        }
    }
    return out;
}

// "addr,length" (the length field ends at `end` or the end of the text).
bool parse_range(std::string_view text, uint32_t& addr, uint32_t& length) {
    // The missing comma is tested first, since the two substr calls rely on a real position. Both
    // numbers are hex and must fill their fields: "20000000,10" is 16 bytes at 0x20000000.
    size_t comma = text.find(',');
    return comma != std::string_view::npos && parse_hex(text.substr(0, comma), addr) &&
           parse_hex(text.substr(comma + 1), length);
}

// A thread id as the debugger gives it: -1 (all), 0 (any) or a number, also
// in the multiprocess form p<pid>.<tid>. kAnyThread stands for both -1 and 0.
constexpr uint32_t kAnyThread = 0;
// "p1.2" gives thread 2; "p1" without a dot means all threads of that process and is read as "-1".
// The process number itself is ignored. A plain "0" comes out of parse_hex as 0, which equals
// kAnyThread.
bool parse_thread(std::string_view id, uint32_t& thread) {
    if (id.starts_with('p')) {
        size_t dot = id.find('.');
        id = dot == std::string_view::npos ? std::string_view{"-1"} : id.substr(dot + 1);
    }
    if (id == "-1") {
        thread = kAnyThread;
        return true;
    }
    return parse_hex(id, thread);
}

// Fits element text and attributes in double quotes; an apostrophe passes unchanged, so the result
// must not go into a single-quoted attribute.
std::string xml_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A chunk of an object GDB reads with qXfer: 'm' while more follows, 'l' for
// the last one. Escaping can double a byte: the chunk fits one packet.
std::string xfer_chunk(std::string_view object, std::string_view range) {
    // Offset and length count bytes before escaping, which keeps GDB's next offset right whatever
    // was escaped. With a 100-byte object, "0,40" returns 64 bytes marked 'm' and "40,40" the
    // remaining 36 marked 'l'. An offset equal to the size is allowed and gives an empty last
    // chunk; one beyond it is an error.
    uint32_t offset, length;
    if (!parse_range(range, offset, length) || offset > object.size()) return kError;
    std::string_view chunk = object.substr(offset, std::min<size_t>(length, GdbServer::kMaxPacket / 2));
    bool last = offset + chunk.size() == object.size();
    return fmt::format("{}{}", last ? 'l' : 'm', escape_binary(chunk));
}

}  // namespace

GdbServer::GdbServer(DebugTarget& target, uint16_t port, std::chrono::milliseconds packet_timeout)
    : target_(target), packet_timeout_(packet_timeout) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) throw std::runtime_error(std::string("gdb: socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(listen_, 1) < 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
        std::string what =
            std::string("gdb: cannot listen on 127.0.0.1:") + std::to_string(port) + ": " + std::strerror(errno);
        ::close(listen_);
        throw std::runtime_error(what);
    }
    port_ = ntohs(addr.sin_port);
}

GdbServer::~GdbServer() {
    close_client();
    ::close(listen_);
}

void GdbServer::wait_for_debugger() {
    while (!poll_for_debugger()) {
        // Sleeps without a timeout until the listening socket has a connection. The loop then
        // tries the accept again, since the peer may have gone between the two calls and poll can
        // also return early on a signal.
        pollfd p{listen_, POLLIN, 0};
        ::poll(&p, 1, -1);
    }
}

// Does not block, and is true at once when a debugger is attached already. A new connection starts
// with a clean session: nothing the previous debugger set or left half sent may affect it.
bool GdbServer::poll_for_debugger() {
    if (attached()) return true;
    // On Linux the accepted socket does not inherit the listener's non-blocking mode. Sends can
    // therefore block, up to the send timeout set below, while receive asks for non-blocking reads
    // itself.
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    client_ = fd;
    // The protocol is a ping-pong of tiny packets, and Nagle's algorithm could hold each one back
    // until an earlier one is acknowledged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A debugger that stops reading must not stall the simulator for good.
    timeval tv{long(packet_timeout_.count() / 1000), long(packet_timeout_.count() % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    no_ack_ = closed_ = oversized_ = false;
    last_reply_.clear();
    parse_ = Parse::Idle;
    frames_.clear();
    breakpoints_.clear();
    watchpoints_.clear();
    // Watchpoints live in the target, so the emptied list must be handed over. Breakpoints need no
    // such call because they are passed along with every run.
    target_.set_watchpoints(watchpoints_);
    bkpt_pc_.reset();
    watch_stop_pc_.reset();
    // An ended program stays ended for the next debugger, which learns the exit status from its
    // first '?'. Any other stop is reset to a plain one, so details such as a watchpoint hit are
    // not reported to a debugger that did not ask for them.
    if (last_stop_.kind != StopKind::Exited) last_stop_ = {StopKind::Step};
    return true;
}

// May be called again on a closed connection. `client_` at -1 ends the loop in send_raw, and
// `closed_` ends next_frame and a run in progress.
void GdbServer::close_client() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
    closed_ = true;
}

// Accepts and drops whatever is waiting. Left in the queue, a second connection would keep the
// listener readable, and the poll in receive would return at once each time, turning the wait into
// a busy loop.
void GdbServer::refuse_connections() {
    for (int fd; (fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(fd);
}

// --- Input -------------------------------------------------------------------

// Waits up to timeout_ms (-1: for good) for bytes from the debugger and feeds
// them to the framer. false when nothing came; closed_ once it hung up.
bool GdbServer::receive(int timeout_ms) {
    // The listener is watched too, so a second debugger is turned away promptly during a session.
    // If that was the only event, the result is false before the timeout has passed; callers must
    // not take false for an expired timeout.
    pollfd fds[2] = {{client_, POLLIN, 0}, {listen_, POLLIN, 0}};
    int n = ::poll(fds, 2, timeout_ms);
    if (n <= 0) return false;
    if (fds[1].revents & POLLIN) refuse_connections();
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
    char buf[4096];
    ssize_t got = ::recv(client_, buf, sizeof buf, MSG_DONTWAIT);
    // Zero is an orderly hangup. EAGAIN and EINTR only mean nothing to read now; other errors end
    // the connection like a hangup.
    if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return false;
        close_client();
        return false;
    }
    for (ssize_t i = 0; i < got; ++i) feed(buf[i]);
    return true;
}

void GdbServer::feed(char byte) {
    switch (parse_) {
    case Parse::Idle:
        if (byte == '$') {
            parse_ = Parse::Payload;
            payload_.clear();
            oversized_ = false;
            sum_ = 0;
            frame_deadline_ = std::chrono::steady_clock::now() + packet_timeout_;
        } else if (byte == kInterrupt) {
            frames_.push_back({FrameKind::Interrupt, {}});
        } else if (byte == '-' && !no_ack_ && !last_reply_.empty()) {
            send_raw(last_reply_);
        }
        // '+' and line noise between packets need nothing.
        break;
    case Parse::Payload:
        if (byte == '#') {
            parse_ = Parse::CheckHigh;
        } else {
            sum_ += uint8_t(byte);
            if (payload_.size() < kMaxPacket) {
                payload_ += byte;
            } else {
                oversized_ = true;
            }
        }
        break;
    case Parse::CheckHigh:
        check_ = uint8_t(byte);
        parse_ = Parse::CheckLow;
        break;
    case Parse::CheckLow: {
        parse_ = Parse::Idle;
        int check = hex_byte(char(check_), byte);
        bool good = check >= 0 && uint8_t(check) == sum_;
        FrameKind kind = !good ? FrameKind::BadChecksum : oversized_ ? FrameKind::Oversized : FrameKind::Packet;
        frames_.push_back({kind, std::move(payload_)});
        break;
    }
    }
}

// Takes the first interrupt byte that came during a run; packets before it
// stay queued for after the stop.
bool GdbServer::interrupt_pending() {
    auto it =
        std::find_if(frames_.begin(), frames_.end(), [](const Frame& f) { return f.kind == FrameKind::Interrupt; });
    if (it == frames_.end()) return false;
    frames_.erase(it);
    return true;
}

// Blocks until the next frame. false once the debugger hung up.
bool GdbServer::next_frame(Frame& frame) {
    while (frames_.empty()) {
        if (closed_) return false;
        int timeout = -1;
        if (parse_ != Parse::Idle) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(frame_deadline_ -
                                                                              std::chrono::steady_clock::now());
            timeout = int(std::max<int64_t>(left.count(), 0));
        }
        if (!receive(timeout) && !closed_ && parse_ != Parse::Idle &&
            std::chrono::steady_clock::now() >= frame_deadline_) {
            // A packet that never ends is dropped and asked for again.
            parse_ = Parse::Idle;
            frames_.push_back({FrameKind::BadChecksum, {}});
        }
    }
    frame = std::move(frames_.front());
    frames_.pop_front();
    return true;
}

// --- Output ------------------------------------------------------------------

void GdbServer::send_raw(std::string_view bytes) {
    // A send may take only part of the data, so it repeats with the rest. MSG_NOSIGNAL keeps a
    // vanished peer from killing the process with SIGPIPE. When the send timeout expires, the call
    // fails and the connection is closed, as part of a packet may be out already.
    while (!bytes.empty() && client_ >= 0) {
        ssize_t sent = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            close_client();
            return;
        }
        bytes.remove_prefix(size_t(sent));
    }
}

// Frames the payload as it is: binary content must have gone through escape_binary or hex before.
// The checksum is the byte sum modulo 256, so "OK" (0x4F + 0x4B) is sent as "$OK#9a".
void GdbServer::send_packet(std::string_view payload) {
    uint8_t sum = 0;
    for (char c : payload) sum += uint8_t(c);
    std::string frame;
    frame.reserve(payload.size() + 4);
    frame += '$';
    frame += payload;
    frame += '#';
    frame += hex_byte(sum);
    // Kept before sending so that a later '-' can get the same frame again.
    last_reply_ = frame;
    send_raw(frame);
}

void GdbServer::send_console(std::string_view text) {
    // An 'O' packet makes GDB print the text without taking it for the final answer, so the real
    // reply must still follow. "Hi" goes out as "O4869".
    std::string packet = "O";
    append_hex(packet, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    send_packet(packet);
}

// --- Session -----------------------------------------------------------------

GdbServer::SessionEnd GdbServer::serve() {
    wait_for_debugger();
    told_.clear();
    announcing_.clear();
    held_stop_.clear();
    SessionEnd end{End::Disconnected};
    Frame frame;
    while (next_frame(frame)) {
        // The debugger only interrupts a running board; when the board is
        // stopped already, its stop reply is on the way.
        if (frame.kind == FrameKind::Interrupt) continue;
        if (frame.kind == FrameKind::BadChecksum) {
            if (!no_ack_) send_raw("-");
            continue;
        }
        if (!no_ack_) send_raw("+");
        if (frame.kind == FrameKind::Oversized) {
            send_packet(kError);
            continue;
        }
        try {
            if (auto over = handle(frame.payload)) {
                end = *over;
                break;
            }
        } catch (const SessionMoved& moved) {
            // This process goes on with the session another one handed over:
            // the reply to its reverse request is ours to send.
            restore_session(moved.session);
            last_stop_ = moved.stop;
            send_packet(stop_reply());
        }
    }
    close_client();
    if (last_stop_.kind == StopKind::Exited) return {End::Exited, last_stop_.status};
    return end;
}

std::optional<GdbServer::SessionEnd> GdbServer::handle(std::string_view packet) {
    if (packet.empty()) {
        send_packet("");
        return std::nullopt;
    }
    std::string_view args = packet.substr(1);
    std::string reply;
    switch (packet[0]) {
    case '?': reply = stop_reply(); break;
    case 'g': reply = read_registers(); break;
    case 'G': reply = write_registers(args); break;
    case 'p': reply = read_register(args); break;
    case 'P': reply = write_register(args); break;
    case 'm': reply = read_memory(args); break;
    case 'M': reply = write_memory(args, false); break;
    case 'X': reply = write_memory(args, true); break;
    case 'Z': reply = breakpoint(args, true); break;
    case 'z': reply = breakpoint(args, false); break;
    case 's':
    case 'c': reply = resume(packet[0] == 's', args); break;
    case 'b':
        if (packet == "bs" || packet == "bc") reply = reverse(packet == "bs");
        break;
    case 'S':
    case 'C': {
        // The signal cannot be delivered to a bare-metal program; it is dropped.
        size_t semi = args.find(';');
        uint32_t signal;
        if (!parse_hex(args.substr(0, semi), signal)) {
            reply = kError;
        } else {
            reply = resume(packet[0] == 'S', semi == std::string_view::npos ? "" : args.substr(semi + 1));
        }
        break;
    }
    case 'H': reply = set_thread(args); break;
    case 'T': {
        uint32_t id;
        reply = parse_thread(args, id) && thread_exists(id) ? kOk : kError;
        break;
    }
    case 'D': send_packet(kOk); return SessionEnd{End::Detached};
    case 'k': return SessionEnd{End::Killed};
    case 'q':
    case 'Q': reply = query(packet); break;
    case 'v':
        if (packet == "vCont?") {
            reply = "vCont;c;C;s;S";
        } else if (packet.starts_with("vCont;")) {
            reply = resume_vcont(packet.substr(6));
        }
        break;
    default: break;  // unsupported: the empty reply
    }
    if (closed_) return SessionEnd{End::Disconnected};
    send_packet(reply);
    if (packet == "QStartNoAckMode" && reply == kOk) {
        // Its OK still went out to be acknowledged; from now on nothing is.
        no_ack_ = true;
        last_reply_.clear();
    }
    return std::nullopt;
}

std::string GdbServer::query(std::string_view packet) {
    if (packet.starts_with("qSupported")) {
        return fmt::format(
            "PacketSize={:x};qXfer:features:read+;qXfer:threads:read+;QStartNoAckMode+;"
            "vContSupported+{}",
            kMaxPacket, target_.can_reverse() ? ";ReverseStep+;ReverseContinue+" : "");
    }
    if (packet == "QStartNoAckMode") return kOk;
    if (packet.starts_with("qXfer:features:read:")) return features(packet.substr(20));
    if (packet.starts_with("qXfer:threads:read::")) return xfer_chunk(threads_xml(), packet.substr(20));
    if (packet.starts_with("qRcmd,")) return monitor(packet.substr(6));
    if (packet == "qAttached") return "1";
    if (packet == "qC") return fmt::format("QC{:02x}", target_.current_thread());
    if (packet == "qfThreadInfo") {
        std::string ids;
        for (const ThreadInfo& thread : target_.threads()) {
            ids += fmt::format("{}{:02x}", ids.empty() ? "m" : ",", thread.id);
            told_.insert(thread.id);
        }
        return ids;
    }
    if (packet == "qsThreadInfo") return "l";
    if (packet.starts_with("qThreadExtraInfo,")) {
        uint32_t id;
        if (!parse_thread(packet.substr(17), id)) return kError;
        for (const ThreadInfo& thread : target_.threads()) {
            if (thread.id != id) continue;
            std::string text = thread.name.empty() ? thread.extra : thread.name + ": " + thread.extra;
            std::string out;
            append_hex(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
            return out;
        }
        return kError;
    }
    return {};
}

std::string GdbServer::monitor(std::string_view hex_command) {
    std::vector<uint8_t> bytes;
    if (!parse_hex_bytes(hex_command, bytes)) return kError;
    std::string command(bytes.begin(), bytes.end());
    while (!command.empty() && std::isspace(uint8_t(command.back()))) command.pop_back();
    while (!command.empty() && std::isspace(uint8_t(command.front()))) command.erase(0, 1);
    if (command == "reset") {
        target_.reset();
        last_stop_ = {StopKind::Step};
        bkpt_pc_.reset();
        watch_stop_pc_.reset();
        send_console("Resetting target\n");
    } else if (command == "halt") {
        // The board never runs while the debugger talks to it.
        send_console("Target halted\n");
    } else if (command == "help") {
        send_console(
            "monitor commands:\n"
            "  reset          reset the board; the core stops at the reset handler\n"
            "  halt           stop the board (it is stopped whenever GDB prompts)\n"
            "  help           this list\n" +
            target_.monitor_help());
    } else if (auto reply = target_.monitor(command)) {
        send_console(*reply);
    } else {
        send_console("Unknown monitor command '" + command + "'; monitor help lists them\n");
    }
    return kOk;
}

// --- Registers -----------------------------------------------------------------

std::string GdbServer::read_registers() {
    std::string out;
    for (unsigned regnum : kRegisterOrder) {
        uint32_t value;
        // An unreadable register is filled with 'x', GDB's mark for an unavailable value, and
        // keeps its eight characters so that those after it stay in place.
        out += target_.read_register(regnum, value) ? hex_word(value) : "xxxxxxxx";
    }
    return out;
}

std::string GdbServer::write_registers(std::string_view hex) {
    if (hex.size() != kRegisterOrder.size() * 8) return kError;
    std::array<uint32_t, kRegisterOrder.size()> values;
    // The whole packet is decoded before the first write, so a malformed one changes no register.
    // If the target refuses a write in the second loop, the registers before it have been changed
    // already.
    for (size_t i = 0; i < values.size(); ++i) {
        if (!parse_word(hex.substr(i * 8, 8), values[i])) return kError;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (!target_.write_register(kRegisterOrder[i], values[i])) return kError;
    }
    return kOk;
}

std::string GdbServer::read_register(std::string_view args) {
    uint32_t regnum, value;
    // The number is hex: "p1a" asks for register 26, msp in the target description.
    if (!parse_hex(args, regnum) || !target_.read_register(regnum, value)) return kError;
    return hex_word(value);
}

std::string GdbServer::write_register(std::string_view args) {
    size_t eq = args.find('=');
    uint32_t regnum, value;
    // The conditions run left to right, so the target is written only once both fields are valid.
    // The number is plain hex but the value is in target byte order: "Pf=34120008" sets the pc
    // (15) to 0x08001234.
    if (eq == std::string_view::npos || !parse_hex(args.substr(0, eq), regnum) ||
        !parse_word(args.substr(eq + 1), value) || !target_.write_register(regnum, value)) {
        return kError;
    }
    return kOk;
}

// --- Memory --------------------------------------------------------------------

std::string GdbServer::read_memory(std::string_view args) {
    uint32_t addr, length;
    if (!parse_range(args, addr, length) || length == 0) return kError;
    // A shorter reply than asked is allowed: it must fit one packet, and stops
    // at the end of the address space or the first byte that cannot be read.
    size_t count = std::min<uint64_t>({length, kMaxPacket / 2, (uint64_t{1} << 32) - addr});
    std::vector<uint8_t> data(count);
    if (!target_.read_memory(addr, data.data(), count)) {
        size_t readable = 0;
        while (readable < count && target_.read_memory(addr + uint32_t(readable), &data[readable], 1)) {
            ++readable;
        }
        count = readable;
        if (count == 0) return kError;
    }
    std::string out;
    append_hex(out, data.data(), count);
    return out;
}

std::string GdbServer::write_memory(std::string_view args, bool binary) {
    // The first colon ends the header. Later ones belong to the body, since binary data may
    // contain a colon.
    size_t colon = args.find(':');
    uint32_t addr, length;
    std::vector<uint8_t> data;
    if (colon == std::string_view::npos || !parse_range(args.substr(0, colon), addr, length)) {
        return kError;
    }
    std::string_view body = args.substr(colon + 1);
    bool decoded = binary ? unescape_binary(body, data) : parse_hex_bytes(body, data);
    // The decoded size must equal the announced length, which catches cut-off data. The end is
    // computed in 64 bits: 4 bytes at 0xFFFFFFFC reach exactly 2^32 and pass, 5 do not.
    if (!decoded || data.size() != length || uint64_t{addr} + length > uint64_t{1} << 32) {
        return kError;
    }
    // GDB probes for X support with an empty write. It gets OK without the target being asked, so
    // the probe succeeds at any address.
    if (length != 0 && !target_.write_memory(addr, data.data(), length)) return kError;
    return kOk;
}

std::string GdbServer::features(std::string_view args) {
    // The arguments are "annex:offset,length", for example "target.xml:0,100". The description is
    // a single document, so any other annex is refused.
    size_t colon = args.find(':');
    if (colon == std::string_view::npos) return kError;
    if (args.substr(0, colon) != "target.xml") return "E00";
    return xfer_chunk(kTargetXml, args.substr(colon + 1));
}

// --- Threads -----------------------------------------------------------------

bool GdbServer::thread_exists(uint32_t id) {
    // "Any thread" is valid even when the target lists none, for instance before a kernel has
    // started threads.
    if (id == kAnyThread) return true;
    for (const ThreadInfo& thread : target_.threads())
        if (thread.id == id) return true;
    return false;
}

// Hg picks the thread whose registers the debugger reads and writes; Hc the
// one a later step or continue would move, which is always the whole board.
std::string GdbServer::set_thread(std::string_view args) {
    uint32_t id;
    if (args.size() < 2 || !parse_thread(args.substr(1), id) || !thread_exists(id)) return kError;
    // "Any" is turned into the current thread, because registers must come from a definite one.
    // stop_reply undoes the selection at the next stop.
    if (args[0] == 'g') return target_.select_thread(id == kAnyThread ? target_.current_thread() : id) ? kOk : kError;
    return args[0] == 'c' ? kOk : kError;
}

std::string GdbServer::threads_xml() {
    std::string xml = "<?xml version=\"1.0\"?>\n<threads>\n";
    for (const ThreadInfo& thread : target_.threads()) {
        told_.insert(thread.id);
        xml += fmt::format("  <thread id=\"{:02x}\" core=\"0\"{}>{}</thread>\n", thread.id,
                           thread.name.empty() ? "" : fmt::format(" name=\"{}\"", xml_escaped(thread.name)),
                           xml_escaped(thread.extra));
    }
    return xml + "</threads>\n";
}

// --- Breakpoints and execution -------------------------------------------------

std::string GdbServer::breakpoint(std::string_view args, bool insert) {
    // type,addr,kind[;conditions]: software (0) and hardware (1) breakpoints
    // are both address breakpoints (kind is the instruction's size); write
    // (2), read (3) and access (4) watchpoints watch `kind` bytes.
    size_t first = args.find(',');
    if (first == std::string_view::npos) return kError;
    std::string_view type = args.substr(0, first);
    std::string_view rest = args.substr(first + 1);
    // Conditions after the semicolon are cut off, so a breakpoint here stops whenever it is
    // reached.
    rest = rest.substr(0, rest.find(';'));
    uint32_t addr, kind;
    // An unknown type gets the empty reply rather than an error, so GDB takes it as not supported.
    if (type.size() != 1 || type[0] < '0' || type[0] > '4') return {};
    if (!parse_range(rest, addr, kind)) return kError;
    // Bit 0 is the Thumb marker in code addresses and does not appear in the pc, so it is cleared
    // on insertion and removal alike: 0x08000101 and 0x08000100 name the same breakpoint. The set
    // is only stored here and takes effect when resume passes it to the target.
    if (type[0] <= '1') {
        if (insert) {
            breakpoints_.insert(addr & ~1u);
        } else {
            breakpoints_.erase(addr & ~1u);
        }
        return kOk;
    }
    static constexpr Watchpoint::Kind kKinds[] = {Watchpoint::Kind::Write, Watchpoint::Kind::Read,
                                                  Watchpoint::Kind::Access};
    Watchpoint watch{kKinds[type[0] - '2'], addr, kind};
    // A watchpoint must cover at least one byte and may not wrap past the end of the address
    // space; one that ends exactly at 2^32 is accepted.
    if (kind == 0 || uint64_t{addr} + kind > uint64_t{1} << 32) return kError;
    // The change is made on a copy and kept only if the target accepts the complete new list. When
    // it refuses, `watchpoints_` still describes what was set before, and GDB gets the "not
    // supported" reply.
    std::vector<Watchpoint> changed = watchpoints_;
    if (insert) {
        changed.push_back(watch);
    } else if (auto it = std::find(changed.begin(), changed.end(), watch); it != changed.end()) {
        changed.erase(it);
    } else {
        // Removing a watchpoint that is not set succeeds, so a repeated removal does no harm.
        return kOk;
    }
    if (!target_.set_watchpoints(changed)) return {};
    watchpoints_ = std::move(changed);
    return kOk;
}

std::string GdbServer::resume_vcont(std::string_view actions) {
    // The board runs as a whole: the first action decides, whichever thread it names.
    while (!actions.empty()) {
        size_t semi = actions.find(';');
        std::string_view action = actions.substr(0, semi);
        actions = semi == std::string_view::npos ? std::string_view{} : actions.substr(semi + 1);
        size_t colon = action.find(':');
        uint32_t thread;
        if (colon != std::string_view::npos && !parse_thread(action.substr(colon + 1), thread)) return kError;
        action = action.substr(0, colon);
        if (action == "c" || action == "s") return resume(action == "s", "");
        uint32_t signal;
        if (action.size() > 1 && (action[0] == 'C' || action[0] == 'S') && parse_hex(action.substr(1), signal)) {
            return resume(action[0] == 'S', "");
        }
        return kError;
    }
    return kError;
}

// --- Reverse execution ---------------------------------------------------------

std::string GdbServer::reverse(bool step) {
    if (!target_.can_reverse()) return {};
    if (last_stop_.kind == StopKind::Exited) return stop_reply();
    Stop stop = step ? target_.reverse_step(session()) : target_.reverse_continue(breakpoints_, session());
    if (stop.kind == StopKind::ReverseFailed) return kError;
    bkpt_pc_.reset();
    watch_stop_pc_.reset();
    last_stop_ = stop;
    return stop_reply();
}

// What a process taking the session over needs of this server's state.
std::string GdbServer::session() const {
    // Fields separated by spaces, the no-ack flag first: "1 b8000100 w0:20000000:4" is no-ack
    // mode, a breakpoint at 0x08000100 and a write watchpoint on 4 bytes at 0x20000000.
    // restore_session must read the same format.
    std::string out = fmt::format("{}", no_ack_ ? 1 : 0);
    for (uint32_t addr : breakpoints_) out += fmt::format(" b{:x}", addr);
    for (const Watchpoint& w : watchpoints_) out += fmt::format(" w{}:{:x}:{:x}", unsigned(w.kind), w.addr, w.length);
    return out;
}

void GdbServer::restore_session(const std::string& text) {
    // Everything this process knew of a session is discarded first, including queued frames and a
    // half-read packet, as these belong to an earlier point of the exchange.
    breakpoints_.clear();
    watchpoints_.clear();
    bkpt_pc_.reset();
    watch_stop_pc_.reset();
    frames_.clear();
    parse_ = Parse::Idle;
    size_t pos = 0;
    no_ack_ = text.starts_with('1');
    // Starts at the first space and so passes over the flag. After the increment `pos` may equal
    // the length, where reading a std::string gives a null character that matches neither letter.
    while ((pos = text.find(' ', pos)) != std::string::npos) {
        ++pos;
        unsigned kind = 0;
        uint32_t addr = 0, length = 0;
        if (text[pos] == 'b' && std::sscanf(text.c_str() + pos, "b%x", &addr) == 1) breakpoints_.insert(addr);
        if (text[pos] == 'w' && std::sscanf(text.c_str() + pos, "w%u:%x:%x", &kind, &addr, &length) == 3)
            watchpoints_.push_back({Watchpoint::Kind(kind), addr, length});
    }
    target_.set_watchpoints(watchpoints_);
}

std::string GdbServer::resume(bool step, std::string_view address) {
    if (!held_stop_.empty()) return next_announcement();
    if (last_stop_.kind == StopKind::Exited) return stop_reply();
    if (!address.empty()) {
        uint32_t pc;
        if (!parse_hex(address, pc)) return kError;
        target_.write_register(gdb_reg::kPc, pc);
    }
    // Going on from a firmware BKPT means going past it (BKPT is 16 bits),
    // which is all a step does there; a debugger that moved the pc elsewhere
    // meant something else.
    uint32_t pc = 0;
    bool past_bkpt = bkpt_pc_ && target_.read_register(gdb_reg::kPc, pc) && pc == *bkpt_pc_;
    bkpt_pc_.reset();
    if (past_bkpt) target_.write_register(gdb_reg::kPc, pc + 2);
    // GDB takes an ARM watchpoint to stop before the access and steps once
    // to complete it; here the accessing instruction is done already, so
    // that step stays where the watchpoint stopped, right after it.
    bool completes_watched_access = watch_stop_pc_ && target_.read_register(gdb_reg::kPc, pc) && pc == *watch_stop_pc_;
    watch_stop_pc_.reset();

    if (step && (past_bkpt || completes_watched_access)) {
        last_stop_ = {StopKind::Step};
    } else if (step) {
        last_stop_ = target_.step();
    } else {
        last_stop_ = target_.run_until_stop(breakpoints_, [this] {
            receive(0);
            return closed_ || interrupt_pending();
        });
    }
    if (last_stop_.kind == StopKind::BkptInstruction && target_.read_register(gdb_reg::kPc, pc)) bkpt_pc_ = pc;
    if (last_stop_.kind == StopKind::Watchpoint && target_.read_register(gdb_reg::kPc, pc)) watch_stop_pc_ = pc;
    // Console output up to the stop is visible before the debugger's prompt.
    std::fflush(stdout);
    return step ? stop_reply() : announced();
}

// A continue that stops in a thread GDB has not heard of, with lower-numbered
// threads it has not heard of either, would have GDB number the stopping one
// first. Each of those is reported first, in order, as stopped by SIGALRM,
// which GDB by default passes on without stopping or printing; the board
// does not move meanwhile, and the real stop follows. (Steps never need it:
// a step stops in the thread that was running.)
std::string GdbServer::announced() {
    const uint32_t stopped = target_.current_thread();
    if (!told_.contains(stopped))
        for (const ThreadInfo& thread : target_.threads())
            if (thread.id < stopped && !told_.contains(thread.id)) announcing_.push_back(thread.id);
    std::string reply = stop_reply();
    if (announcing_.empty()) return reply;
    held_stop_ = std::move(reply);
    return next_announcement();
}

std::string GdbServer::next_announcement() {
    if (announcing_.empty()) return std::exchange(held_stop_, {});
    const uint32_t thread = announcing_.front();
    announcing_.pop_front();
    told_.insert(thread);
    return fmt::format("T0ethread:{:02x};", thread);
}

// The registers in it are the current thread's, whatever thread was selected.
std::string GdbServer::stop_reply() {
    target_.select_thread(target_.current_thread());
    unsigned signal = 5;  // SIGTRAP
    switch (last_stop_.kind) {
    case StopKind::Exited: return fmt::format("W{:02x}", uint8_t(last_stop_.status));
    case StopKind::Interrupted: signal = 2; break;  // SIGINT
    case StopKind::Lockup: signal = 11; break;      // SIGSEGV
    case StopKind::HistoryBegin: break;
    default: break;
    }
    std::string reply = fmt::format("T{:02x}", signal);
    if (last_stop_.kind == StopKind::HistoryBegin) reply += "replaylog:begin;";
    if (last_stop_.kind == StopKind::Watchpoint) {
        static constexpr const char* kNames[] = {"watch", "rwatch", "awatch"};
        reply += fmt::format("{}:{:x};", kNames[unsigned(last_stop_.watch.kind)], last_stop_.watch.addr);
    }
    for (unsigned regnum : {gdb_reg::kSp, gdb_reg::kPc}) {
        uint32_t value;
        if (target_.read_register(regnum, value)) {
            reply += hex_byte(regnum) + ":" + hex_word(value) + ";";
        }
    }
    told_.insert(target_.current_thread());
    return reply + fmt::format("thread:{:02x};", target_.current_thread());
}

}  // namespace sim
