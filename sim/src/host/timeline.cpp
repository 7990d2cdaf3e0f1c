/*
 * Records a run as events stamped in cycles and renders them as one JSON text at the end. attach()
 * hooks the core's exceptions; exception() keeps a stack of open handlers and, on a return to
 * thread mode, look_at_threads() compares the kernel's thread table with the last snapshot to find
 * new, waiting, ended and switched threads. Intervals are stored when they close, so json() adds
 * the ones still open itself.
 */
#include "host/timeline.h"

#include "cpu/cpu.h"
#include "host/trace.h"

#include <fmt/core.h>

#include <set>

namespace sim {

namespace {

// Thread tracks use the pid itself as id, so pids must stay within 1 to 99 to keep clear of the
// start-up and exception tracks. SysTick, exception 15, gets track 115.
constexpr uint32_t kStartupTrack = 0, kExceptionTracks = 100, kConsoleTrack = 1000;
// The waiting and stopped statuses all lie below kRunning; status_change() relies on that order to
// tell a wake-up.
constexpr uint8_t kStopped = 0, kSleeping = 1, kMutexBlocked = 2, kReceiveBlocked = 3, kSendBlocked = 4,
                  kReplyBlocked = 5, kFlagBlockedAny = 6, kFlagBlockedAll = 7, kMboxBlocked = 8, kRunning = 9;

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uint8_t(c) < 0x20) {
            out += fmt::format("\\u{:04x}", unsigned(uint8_t(c)));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// What a thread's new status means, as an instant event's name; empty for
// nothing worth a mark (pending <-> running).
std::string status_change(uint8_t from, uint8_t to) {
    switch (to) {
    case kSleeping: return "sleep";
    case kMutexBlocked: return "mutex wait";
    case kReceiveBlocked: return "message wait (receive)";
    case kSendBlocked: return "message wait (send)";
    case kReplyBlocked: return "message wait (reply)";
    case kFlagBlockedAny:
    case kFlagBlockedAll: return "flag wait";
    case kMboxBlocked: return "mailbox wait";
    case kStopped: return "ended";
    default: return from < kRunning && to >= kRunning ? "wake-up" : "";
    }
}

}  // namespace

Timeline::Timeline(const std::vector<Image>& images, uint32_t clock_hz)
    : clock_hz_(clock_hz), kernel_(KernelThreads::find(images)) {
    tracks_[kStartupTrack] = "start-up (no thread)";
    tracks_[kConsoleTrack] = "console (UART0)";
}

void Timeline::attach(Cpu& cpu, ReadMemory read) {
    read_ = std::move(read);
    // The old hook moves into the lambda before the assignment replaces it. The lambda refers to
    // this object and to `cpu`, so both must outlive the hook.
    cpu.on_exception = [this, &cpu, previous = std::move(cpu.on_exception)](const char* what, unsigned number,
                                                                            uint32_t addr) {
        if (previous) previous(what, number, addr);
        exception(what, number, cpu.cycles(), !cpu.handler_mode());
    };
}

void Timeline::console_byte(bool tx, uint8_t byte, uint64_t cycle) {
    std::string shown = byte >= 0x20 && byte < 0x7f ? fmt::format("'{}'", char(byte)) : fmt::format("{:#04x}", byte);
    instant(kConsoleTrack, cycle, fmt::format("{} {}", tx ? "TX" : "RX", shown));
}

uint32_t Timeline::thread_track(uint32_t pid, const std::string& name) {
    // Rewritten at each look, so a reused pid shows its latest name. The entry outlives the thread
    // because its events still need it.
    tracks_[pid] = fmt::format("{} ({})", name, pid);
    return pid;
}

uint32_t Timeline::exception_track(unsigned number) {
    uint32_t track = kExceptionTracks + number;
    if (!tracks_.count(track)) tracks_[track] = handler_name(number);
    return track;
}

std::string Timeline::handler_name(unsigned number) const {
    const std::string name = number >= exc::kIrq0 && interrupt_name_ ? interrupt_name_(number - exc::kIrq0) : "";
    return name.empty() ? exception_name(number) : fmt::format("{} ({})", name, exception_name(number));
}

void Timeline::instant(uint32_t track, uint64_t at, std::string name, std::string args) {
    events_.push_back({'i', track, at, at, std::move(name), std::move(args)});
}

void Timeline::exception(const char* what, unsigned number, uint64_t now, bool to_thread) {
    std::string_view kind = what;
    auto close_innermost = [&] {
        if (handlers_.empty()) return;
        // Copied, not referenced, as pop_back() destroys the entry.
        auto [open, since] = handlers_.back();
        handlers_.pop_back();
        events_.push_back({'X', exception_track(open), since, now, handler_name(open), {}});
    };
    if (kind == "return") {
        close_innermost();
        if (to_thread) look_at_threads(now);
        return;
    }
    // A tail-chain ends one handler and starts the next in the same cycle. Entry of 11 at cycle
    // 100, tail-chain to 14 at 150 and a return at 180 give the intervals 100-150 and 150-180.
    if (kind == "tailchain") close_innermost();
    handlers_.push_back({number, now});
    // Names the track now, since json() is const and cannot add one for a handler still open at
    // the end.
    exception_track(number);
}

void Timeline::look_at_threads(uint64_t now) {
    if (!kernel_) return;
    std::vector<KernelThreads::Thread> threads = kernel_->list(read_);
    const uint32_t active = kernel_->active(read_);
    // Stays 0 when no listed thread is the active one; the time then counts as start-up.
    uint32_t running = 0;
    std::set<uint32_t> seen;
    for (const KernelThreads::Thread& t : threads) {
        seen.insert(t.pid);
        uint32_t track = thread_track(t.pid, t.name);
        auto known = threads_.find(t.pid);
        if (known == threads_.end()) {
            instant(track, now, "created", fmt::format("\"priority\": {}", t.priority));
        } else if (known->second.status != t.status) {
            std::string what = status_change(known->second.status, t.status);
            if (!what.empty()) instant(track, now, what);
        }
        threads_[t.pid] = {t.status, t.name};
        if (t.tcb == active) running = t.pid;
    }
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        // A change to kStopped seen in the table was already marked above. Erasing the entry lets
        // a reused pid count as created again.
        if (it->second.status != kStopped) instant(it->first, now, "ended");
        it = threads_.erase(it);
    }
    // A return to the same thread leaves its interval open, so it spans the handlers that
    // interrupted it.
    if (running == running_pid_) return;
    const std::string from = tracks_[running_pid_];
    if (now > running_since_)
        events_.push_back(
            {'X', running_pid_, running_since_, now, running_pid_ ? tracks_[running_pid_] : "start-up", {}});
    instant(running, now, "switch",
            fmt::format("\"from\": {}, \"to\": {}", json_string(from), json_string(tracks_[running])));
    running_pid_ = running;
    running_since_ = now;
}

// `end_cycle` must not lie before the start of an open handler, or the unsigned duration wraps.
std::string Timeline::json(uint64_t end_cycle) const {
    // At 64 MHz a cycle is 0.015625 us, which six decimals print exactly.
    const double us_per_cycle = 1e6 / clock_hz_;
    std::string out = "{\"displayTimeUnit\": \"ns\", \"traceEvents\": [\n";
    // This first element has no leading comma, so whatever follows can start with one.
    out += "  {\"name\": \"process_name\", \"ph\": \"M\", \"pid\": 1, \"args\": {\"name\": \"nRF52 DK (emulated)\"}}";
    for (const auto& [track, name] : tracks_) {
        out += fmt::format(
            ",\n  {{\"name\": \"thread_name\", \"ph\": \"M\", \"pid\": 1, \"tid\": {}, \"args\": {{\"name\": {}}}}}",
            track, json_string(name));
        out += fmt::format(
            ",\n  {{\"name\": \"thread_sort_index\", \"ph\": \"M\", \"pid\": 1, \"tid\": {}, "
            "\"args\": {{\"sort_index\": {}}}}}",
            track, track);
    }
    auto emit = [&](const Event& e) {
        std::string args = fmt::format("\"cycle\": {}", e.start);
        if (!e.args.empty()) args += ", " + e.args;
        if (e.phase == 'X')
            out += fmt::format(
                ",\n  {{\"name\": {}, \"ph\": \"X\", \"pid\": 1, \"tid\": {}, \"ts\": {:.6f}, \"dur\": {:.6f}, "
                "\"args\": {{{}, \"cycles\": {}}}}}",
                json_string(e.name), e.track, double(e.start) * us_per_cycle, double(e.end - e.start) * us_per_cycle,
                args, e.end - e.start);
        else
            out += fmt::format(
                ",\n  {{\"name\": {}, \"ph\": \"i\", \"s\": \"t\", \"pid\": 1, \"tid\": {}, \"ts\": {:.6f}, "
                "\"args\": {{{}}}}}",
                json_string(e.name), e.track, double(e.start) * us_per_cycle, args);
    };
    for (const Event& e : events_) emit(e);
    // What is still going on at the end of the run.
    for (const auto& [number, since] : handlers_)
        emit({'X', kExceptionTracks + number, since, end_cycle, handler_name(number), {}});
    // A nonzero running pid got its track in look_at_threads(), so the lookup finds it.
    if (end_cycle > running_since_) {
        auto name = tracks_.find(running_pid_);
        emit({'X', running_pid_, running_since_, end_cycle, running_pid_ ? name->second : "start-up", {}});
    }
    return out + "\n]}\n";
}

}  // namespace sim
