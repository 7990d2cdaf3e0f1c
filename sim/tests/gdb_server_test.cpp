// The GDB server over a real loopback socket, against a scripted fake board:
// framing, acks and checksums, every packet it serves, malformed input,
// session ends, a second client and the interrupt byte during a run.
#include "host/gdb_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {
namespace {

// A board whose "instructions" are 2 bytes each and only advance the pc,
// except at scripted addresses: a BKPT, a lockup, the program's exit, and a
// jump back (for a program that never ends).
class FakeTarget : public DebugTarget {
public:
    static constexpr uint32_t kRam = 0x20000000, kRamSize = 0x100;
    // Keyed by GDB's register number: 0 to 15, then 25 to 31. The gap at 16 to 24 is what lets a
    // test ask for a register that does not exist.
    std::map<unsigned, uint32_t> regs;
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRamSize);
    // Zero means "not scripted": a test's program starts at 0x100 and moves up from there, so its
    // pc does not come across address 0.
    uint32_t bkpt_at = 0, lockup_at = 0, exit_at = 0, loop_at = 0, loop_to = 0, watch_at = 0;
    std::vector<Watchpoint> watchpoints;
    bool can_watch = true;
    int exit_status = 0;
    int resets = 0;
    // Threads, when set: the current one has the core's registers, every
    // other one 0x3000 + n.
    std::vector<ThreadInfo> kernel;
    uint32_t current = 0, selected = 0;

    // Each register holds 0x1000 plus its own number, so a reply shows which register it came
    // from: r13 is 0x100d and goes out low byte first as 0d100000. The pc is then set apart to
    // 0x100, where the program starts.
    FakeTarget() {
        for (unsigned n : {0u,  1u,  2u,  3u,  4u,  5u,  6u,  7u,  8u,  9u,  10u, 11u,
                           12u, 13u, 14u, 15u, 25u, 26u, 27u, 28u, 29u, 30u, 31u}) {
            regs[n] = 0x1000 + n;
        }
        regs[gdb_reg::kPc] = 0x100;
        // Each byte equals its offset, so a memory reply proves its address: reading 4 bytes at
        // 0x20000004 has to give 04050607.
        for (size_t i = 0; i < ram.size(); ++i) ram[i] = uint8_t(i);
    }
    uint32_t& pc() { return regs[gdb_reg::kPc]; }

    // With another thread selected the answer is 0x3000 + n for whatever n is asked, including
    // numbers the core lacks. Writes do not look at the selection and go to the core's registers.
    bool read_register(unsigned n, uint32_t& value) override {
        if (!kernel.empty() && selected != current) {
            value = 0x3000 + n;
            return true;
        }
        auto it = regs.find(n);
        if (it == regs.end()) return false;
        value = it->second;
        return true;
    }
    bool write_register(unsigned n, uint32_t value) override {
        if (!regs.count(n)) return false;
        // The Thumb bit is dropped from a written pc, because the scripted addresses are compared
        // with it exactly and are even.
        regs[n] = n == gdb_reg::kPc ? value & ~1u : value;
        return true;
    }
    bool in_ram(uint32_t addr, size_t length) const {
        // The sums are 64-bit so that an address near the top of the 32-bit space cannot wrap
        // round into range. The range counts as a whole: 8 bytes at 0x200000fe end at 0x20000106,
        // past 0x20000100, and are refused although the first two exist.
        return addr >= kRam && uint64_t{addr} + length <= uint64_t{kRam} + kRamSize;
    }
    bool read_memory(uint32_t addr, uint8_t* data, size_t length) override {
        if (!in_ram(addr, length)) return false;
        std::memcpy(data, &ram[addr - kRam], length);
        return true;
    }
    bool write_memory(uint32_t addr, const uint8_t* data, size_t length) override {
        if (!in_ram(addr, length)) return false;
        std::memcpy(&ram[addr - kRam], data, length);
        return true;
    }
    // Executes one instruction, or returns the stop scripted for the current pc. The BKPT, lockup
    // and exit checks come before the pc moves, so these stops leave it on their own address, and
    // executing again without moving it gives the same stop.
    std::optional<Stop> execute() {
        if (pc() == bkpt_at) return Stop{StopKind::BkptInstruction};
        if (pc() == lockup_at) return Stop{StopKind::Lockup};
        if (pc() == exit_at) return Stop{StopKind::Exited, exit_status};
        // Decided before the pc moves but reported after, like a core that stops once the access
        // is done: with watch_at at 0x104 the stop has the pc at 0x106. The newest watchpoint in
        // the list is the one named.
        bool watched = pc() == watch_at && !watchpoints.empty();
        pc() = pc() == loop_at ? loop_to : pc() + 2;
        if (watched) return Stop{StopKind::Watchpoint, 0, watchpoints.back()};
        return std::nullopt;
    }
    Stop step() override { return execute().value_or(Stop{StopKind::Step}); }
    // Runs until a scripted stop, a breakpoint or a true answer from poll. With a loop scripted
    // and no breakpoint in its way, poll is the one way out.
    Stop run_until_stop(const std::set<uint32_t>& breakpoints, const std::function<bool()>& poll) override {
        for (uint64_t n = 0;; ++n) {
            // Breakpoints are not looked at before the first instruction, so a run that starts on
            // one leaves it instead of stopping there again at once.
            if (n > 0 && breakpoints.count(pc())) return {StopKind::Breakpoint};
            // The first poll comes after 999 instructions. A straight run from 0x100 to 0x200
            // takes 128, so it ends without polling; the tests that need the poll use a loop.
            if (n % 1000 == 999 && poll()) return {StopKind::Interrupted};
            if (auto stop = execute()) return *stop;
        }
    }
    // Only the pc goes back; registers and RAM keep what the test or the debugger wrote.
    void reset() override {
        ++resets;
        pc() = 0x100;
    }
    bool set_watchpoints(const std::vector<Watchpoint>& w) override {
        // A target that cannot watch still accepts an empty list, since that asks nothing of it.
        if (!can_watch) return w.empty();
        watchpoints = w;
        return true;
    }
    std::vector<ThreadInfo> threads() override { return kernel.empty() ? DebugTarget::threads() : kernel; }
    uint32_t current_thread() override { return kernel.empty() ? kCoreThread : current; }
    // An unknown id returns false and leaves the selection as it was. Without a scripted kernel
    // the list comes from the base class, and the selection then has no effect on register reads.
    bool select_thread(uint32_t id) override {
        for (const ThreadInfo& t : threads())
            if (t.id == id) return selected = id, true;
        return false;
    }
};

// Puts a payload in a packet: '$', the payload, '#' and the sum of its bytes modulo 256 as two hex
// digits. For "qC" that is 0x71 + 0x43 = 0xb4, so "$qC#b4". Nothing is escaped here; binary
// payloads must arrive already escaped.
std::string framed(std::string_view payload) {
    unsigned sum = 0;
    for (char c : payload) sum = (sum + uint8_t(c)) & 0xFF;
    return fmt::format("${}#{:02x}", payload, sum);
}

std::string hex(std::string_view text) {
    std::string out;
    char buf[3];
    for (char c : text) {
        std::snprintf(buf, sizeof buf, "%02x", uint8_t(c));
        out += buf;
    }
    return out;
}

// The debugger's side of the connection; every read gives up after 5 s.
class Client {
public:
    explicit Client(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // Without this, Nagle's algorithm could hold back a small packet until the one before it
        // is acknowledged by TCP, which would slow these short exchanges.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        // Kept as a flag for the test to assert on, because gtest's fatal assertions return from
        // their function and cannot be used in a constructor.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { close(); }
    // Can be called again without harm: a test may hang up itself, and the destructor then finds
    // fd_ at -1.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool connected() const { return connected_; }

    void send_raw(std::string_view bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a
        // SIGPIPE that would kill the test program. A failure leaves only this function; the
        // caller goes on.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // One byte, or -1 when the connection closed or nothing came in time.
    int read_byte() {
        char c;
        // The cast keeps a 0xff byte (255) apart from the -1 that means nothing was read, also
        // where char is signed.
        return ::recv(fd_, &c, 1, 0) == 1 ? uint8_t(c) : -1;
    }
    // The next packet's payload (acks before it are skipped); its checksum
    // must be right, and it is acknowledged unless acks are off.
    std::string read_packet() {
        int c;
        // Whatever comes before '$' is dropped without a check, a '-' included. A test that cares
        // about the acknowledgement has to read it first, as command() does.
        while ((c = read_byte()) != '$') {
            if (c < 0) return "<closed>";
        }
        std::string payload;
        while ((c = read_byte()) != '#') {
            if (c < 0) return "<closed>";
            payload += char(c);
        }
        // The braces matter: a braced list is evaluated left to right, so the first digit read is
        // the first in the string. Function arguments in parentheses would have no such order.
        std::string check{char(read_byte()), char(read_byte())};
        // framed() gives '$', the payload, '#' and two digits, so the digits begin at
        // payload.size() + 2. The comparison is on text, which also demands lower-case digits from
        // the server.
        EXPECT_EQ(framed(payload).substr(payload.size() + 2), check) << payload;
        if (acks) send_raw("+");
        return payload;
    }
    // Sends a packet and returns the reply; the packet must be acknowledged.
    std::string command(std::string_view payload) {
        send_raw(framed(payload));
        if (acks) {
            EXPECT_EQ(read_byte(), '+') << payload;
        }
        return read_packet();
    }

    bool acks = true;

private:
    int fd_ = -1;
    bool connected_ = false;
};

class GdbServerTest : public testing::Test {
protected:
    // Set up the target's script before calling this: from here on the server's thread uses it
    // without a lock. Afterwards a test looks at the target once a reply has come, when the server
    // is done with that command.
    void start(std::chrono::milliseconds packet_timeout = std::chrono::seconds(5)) {
        // Port 0 lets the system pick a free port, which the client gets from port(), so parallel
        // test runs do not collide.
        server.emplace(target, 0, packet_timeout);
        session = std::async(std::launch::async, [this] { return server->serve(); });
        client.emplace(server->port());
        ASSERT_TRUE(client->connected());
    }
    // Hanging up is what makes serve() return, so the close has to come before get(), which blocks
    // until then. get() also leaves the future invalid, which tells TearDown() that the session is
    // already over.
    GdbServer::SessionEnd end_session() {
        client->close();
        return session.get();
    }
    void TearDown() override {
        if (session.valid()) end_session();
    }

    // The order of these members counts, as they are destroyed from the last to the first: the
    // future of the serving thread goes before the server, and the server before the target it
    // works on.
    FakeTarget target;
    std::optional<GdbServer> server;
    std::optional<Client> client;
    std::future<GdbServer::SessionEnd> session;
};

TEST_F(GdbServerTest, FramesRepliesWithChecksumsAndResendsOnNak) {
    start();
    // A stop reply by its parts: T05 is signal 5 (SIGTRAP), 0d is the sp with 0x100d, 0f is the pc
    // with 0x100, both low byte first, then the current thread.
    EXPECT_EQ(client->command("?"), "T050d:0d100000;0f:00010000;thread:01;");
    // Upper-case checksum digits are fine too.
    client->send_raw("$qC#B4");
    EXPECT_EQ(client->read_byte(), '+');
    EXPECT_EQ(client->read_packet(), "QC01");
    // read_packet() has already acknowledged this reply, so the server has to keep its last packet
    // even after a '+' to be able to send it again.
    client->send_raw("-");
    EXPECT_EQ(client->read_packet(), "QC01");
}

TEST_F(GdbServerTest, BadChecksumIsRefusedAndNotExecuted) {
    start();
    std::string write = framed("M20000000,1:ff");
    // Flips the low bit of the last checksum digit: the payload sums to 0x32, so the packet ends
    // in "33", which is well-formed but wrong. The next packet tries digits that are not hex.
    write.back() ^= 1;
    client->send_raw(write);
    EXPECT_EQ(client->read_byte(), '-');
    client->send_raw("$m20000000,1#zz");
    EXPECT_EQ(client->read_byte(), '-');
    // RAM byte 0 still has its initial 0, not the ff of the refused write.
    EXPECT_EQ(client->command("m20000000,1"), "00");
}

TEST_F(GdbServerTest, NoAckModeStopsAcks) {
    start();
    EXPECT_EQ(client->command("QStartNoAckMode"), "OK");
    // Switched off only after the command, because the request and its OK are still exchanged with
    // acknowledgements.
    client->acks = false;
    client->send_raw(framed("qC"));
    EXPECT_EQ(client->read_byte(), '$');  // the reply, no '+' before it
}

TEST_F(GdbServerTest, AdvertisesFeaturesAndServesTheTargetDescription) {
    start();
    std::string supported = client->command("qSupported:multiprocess+;swbreak+;xmlRegisters=i386");
    EXPECT_NE(supported.find("PacketSize=4000"), std::string::npos);
    EXPECT_NE(supported.find("qXfer:features:read+"), std::string::npos);
    EXPECT_NE(supported.find("QStartNoAckMode+"), std::string::npos);

    std::string xml;
    for (;;) {
        char offset[16];
        // The offset is the number of bytes received so far, in hex. An 'm' chunk means more
        // follows and 'l' marks the last one, which ends the loop.
        std::snprintf(offset, sizeof offset, "%zx", xml.size());
        std::string chunk = client->command(std::string("qXfer:features:read:target.xml:") + offset + ",100");
        ASSERT_FALSE(chunk.empty());
        ASSERT_TRUE(chunk[0] == 'm' || chunk[0] == 'l') << chunk;
        xml += chunk.substr(1);
        if (chunk[0] == 'l') break;
    }
    EXPECT_NE(xml.find("<feature name=\"org.gnu.gdb.arm.m-profile\">"), std::string::npos);
    EXPECT_NE(xml.find("<reg name=\"xpsr\" bitsize=\"32\" regnum=\"25\"/>"), std::string::npos);
    for (const char* reg : {"msp\" bitsize=\"32\" regnum=\"26", "psp\" bitsize=\"32\" regnum=\"27",
                            "primask\" bitsize=\"32\" regnum=\"28", "basepri\" bitsize=\"32\" regnum=\"29",
                            "faultmask\" bitsize=\"32\" regnum=\"30", "control\" bitsize=\"32\" regnum=\"31"}) {
        EXPECT_NE(xml.find(std::string("<reg name=\"") + reg), std::string::npos) << reg;
    }
    EXPECT_EQ(xml.substr(xml.size() - 10), "</target>\n");
    // An unknown document gives E00, while an offset beyond the end of a known one gives E01.
    EXPECT_EQ(client->command("qXfer:features:read:other.xml:0,100"), "E00");
    EXPECT_EQ(client->command("qXfer:features:read:target.xml:100000,100"), "E01");
}

TEST_F(GdbServerTest, ReadsAndWritesRegistersByGdbNumber) {
    start();
    std::string all = client->command("g");
    // 23 registers of 8 hex digits, packed without room for the unused numbers 16 to 24. That is
    // why xpsr, number 25, sits at index 16.
    ASSERT_EQ(all.size(), 23u * 8);
    EXPECT_EQ(all.substr(0, 8), "00100000");       // r0
    EXPECT_EQ(all.substr(16 * 8, 8), "19100000");  // xpsr, GDB's number 25
    EXPECT_EQ(all.substr(22 * 8, 8), "1f100000");  // control, 31

    // Register numbers in packets are hex: 19 is 25 (xpsr), 1a is 26 (msp) and 10 is 16, which
    // falls in the gap.
    EXPECT_EQ(client->command("p19"), "19100000");
    EXPECT_EQ(client->command("P1a=78563412"), "OK");  // msp
    EXPECT_EQ(target.regs[gdb_reg::kMsp], 0x12345678u);
    EXPECT_EQ(client->command("p10"), "E01");  // 16: no such register
    EXPECT_EQ(client->command("P10=00000000"), "E01");

    std::string changed = all;
    changed.replace(4 * 8, 8, "efbeadde");  // r4
    EXPECT_EQ(client->command("G" + changed), "OK");
    EXPECT_EQ(target.regs[4], 0xdeadbeefu);
    // One register short: a G packet must carry the full set, or it is refused.
    EXPECT_EQ(client->command(fmt::format("G{}", changed.substr(8))), "E01");
}

TEST_F(GdbServerTest, ReadsAndWritesMemory) {
    start();
    EXPECT_EQ(client->command("m20000004,4"), "04050607");
    EXPECT_EQ(client->command("M20000000,2:abcd"), "OK");
    EXPECT_EQ(target.ram[0], 0xab);
    EXPECT_EQ(target.ram[1], 0xcd);
    // Binary data: '#', '$', '}' and '*' come escaped, anything else raw.
    std::string binary = std::string("X20000010,6:") + "}\x03" + "}\x04" + "}]" + "}\x0a" + '\0' + "\x7f";
    // The 6 counts decoded bytes; 10 are sent. An escaped byte follows '}' XORed with 0x20, so
    // 0x03 stands for 0x23 ('#') and ']' for '}' itself. The raw zero byte checks that the payload
    // is not handled as a C string.
    EXPECT_EQ(client->command(binary), "OK");
    EXPECT_EQ(client->command("m20000010,6"), "23247d2a007f");
    // Writing nothing is a success here, unlike a read of length 0, which is among the malformed
    // packets below.
    EXPECT_EQ(client->command("X20000000,0:"), "OK");
    // A read running off the end of memory returns the part that exists.
    EXPECT_EQ(client->command("m200000fe,8"), "feff");
    EXPECT_EQ(client->command("m10000000,4"), "E01");
    EXPECT_EQ(client->command("M200000ff,2:0102"), "E01");
    // The write across the end is refused entirely: the last byte was not changed to 01.
    EXPECT_EQ(target.ram[0xff], 0xff);
}

TEST_F(GdbServerTest, MalformedPacketsGetErrorsAndTheServerGoesOn) {
    start();
    // Each entry is a known command with a bad argument, so the answer is E01. The address
    // 120000000 does not fit in 32 bits and must not be cut down to the valid 20000000; thread 2
    // does not exist on a target without a kernel.
    for (const char* bad : {"m",
                            "mzz,4",
                            "m20000000",
                            "m20000000,",
                            "m20000000,0",
                            "m120000000,4",
                            "M20000000,4:zz",
                            "M20000000,2:0102ff",
                            "M20000000,1:1",
                            "M20000000,1",
                            "X20000000,2:a",
                            "X20000000,1:}",
                            "p",
                            "pzz",
                            "P",
                            "P4",
                            "P4=12",
                            "P4=zzzzzzzz",
                            "Z0",
                            "Z0,zz,2",
                            "Z1,100",
                            "z0,",
                            "vCont;x",
                            "vCont;",
                            "qRcmd,zz",
                            "Hgzz",
                            "Hg2",
                            "T2",
                            "Cxx",
                            "c10zz",
                            "G12"}) {
        EXPECT_EQ(client->command(bad), "E01") << bad;
    }
    // An empty reply is the protocol's way to say "not supported", which differs from an error in
    // a packet the server does know.
    for (const char* unknown : {"Z5,20000000,4", "bs", "bc", "vMustReplyEmpty", "qOffsets", "!", "y", ""}) {
        EXPECT_EQ(client->command(unknown), "") << unknown;
    }
    // The pc has not moved, so none of the malformed resume packets, such as "c10zz" or "vCont;x",
    // ran an instruction.
    EXPECT_EQ(target.pc(), 0x100u);
    EXPECT_EQ(client->command("qC"), "QC01");
}

TEST_F(GdbServerTest, OversizedPacketIsAnsweredWithAnError) {
    start();
    EXPECT_EQ(client->command("M20000000,1:" + std::string(GdbServer::kMaxPacket + 10, '0')), "E01");
    EXPECT_EQ(target.ram[0], 0x00);
    EXPECT_EQ(client->command("qC"), "QC01");
}

TEST_F(GdbServerTest, PartialPacketTimesOut) {
    start(std::chrono::milliseconds(100));
    client->send_raw("$m2000");
    // No '#' comes, so after 100 ms the server gives up on the fragment and asks for the packet
    // again. The next command shows that the fragment is not joined to what follows.
    EXPECT_EQ(client->read_byte(), '-');
    EXPECT_EQ(client->command("m20000001,1"), "01");
}

TEST_F(GdbServerTest, AnswersThreadAndAttachQueries) {
    start();
    EXPECT_EQ(client->command("qAttached"), "1");
    EXPECT_EQ(client->command("qfThreadInfo"), "m01");
    EXPECT_EQ(client->command("qsThreadInfo"), "l");
    for (const char* ok : {"Hg0", "Hc-1", "Hg1", "Hgp1.1", "T1"}) {
        EXPECT_EQ(client->command(ok), "OK") << ok;
    }
}

TEST_F(GdbServerTest, ListsSelectsAndDescribesTheTargetsThreads) {
    target.kernel = {{1, "idle", "pending, priority 15"}, {2, "main", "running, priority 7"}, {0x1c, "a<b", "x&y"}};
    target.current = target.selected = 2;
    start();
    EXPECT_EQ(client->command("qfThreadInfo"), "m01,02,1c");
    EXPECT_EQ(client->command("qC"), "QC02");
    // The extra info travels as hex of the plain "name: description"; the thread list below is
    // XML, where '<' and '&' must be escaped.
    EXPECT_EQ(client->command("qThreadExtraInfo,1c"), hex("a<b: x&y"));
    EXPECT_EQ(client->command("qXfer:threads:read::0,fff"),
              "l<?xml version=\"1.0\"?>\n<threads>\n"
              "  <thread id=\"01\" core=\"0\" name=\"idle\">pending, priority 15</thread>\n"
              "  <thread id=\"02\" core=\"0\" name=\"main\">running, priority 7</thread>\n"
              "  <thread id=\"1c\" core=\"0\" name=\"a&lt;b\">x&amp;y</thread>\n</threads>\n");
    // Offset 8 and length 4 cut "rsio" out of "<?xml version", and the leading 'm' says there is
    // more.
    EXPECT_EQ(client->command("qXfer:threads:read::8,4"), "mrsio");
    for (const char* bad : {"T7", "Hg7", "qThreadExtraInfo,7", "Hx1"}) EXPECT_EQ(client->command(bad), "E01") << bad;
    // Hg picks the thread whose registers the debugger reads; any stop goes
    // back to the current one, whose registers the stop reply carries.
    EXPECT_EQ(client->command("Hg1c"), "OK");
    // The selected thread is not the current one, so the fake answers 0x3000 + 15 = 0x300f.
    EXPECT_EQ(client->command("p0f"), "0f300000");
    EXPECT_EQ(client->command("T1c"), "OK");
    // The step names thread 1c, but the core executes its current thread: the pc goes from 0x100
    // to 0x102 and the reply names thread 02.
    EXPECT_EQ(client->command("vCont;s:1c;c"), "T050d:0d100000;0f:02010000;thread:02;");
    EXPECT_EQ(client->command("p0f"), "02010000");
    EXPECT_EQ(client->command("Hg1"), "OK");
    EXPECT_EQ(client->command("?"), "T050d:0d100000;0f:02010000;thread:02;");
}

TEST_F(GdbServerTest, WatchpointsOfEveryKindReachTheTargetAndTheirStopsNameTheAddress) {
    target.watch_at = 0x104;
    start();
    EXPECT_EQ(client->command("Z2,20000010,4"), "OK");
    EXPECT_EQ(client->command("Z3,20000020,1"), "OK");
    EXPECT_EQ(client->command("Z4,20000031,3"), "OK");
    using K = Watchpoint::Kind;
    EXPECT_EQ(
        target.watchpoints,
        (std::vector<Watchpoint>{{K::Write, 0x20000010, 4}, {K::Read, 0x20000020, 1}, {K::Access, 0x20000031, 3}}));
    EXPECT_EQ(client->command("z3,20000020,1"), "OK");
    // Removing a watchpoint that is not there succeeds, so a repeated packet does no harm.
    EXPECT_EQ(client->command("z3,20000020,1"), "OK");  // already gone
    // Refused are an empty range, one that runs over the top of the address space (0xffffffff + 2)
    // and an address that is not hex. None of them reaches the target's list, which stays at two.
    for (const char* bad : {"Z2,20000010,0", "Z4,ffffffff,2", "Z2,zz,4"}) EXPECT_EQ(client->command(bad), "E01") << bad;
    EXPECT_EQ(target.watchpoints.size(), 2u);
    // Stopped right after the access; GDB's step to complete it executes nothing.
    EXPECT_EQ(client->command("c"), "T05awatch:20000031;0d:0d100000;0f:06010000;thread:01;");
    // The pc is still 0x106: this step is answered without running the target. The next one really
    // executes and gives 0x108.
    EXPECT_EQ(client->command("s"), "T050d:0d100000;0f:06010000;thread:01;");
    EXPECT_EQ(client->command("s"), "T050d:0d100000;0f:08010000;thread:01;");
    EXPECT_EQ(client->command("z4,20000031,3"), "OK");
    EXPECT_EQ(target.watchpoints, (std::vector<Watchpoint>{{K::Write, 0x20000010, 4}}));
}

TEST_F(GdbServerTest, WatchpointsAreUnsupportedWhereTheTargetCannotWatch) {
    target.can_watch = false;
    start();
    // Empty rather than E01, which tells GDB the feature is missing. Breakpoints do not depend on
    // it and still work.
    EXPECT_EQ(client->command("Z2,20000010,4"), "");
    EXPECT_EQ(client->command("Z0,110,2"), "OK");
}

TEST(WatchpointTest, TriggersOnOverlappingAccessesOfItsKind) {
    using K = Watchpoint::Kind;
    // Ranges trigger when they share at least one byte: 4 bytes at 0xfe reach 0x101 and hit a
    // watch at 0x100, while 4 bytes at 0xfc end at 0xff and miss. The last case ends at 2^32,
    // where a 32-bit end address would wrap to 0.
    struct Case {
        Watchpoint w;
        bool write;
        uint32_t at;
        unsigned size;
        bool triggers;
    } cases[] = {
        {{K::Write, 0x100, 4}, true, 0x100, 4, true},
        {{K::Write, 0x100, 4}, false, 0x100, 4, false},
        {{K::Read, 0x100, 4}, false, 0x103, 1, true},
        {{K::Read, 0x100, 4}, true, 0x100, 4, false},
        {{K::Access, 0x100, 4}, true, 0xfe, 4, true},
        {{K::Access, 0x100, 4}, false, 0x104, 4, false},
        {{K::Access, 0x100, 4}, false, 0xfc, 4, false},
        {{K::Write, 0x102, 1}, true, 0x100, 4, true},
        {{K::Access, 0xfffffffe, 2}, true, 0xffffffff, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.w.triggered_by(c.write, c.at, c.size), c.triggers)
            << c.w.addr << "+" << c.w.length << " by " << c.at << "+" << c.size;
}

TEST_F(GdbServerTest, StepsAndStopsAtBreakpoints) {
    target.exit_at = 0x200;
    start();
    EXPECT_EQ(client->command("s"), "T050d:0d100000;0f:02010000;thread:01;");
    EXPECT_EQ(client->command("vCont?"), "vCont;c;C;s;S");
    // The first action that fits the thread wins: thread 1 is stepped from 0x102 to 0x104, and the
    // "c" after it does not apply.
    EXPECT_EQ(client->command("vCont;s:1;c"), "T050d:0d100000;0f:04010000;thread:01;");
    EXPECT_EQ(client->command("Z0,110,2"), "OK");
    EXPECT_EQ(client->command("Z1,121,2"), "OK");  // the Thumb bit is not part of it
    EXPECT_EQ(client->command("c"), "T050d:0d100000;0f:10010000;thread:01;");
    // Going on from a breakpoint leaves it; a resume with a signal drops it.
    EXPECT_EQ(client->command("vCont;C05:1"), "T050d:0d100000;0f:20010000;thread:01;");
    // Set as 121 and removed as 120: both name the same breakpoint once the Thumb bit is off. If
    // it were still there, the run from 0x120 would simply leave it, and only the later exit shows
    // the program's end.
    EXPECT_EQ(client->command("z1,120,2"), "OK");
    EXPECT_EQ(client->command("c"), "W00");
}

TEST_F(GdbServerTest, ContinueWithAnAddressAndRemovedBreakpoints) {
    target.exit_at = 0x200;
    target.exit_status = 3;
    start();
    EXPECT_EQ(client->command("Z0,150,2"), "OK");
    // The address replaces the pc before the run: it starts at 0x140 and stops at 0x150. After the
    // breakpoint is removed the same packet runs on to the exit at 0x200.
    EXPECT_EQ(client->command("c140"), "T050d:0d100000;0f:50010000;thread:01;");
    EXPECT_EQ(client->command("z0,150,2"), "OK");
    EXPECT_EQ(client->command("c140"), "W03");
    // The program is gone: nothing runs any more, the stop stays the exit.
    EXPECT_EQ(client->command("s"), "W03");
    EXPECT_EQ(client->command("?"), "W03");
    GdbServer::SessionEnd end = end_session();
    EXPECT_EQ(end.how, GdbServer::End::Exited);
    EXPECT_EQ(end.status, 3);
}

TEST_F(GdbServerTest, FirmwareBkptStopsAtItAndContinueGoesPast) {
    target.bkpt_at = 0x108;
    target.exit_at = 0x120;
    start();
    EXPECT_EQ(client->command("c"), "T050d:0d100000;0f:08010000;thread:01;");
    // The fake does not get past a BKPT by itself, so the server moves the pc from 0x108 to 0x10a,
    // and that move is the whole step.
    EXPECT_EQ(client->command("s"), "T050d:0d100000;0f:0a010000;thread:01;");
    EXPECT_EQ(client->command("c104"), "T050d:0d100000;0f:08010000;thread:01;");
    // With the pc moved elsewhere the BKPT is not skipped: it stops again.
    EXPECT_EQ(client->command("P0f=06010000"), "OK");
    EXPECT_EQ(client->command("c"), "T050d:0d100000;0f:08010000;thread:01;");
    EXPECT_EQ(client->command("c"), "W00");
}

TEST_F(GdbServerTest, LockupStopsWithSigsegv) {
    target.lockup_at = 0x104;
    start();
    // 0b is signal 11, SIGSEGV, and the pc stays at the address of the lockup.
    EXPECT_EQ(client->command("c"), "T0b0d:0d100000;0f:04010000;thread:01;");
}

TEST_F(GdbServerTest, InterruptByteStopsARun) {
    target.loop_at = 0x1fe;
    target.loop_to = 0x100;
    start();
    client->send_raw(framed("vCont;c"));
    EXPECT_EQ(client->read_byte(), '+');
    // Gives the run time to start, so that the byte arrives while the target is executing and is
    // picked up by the poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client->send_raw("\x03");
    std::string reply = client->read_packet();
    EXPECT_EQ(reply.substr(0, 3), "T02") << reply;
    // An interrupt right behind the packet, in the same segment, still counts.
    client->send_raw(framed("c") + "\x03");
    EXPECT_EQ(client->read_byte(), '+');
    reply = client->read_packet();
    EXPECT_EQ(reply.substr(0, 3), "T02") << reply;
    // A stray interrupt while stopped changes nothing.
    client->send_raw("\x03");
    // Had the stray byte caused a stop reply, that packet would be read here in place of r0.
    EXPECT_EQ(client->command("p0"), "00100000");
}

TEST_F(GdbServerTest, HangUpDuringARunEndsTheSession) {
    target.loop_at = 0x1fe;
    target.loop_to = 0x100;
    start();
    client->send_raw(framed("c"));
    EXPECT_EQ(client->read_byte(), '+');
    // The program loops for good, so the session can end only if the poll notices the closed
    // connection; otherwise get() would block.
    EXPECT_EQ(end_session().how, GdbServer::End::Disconnected);
}

TEST_F(GdbServerTest, MonitorCommandsAnswerWithConsoleOutput) {
    start();
    EXPECT_EQ(client->command("s"), "T050d:0d100000;0f:02010000;thread:01;");
    // Console text comes in an 'O' packet as hex, and the command's own result follows in a second
    // packet, which has to be read too or it would be taken for the next reply.
    EXPECT_EQ(client->command("qRcmd," + hex("reset")), fmt::format("O{}", hex("Resetting target\n")));
    EXPECT_EQ(client->read_packet(), "OK");
    EXPECT_EQ(target.resets, 1);
    EXPECT_EQ(target.pc(), 0x100u);
    EXPECT_EQ(client->command("qRcmd," + hex("halt")), fmt::format("O{}", hex("Target halted\n")));
    EXPECT_EQ(client->read_packet(), "OK");
    std::string unknown = client->command("qRcmd," + hex("frobnicate"));
    EXPECT_EQ(unknown[0], 'O');
    // An unknown monitor command is explained in the console text and still ends in OK, not in an
    // error packet.
    EXPECT_EQ(client->read_packet(), "OK");
}

TEST_F(GdbServerTest, DetachAndKillEndTheSession) {
    start();
    EXPECT_EQ(client->command("D"), "OK");
    EXPECT_EQ(client->read_byte(), -1);
    EXPECT_EQ(session.get().how, GdbServer::End::Detached);

    // One serve() call handles one session. The same server then takes the next client on the same
    // port, and the future is free for reuse because get() emptied it.
    session = std::async(std::launch::async, [this] { return server->serve(); });
    client.emplace(server->port());
    client->send_raw(framed("k"));
    // A kill is acknowledged but gets no reply packet, unlike the detach above; the connection
    // just closes.
    EXPECT_EQ(client->read_byte(), '+');
    EXPECT_EQ(client->read_byte(), -1);
    EXPECT_EQ(session.get().how, GdbServer::End::Killed);
}

TEST_F(GdbServerTest, SecondClientIsRefusedWhileOneIsAttached) {
    start();
    EXPECT_EQ(client->command("qC"), "QC01");
    Client second(server->port());
    // Connecting succeeds even for the client that is turned away: the refusal is the server
    // closing the connection, seen below as a failed read.
    ASSERT_TRUE(second.connected());
    EXPECT_EQ(client->command("qC"), "QC01");  // the server polls for it meanwhile
    EXPECT_EQ(second.read_byte(), -1);
    EXPECT_EQ(client->command("m20000002,1"), "02");
}

}  // namespace
}  // namespace sim
