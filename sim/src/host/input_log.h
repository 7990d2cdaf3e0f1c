// What the board received from outside during a recorded run, so that a
// replay from a checkpoint receives it again at the same moment: keys from
// a terminal or pseudo-terminal and a debugger's buttons and console text,
// each at the debug step and cycle it was taken, and the bytes read from a
// pipe, in order. Scripts, --press and files held in memory need no log:
// a checkpoint's copy of the process has them.
//
// The log lives in memory shared by every process of a reverse session
// (checkpoints are forks of the past, which must see what came later), made
// before the first fork. Only the process that has caught up with the
// furthest point of the run (the "end of history") takes input from
// outside; the others replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/types.h>

namespace sim {

class InputLog {
public:
    enum class Kind : uint8_t { Keys, Text, Press, Release };
    // One input, taken at debug step `step`; it reaches the board at `cycle`.
    struct Entry {
        uint64_t step;
        uint64_t cycle;
        Kind kind;
        uint8_t length;  // of data, for Keys and Text; the button for Press and Release
        uint8_t data[22];
    };
    static constexpr size_t kDataBytes = sizeof(Entry::data);

    // Room for `capacity` entries and as many pipe bytes; throws
    // std::runtime_error when the memory cannot be had.
    explicit InputLog(size_t capacity = size_t{1} << 20);
    ~InputLog();
    InputLog(const InputLog&) = delete;
    InputLog& operator=(const InputLog&) = delete;

    // Appends, splitting data longer than an entry into several; false
    // (nothing appended) once the log is full.
    bool append(uint64_t step, uint64_t cycle, Kind kind, std::string_view data, uint8_t button = 0);
    size_t size() const;
    const Entry& operator[](size_t index) const;
    // The session goes on from debug step `step`, in the past, with the
    // entries from `kept` on no longer its history: a debugger's input there
    // starts a new one.
    void truncate(size_t kept, uint64_t step);

    // A byte read from the pipe (EOF: the pipe ended), and the one read at
    // `index` in an earlier pass: kNotRead if none was.
    static constexpr int kNotRead = -2;
    bool append_stream(int byte);
    int stream(size_t index) const;

    // The furthest debug step the session has reached, and this process
    // as the one that holds the session now.
    void reached(uint64_t step);
    uint64_t history_end() const;
    void hold_session();
    bool holds_session() const;

private:
    struct Shared;
    Shared* shared_ = nullptr;
    size_t bytes_ = 0;
    size_t capacity_;
};

}  // namespace sim
