/*
 * Joins text that arrives in arbitrary pieces into lines: with prefix "[2] ", writing "ab" and
 * then "c\nd" emits "[2] abc\n" and keeps "d".
 */
#include "host/prefixed_lines.h"

namespace sim {

void PrefixedLines::write(std::string_view text) {
    for (size_t newline; (newline = text.find('\n')) != std::string_view::npos; text.remove_prefix(newline + 1)) {
        std::string line = prefix_ + line_;
        line.append(text.substr(0, newline + 1));
        line_.clear();
        out_(line);
    }
    line_.append(text);
}

void PrefixedLines::finish() {
    if (line_.empty()) return;
    out_(prefix_ + line_ + "\n");
    line_.clear();
}

}  // namespace sim
