// The host's line discipline. The terminal is in raw mode, so the echo
// goes out as plain text: "\b \b" rubs out one character cell.
#include "host/line_editor.h"

namespace sim {

namespace {
constexpr uint8_t kCtrlC = 0x03, kCtrlD = 0x04, kBackspace = 0x08, kTab = 0x09, kCtrlU = 0x15, kEsc = 0x1B,
                  kDelete = 0x7F;

bool continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }
}  // namespace

void LineEditor::erase_last(Result& out) {
    if (line_.empty()) return;
    // One character is one UTF-8 sequence: its continuation bytes and its lead.
    while (line_.size() > 1 && continuation(line_.back())) line_.pop_back();
    line_.pop_back();
    out.echo += "\b \b";
}

void LineEditor::key(uint8_t key, Result& out) {
    const bool after_cr = after_cr_;
    after_cr_ = false;
    switch (escape_) {
    case Escape::Start: escape_ = key == '[' || key == 'O' ? Escape::Sequence : Escape::None; return;
    case Escape::Sequence:
        if (key >= 0x40 && key <= 0x7E) escape_ = Escape::None;  // the final byte
        return;
    case Escape::None: break;
    }
    switch (key) {
    case '\n':
        if (after_cr) return;  // the LF of CR LF
        [[fallthrough]];
    case '\r':
        after_cr_ = key == '\r';
        out.echo += '\n';
        out.send += line_ + '\n';
        line_.clear();
        return;
    case kBackspace:
    case kDelete: erase_last(out); return;
    case kCtrlU:
        while (!line_.empty()) erase_last(out);
        return;
    case kCtrlC:
        out.echo += "^C\n";
        line_.clear();
        return;
    case kCtrlD:  // as a terminal's end of file: what is typed goes, without a line end
        out.send += line_;
        line_.clear();
        return;
    case kEsc: escape_ = Escape::Start; return;
    default:
        if (key < 0x20 && key != kTab) return;
        line_ += char(key);
        out.echo += char(key);
    }
}

}  // namespace sim
