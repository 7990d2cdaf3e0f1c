// Several boards' consoles on one output: each board's text goes out in
// whole lines, each prefixed with the board's tag ("[2] "), so that one
// board's partial line never runs into another's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace sim {

class PrefixedLines {
public:
    PrefixedLines(std::string prefix, std::function<void(std::string_view)> out)
        : prefix_(std::move(prefix)), out_(std::move(out)) {}
    ~PrefixedLines() { finish(); }
    PrefixedLines(const PrefixedLines&) = delete;
    PrefixedLines& operator=(const PrefixedLines&) = delete;

    void write(std::string_view text);
    // A last line left without its newline goes out with one.
    void finish();

private:
    std::string prefix_;
    std::function<void(std::string_view)> out_;
    std::string line_;
};

}  // namespace sim
