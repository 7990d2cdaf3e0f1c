// The lockstep comparison in compiled code. QEMU's -d in_asm,cpu log is
// reduced once to the states that count (extract); nrf52sim's --trace insn
// is then compared with them instruction by instruction (compare), with the
// rules below, and reports the first difference with its context. When both
// logs hold the FP registers (QEMU's -d fpu, nrf52sim's --trace fp), S0-S31
// and FPSCR are compared as well.
//
// What the two logs record differently but means the same is dropped:
// - a state with EPSR.T clear, logged by QEMU for the "instruction" at a BX
//   target with bit 0 clear that then raises INVSTATE (it never executes);
// - an instruction whose fetch faults, which nrf52sim logs as <unreadable>
//   while QEMU raises the fault during translation and logs nothing;
// - a repeat of an identical state, which QEMU logs when it abandons and
//   restarts a one-instruction block (exit requests from its I/O thread).
// What ExceptionTaken() leaves UNKNOWN on ARMv7-M, R0-R3, R12 and the APSR,
// QEMU keeps at their interrupted values while a core that tail-chains keeps
// the previous handler's; handlers never read them, so after an exception
// entry such a register is skipped until both sides agree on it again. So
// are S0-S15 and FPSCR: after stacking them eagerly (FPCCR.LSPEN clear) QEMU
// clears them, as ARMv8-M does, where ARMv7-M's PushStack leaves them as
// they were.
//
//   lockstep_compare extract QEMU_LOG STATES
//   lockstep_compare compare STATES SIM_TRACE
// compare prints the report of the first difference (status 1), if any,
// then "compared N": the instructions that agreed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kThumb = 1u << 24, kIpsr = 0x1FF, kApsr = 0xF8000000u | 0x000F0000u;
// Register slots: R0-R15, then S0-S31 and FPSCR when the log has them.
constexpr unsigned kCoreRegs = 16, kAllRegs = 16 + 32 + 1;
constexpr unsigned kApsrSlot = kAllRegs, kContext = 6;
constexpr unsigned kUnknownAfterEntry[] = {0, 1, 2, 3, 12};

std::string reg_name(unsigned i) {
    static const char* const core[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                         "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
    if (i < kCoreRegs) return core[i];
    if (i == kAllRegs - 1) return "fpscr";
    char name[16];
    std::snprintf(name, sizeof name, "s%u", i - kCoreRegs);
    return name;
}

struct State {
    std::array<uint32_t, kAllRegs> regs{};
    unsigned count = kCoreRegs;  // kAllRegs with the FP registers
    uint32_t xpsr = 0;
    std::string text;
    bool same_values(const State& o) const {
        const unsigned n = std::min(count, o.count);
        return std::equal(regs.begin(), regs.begin() + n, o.regs.begin()) && xpsr == o.xpsr;
    }
};

// The whole file in one read: the logs run to hundreds of megabytes.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        std::fprintf(stderr, "lockstep_compare: cannot read %s\n", path);
        std::exit(2);
    }
    std::string data(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) {
        std::fprintf(stderr, "lockstep_compare: cannot read %s\n", path);
        std::exit(2);
    }
    return data;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Eight lower-case hex digits at s[pos].
bool hex8(std::string_view s, size_t pos, uint32_t& value) {
    if (pos + 8 > s.size()) return false;
    value = 0;
    for (size_t i = 0; i < 8; ++i) {
        const int d = hex_digit(s[pos + i]);
        if (d < 0) return false;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

bool literal(std::string_view s, size_t pos, std::string_view text) { return s.substr(pos, text.size()) == text; }

// The names of registers 0 to N-1 as a log spells them, formatted once: the
// logs hold millions of them.
template <unsigned N>
std::array<std::string, N> numbered(const char* format) {
    std::array<std::string, N> names;
    for (unsigned n = 0; n < N; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, format, n);
        names[n] = name;
    }
    return names;
}

std::string normalize(std::string_view text) {
    std::string out;
    std::istringstream words{std::string(text)};
    for (std::string w; words >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
}

// QEMU's register dump: four rows "R00=xxxxxxxx R01=..." then "XPSR=xxxxxxxx".
bool qemu_dump_at(std::string_view log, size_t pos, State& s, size_t& end) {
    static const auto names = numbered<16>("R%02u=");
    for (unsigned n = 0; n < 16; ++n) {
        if (!literal(log, pos, names[n]) || !hex8(log, pos + 4, s.regs[n])) return false;
        pos += 12;
        const char sep = n % 4 == 3 ? '\n' : ' ';
        if (pos >= log.size() || log[pos] != sep) return false;
        ++pos;
    }
    if (!literal(log, pos, "XPSR=") || !hex8(log, pos + 5, s.xpsr)) return false;
    end = pos + 13;
    // -d fpu: "s00=xxxxxxxx s01=xxxxxxxx d00=<16 digits>" for each pair, then "FPSCR: xxxxxxxx".
    size_t fp = log.find('\n', end);
    if (fp == std::string_view::npos || !literal(log, fp + 1, "s00=")) return true;
    ++fp;
    static const auto fp_names = numbered<32>("s%02u=");
    for (unsigned n = 0; n < 32; n += 2) {
        if (!literal(log, fp, fp_names[n]) || !hex8(log, fp + 4, s.regs[kCoreRegs + n]) ||
            !literal(log, fp + 13, fp_names[n + 1]) || !hex8(log, fp + 17, s.regs[kCoreRegs + n + 1]))
            return true;
        fp = log.find('\n', fp);
        if (fp == std::string_view::npos) return true;
        ++fp;
    }
    if (!literal(log, fp, "FPSCR: ") || !hex8(log, fp + 7, s.regs[kAllRegs - 1])) return true;
    s.count = kAllRegs;
    end = fp + 15;
    return true;
}

// "F S0=.. S31=.. FPSCR=..", the line --trace fp writes after an instruction's.
bool sim_fp_registers(std::string_view line, State& s) {
    if (!literal(line, 0, "F")) return false;
    size_t pos = 1;
    static const auto names = numbered<32>(" S%u=");
    for (unsigned n = 0; n < 32; ++n) {
        if (!literal(line, pos, names[n]) || !hex8(line, pos + names[n].size(), s.regs[kCoreRegs + n])) return false;
        pos += names[n].size() + 8;
    }
    if (!literal(line, pos, " FPSCR=") || !hex8(line, pos + 7, s.regs[kAllRegs - 1])) return false;
    s.count = kAllRegs;
    return true;
}

std::vector<State> qemu_states(std::string_view log) {
    std::map<uint32_t, std::string> disassembly;  // the last in_asm line of each address
    std::vector<State> states;
    size_t pos = 0;
    while (pos < log.size()) {
        size_t eol = log.find('\n', pos);
        if (eol == std::string_view::npos) eol = log.size();
        const std::string_view line = log.substr(pos, eol - pos);
        uint32_t addr;
        State s;
        size_t end;
        if (literal(line, 0, "0x") && hex8(line, 2, addr) && line.size() > 11 && line[10] == ':') {
            disassembly[addr] = normalize(line.substr(11));
        } else if (qemu_dump_at(log, pos, s, end)) {
            states.push_back(std::move(s));
            eol = log.find('\n', end);
            if (eol == std::string_view::npos) eol = log.size();
        }
        pos = eol + 1;
    }
    for (State& s : states) {
        const auto it = disassembly.find(s.regs[15]);
        s.text = it == disassembly.end() ? "?" : it->second;
    }
    return states;
}

// "I pc encoding R0=.. R12=.. SP=.. LR=.. PC=.. XPSR=.. | text"
std::optional<State> sim_state(std::string_view line) {
    static const char* const names[16] = {"R0=", "R1=", "R2=",  "R3=",  "R4=",  "R5=", "R6=", "R7=",
                                          "R8=", "R9=", "R10=", "R11=", "R12=", "SP=", "LR=", "PC="};
    uint32_t pc;
    if (!literal(line, 0, "I ") || !hex8(line, 2, pc) || line.size() < 12 || line[10] != ' ') return std::nullopt;
    size_t pos = 11;
    const size_t enc_end = line.find(' ', pos);
    if (enc_end == std::string_view::npos || enc_end == pos) return std::nullopt;
    const std::string_view encoding = line.substr(pos, enc_end - pos);
    pos = enc_end + 1;
    State s;
    for (unsigned n = 0; n < 16; ++n) {
        const size_t len = std::strlen(names[n]);
        if (!literal(line, pos, names[n]) || !hex8(line, pos + len, s.regs[n])) return std::nullopt;
        pos += len + 8;
        if (pos >= line.size() || line[pos] != ' ') return std::nullopt;
        ++pos;
    }
    if (!literal(line, pos, "XPSR=") || !hex8(line, pos + 5, s.xpsr) || !literal(line, pos + 13, " |"))
        return std::nullopt;
    std::string_view text = line.substr(pos + 15);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    s.text = std::string(encoding) + "  " + std::string(text);
    return s;
}

// The states both logs record alike (see the file comment).
template <typename Next>
class Comparable {
public:
    explicit Comparable(Next next) : next_(next) {}
    std::optional<State> operator()() {
        while (std::optional<State> s = next_()) {
            if (!(s->xpsr & kThumb) || s->text.ends_with("<unreadable>")) continue;
            if (previous_ && previous_->same_values(*s)) continue;
            previous_ = *s;
            return s;
        }
        return std::nullopt;
    }

private:
    Next next_;
    std::optional<State> previous_;
};

// The states file: per state the number of registers, the registers
// (R0-R15, then S0-S31 and FPSCR if present), xPSR, then its text.
void write_states(const char* path, const std::vector<State>& states) {
    std::ofstream out(path, std::ios::binary);
    for (const State& s : states) {
        out.write(reinterpret_cast<const char*>(&s.count), 4);
        out.write(reinterpret_cast<const char*>(s.regs.data()), 4 * s.count);
        out.write(reinterpret_cast<const char*>(&s.xpsr), 4);
        const auto len = static_cast<uint32_t>(s.text.size());
        out.write(reinterpret_cast<const char*>(&len), 4);
        out << s.text;
    }
    if (!out) {
        std::fprintf(stderr, "lockstep_compare: cannot write %s\n", path);
        std::exit(2);
    }
}

std::string hex(uint32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

std::string format_regs(const State& s) {
    std::string out;
    for (unsigned i = 0; i < s.count; ++i) out += reg_name(i) + "=" + hex(s.regs[i]) + " ";
    return out + "xpsr=" + hex(s.xpsr);
}

using History = std::deque<std::pair<size_t, State>>;

std::string context_report(const History& history) {
    std::string out = "context (QEMU, before each instruction):";
    for (const auto& [index, s] : history) {
        char head[32];
        std::snprintf(head, sizeof head, "\n  #%-8zu ", index);
        out += head + hex(s.regs[15]) + "  " + s.text + "\n             " + format_regs(s);
    }
    return out;
}

int compare(const char* states_path, const char* trace_path) {
    const std::string states = read_file(states_path);
    const std::string trace = read_file(trace_path);
    size_t qpos = 0, spos = 0;
    auto next_qemu = [&]() -> std::optional<State> {
        State s;
        if (qpos + 4 > states.size()) return std::nullopt;
        std::memcpy(&s.count, states.data() + qpos, 4);
        const size_t head = 4 + 4 * size_t{s.count} + 8;
        if (s.count > kAllRegs || qpos + head > states.size()) return std::nullopt;
        std::memcpy(s.regs.data(), states.data() + qpos + 4, 4 * s.count);
        std::memcpy(&s.xpsr, states.data() + qpos + head - 8, 4);
        uint32_t len;
        std::memcpy(&len, states.data() + qpos + head - 4, 4);
        s.text = states.substr(qpos + head, len);
        qpos += head + len;
        return s;
    };
    auto next_sim = [&]() -> std::optional<State> {
        while (spos < trace.size()) {
            size_t eol = trace.find('\n', spos);
            if (eol == std::string::npos) eol = trace.size();
            const std::string_view line(trace.data() + spos, eol - spos);
            spos = eol + 1;
            if (std::optional<State> s = sim_state(line)) {
                size_t fp_eol = trace.find('\n', spos);
                if (fp_eol == std::string::npos) fp_eol = trace.size();
                if (spos < trace.size() && sim_fp_registers({trace.data() + spos, fp_eol - spos}, *s))
                    spos = fp_eol + 1;
                return s;
            }
        }
        return std::nullopt;
    };
    // The states file holds QEMU's states already reduced.
    Comparable sim(next_sim);
    std::set<unsigned> unknown;
    History history;
    std::optional<State> previous;
    size_t count = 0;
    for (;;) {
        std::optional<State> q = next_qemu(), s = sim();
        if (!q && !s) {
            std::printf("compared %zu\n", count);
            return 0;
        }
        if (!q || !s) {
            const bool qemu_ended = !q;
            const State& other = qemu_ended ? *s : *q;
            std::printf("the %s trace ends after %zu instructions; %s goes on at pc %s: %s\n%s\ncompared %zu\n",
                        qemu_ended ? "QEMU" : "nrf52sim", count, qemu_ended ? "nrf52sim" : "QEMU",
                        hex(other.regs[15]).c_str(), other.text.c_str(), context_report(history).c_str(), count);
            return 1;
        }
        if (previous && (q->xpsr & kIpsr) != 0 && (q->xpsr & kIpsr) != (previous->xpsr & kIpsr)) {
            unknown.insert(std::begin(kUnknownAfterEntry), std::end(kUnknownAfterEntry));
            unknown.insert(kApsrSlot);
            for (unsigned i = kCoreRegs; i < kCoreRegs + 16; ++i) unknown.insert(i);
            unknown.insert(kAllRegs - 1);
        }
        if (q->same_values(*s)) {
            unknown.clear();
        } else {
            std::vector<unsigned> differing;
            const unsigned compared = std::min(q->count, s->count);
            for (unsigned i = 0; i < compared; ++i) {
                if (q->regs[i] == s->regs[i])
                    unknown.erase(i);
                else if (!unknown.count(i))
                    differing.push_back(i);
            }
            if (((q->xpsr ^ s->xpsr) & kApsr) == 0) unknown.erase(kApsrSlot);
            const uint32_t xpsr_mask = unknown.count(kApsrSlot) ? ~kApsr : ~0u;
            const bool xpsr_differs = ((q->xpsr ^ s->xpsr) & xpsr_mask) != 0;
            if (!differing.empty() || xpsr_differs) {
                std::string out = previous ? "first divergence after instruction #" + std::to_string(count - 1) +
                                                 " at " + hex(previous->regs[15]) + ": " + previous->text
                                           : "the initial states differ";
                out += "\n  next instruction: QEMU " + hex(q->regs[15]) + " " + q->text + " | nrf52sim " +
                       hex(s->regs[15]) + " " + s->text + "\n  register      QEMU  nrf52sim";
                for (unsigned i = 0; i < compared; ++i) {
                    char row[64];
                    std::snprintf(row, sizeof row, "\n  %8s  %s  %s%s", reg_name(i).c_str(), hex(q->regs[i]).c_str(),
                                  hex(s->regs[i]).c_str(),
                                  std::find(differing.begin(), differing.end(), i) != differing.end() ? "  <<" : "");
                    out += row;
                }
                char row[64];
                std::snprintf(row, sizeof row, "\n  %8s  %s  %s%s", "xpsr", hex(q->xpsr).c_str(), hex(s->xpsr).c_str(),
                              xpsr_differs ? "  <<" : "");
                out += row;
                std::printf("%s\n%s\ncompared %zu\n", out.c_str(), context_report(history).c_str(), count);
                return 1;
            }
        }
        history.emplace_back(count, *q);
        if (history.size() > kContext) history.pop_front();
        previous = q;
        ++count;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "extract") {
        std::vector<State> all = qemu_states(read_file(argv[2]));
        std::vector<State> kept;
        size_t i = 0;
        Comparable reduce([&]() -> std::optional<State> {
            if (i == all.size()) return std::nullopt;
            return std::move(all[i++]);
        });
        while (std::optional<State> s = reduce()) kept.push_back(std::move(*s));
        write_states(argv[3], kept);
        std::printf("%zu\n", kept.size());
        return 0;
    }
    if (argc == 4 && std::string_view(argv[1]) == "compare") return compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: lockstep_compare extract QEMU_LOG STATES | compare STATES SIM_TRACE\n");
    return 2;
}
