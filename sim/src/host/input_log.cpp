/*
 * Keeps the whole log in one fixed-size shared mapping made by the constructor, which later forks
 * inherit, so what one process appends the others can read. Inputs fill an array of entries and
 * pipe bytes a second array behind it, each with its own count in the header. No lock guards those
 * counts, so callers have to keep to one writer at a time, which hold_session() and
 * holds_session() let them track.
 */
#include "host/input_log.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace sim {

// The shared block: the header, then `capacity_` entries, then as many
// stream bytes (16 bits each, for EOF). One
// process writes at a time (the session's holder); readers are its
// replaying forks, which read what was written before they ran.
struct InputLog::Shared {
    uint64_t entries;
    uint64_t stream_bytes;
    uint64_t history_end;
    pid_t holder;
    Entry* entry(size_t index) { return reinterpret_cast<Entry*>(this + 1) + index; }
    const Entry* entry(size_t index) const { return reinterpret_cast<const Entry*>(this + 1) + index; }
};

InputLog::InputLog(size_t capacity) : capacity_(capacity) {
    bytes_ = sizeof(Shared) + capacity * (sizeof(Entry) + sizeof(uint16_t));
    // Pages are only backed once written.
    void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error(std::string("--reverse: input log: ") + std::strerror(errno));
    shared_ = new (p) Shared{0, 0, 0, ::getpid()};
}

InputLog::~InputLog() {
    if (shared_) ::munmap(shared_, bytes_);
}

bool InputLog::append(uint64_t step, uint64_t cycle, Kind kind, std::string_view data, uint8_t button) {
    // Rounds up: 50 bytes of text take (50 + 21) / 22 = 3 entries, holding 22, 22 and 6 bytes.
    // Empty text takes none, and the call still returns true.
    const size_t pieces = kind == Kind::Keys || kind == Kind::Text ? (data.size() + kDataBytes - 1) / kDataBytes : 1;
    if (shared_->entries + pieces > capacity_) return false;
    for (size_t i = 0; i < pieces; ++i) {
        Entry& e = *shared_->entry(shared_->entries + i);
        e = Entry{step, cycle, kind, button, {}};
        if (kind == Kind::Keys || kind == Kind::Text) {
            std::string_view piece = data.substr(i * kDataBytes, kDataBytes);
            e.length = uint8_t(piece.size());
            std::memcpy(e.data, piece.data(), piece.size());
        }
    }
    // Raised only once every piece is filled in, so size() doesn't count a half-written input.
    shared_->entries += pieces;
    return true;
}

size_t InputLog::size() const { return shared_->entries; }

const InputLog::Entry& InputLog::operator[](size_t index) const { return *shared_->entry(index); }

void InputLog::truncate(size_t kept, uint64_t step) {
    shared_->entries = std::min<uint64_t>(shared_->entries, kept);
    // Assigned outright because the end may move back here, whereas reached() can only raise it.
    shared_->history_end = step;
}

bool InputLog::append_stream(int byte) {
    if (shared_->stream_bytes == capacity_) return false;
    // One past the last entry is where the stream array starts. Its 16-bit elements keep EOF
    // distinct from the byte 0xFF.
    auto* bytes = reinterpret_cast<int16_t*>(shared_->entry(capacity_));
    bytes[shared_->stream_bytes++] = int16_t(byte);
    return true;
}

int InputLog::stream(size_t index) const {
    if (index >= shared_->stream_bytes) return kNotRead;
    return reinterpret_cast<const int16_t*>(shared_->entry(capacity_))[index];
}

void InputLog::reached(uint64_t step) { shared_->history_end = std::max(shared_->history_end, step); }

uint64_t InputLog::history_end() const { return shared_->history_end; }

void InputLog::hold_session() { shared_->holder = ::getpid(); }

// A forked child has its own pid, so it doesn't hold the session until it calls hold_session().
bool InputLog::holds_session() const { return shared_->holder == ::getpid(); }

}  // namespace sim
