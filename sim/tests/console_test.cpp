// The host console: the input-script format, input fed in simulated time
// from the receiver's start at the UART's character rate, output passed
// through unchanged, and --until.
#include "host/console.h"
#include "nrf52/core_clock.h"
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace sim::test {
namespace {

// Register offsets as the datasheet numbers them, not the
// model's own constants, so that a wrong offset in the model shows here.
constexpr uint32_t TASKS_STARTRX = 0x000, TASKS_STOPRX = 0x004, EVENTS_RXDRDY = 0x108, ERRORSRC = 0x480, ENABLE = 0x500,
                   RXD = 0x518, BAUDRATE = 0x524;

// Delays are milliseconds at 64000 cycles each, so 1.5 gives 96000 and the smallest step, 0.001,
// gives 64. One space or tab ends the delay and further blanks belong to the text, while a CR
// before the line end is dropped. The \0 row needs an explicit length, or the expected string
// would stop at the NUL. The last row adds up to 999999999999.999 ms, one step below the total
// that ErrorsNameTheLine expects to be refused.
TEST(InputScript, Parses) {
    const struct {
        const char* script;
        std::vector<ScriptStep> steps;
    } table[] = {
        {"0 abc\n", {{0, "abc"}}},
        {"1.5 x\\n", {{96000, "x\n"}}},
        {"0.001 y", {{64, "y"}}},
        {"250\n10 z\n", {{16000000, ""}, {640000, "z"}}},
        {"# a comment\n\n   \n2\t two words \r\n", {{128000, " two words "}}},
        {"0 \\x41\\t\\\\\\e\\0\\r", {{0, std::string("A\t\\\x1b\0\r", 6)}}},
        {"3 ", {{192000, ""}}},
        {"0 \\@press 1", {{0, "@press 1"}}},
        {"999999999999.998\n0.001 a", {{63999999999999872, ""}, {64, "a"}}},  // the longest script
    };
    for (const auto& row : table) {
        auto steps = parse_input_script(row.script, "s", kCoreClock);
        // Fatal on purpose: the loop indexes both lists by the same i.
        ASSERT_EQ(steps.size(), row.steps.size()) << row.script;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].delay_cycles, row.steps[i].delay_cycles) << row.script;
            EXPECT_EQ(steps[i].text, row.steps[i].text) << row.script;
        }
    }
}

// Scripts number buttons from 1 and steps from 0, so @press 1 yields button 0 and @release 4
// yields button 3. A board step carries no text, and its delay is converted like that of a text
// line: 5 ms is 320000 cycles.
TEST(InputScript, ButtonAndPowerCutSteps) {
    auto steps = parse_input_script("5 @press 1\n0.5 @release 4\n2 @power-cut\n", "s", kCoreClock);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].delay_cycles, 320000u);
    ASSERT_TRUE(steps[0].button);
    EXPECT_EQ(steps[0].button->button, 0u);
    EXPECT_TRUE(steps[0].button->pressed);
    EXPECT_EQ(steps[0].text, "");
    ASSERT_TRUE(steps[1].button);
    EXPECT_EQ(steps[1].button->button, 3u);
    EXPECT_FALSE(steps[1].button->pressed);
    EXPECT_FALSE(steps[1].power_cut);
    EXPECT_TRUE(steps[2].power_cut);
    EXPECT_FALSE(steps[2].button);
}

// Each step fills only the field of its own kind. The readings are optionals, and an empty one
// never equals a number, so these comparisons also prove that the value is present.
TEST(InputScript, TemperatureAndHumiditySteps) {
    auto steps = parse_input_script("5 @temperature 40.5\n1 @temperature -12\n2 @humidity 41\n", "s", kCoreClock);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].temperature, 40.5);
    EXPECT_EQ(steps[1].temperature, -12.0);
    EXPECT_EQ(steps[2].humidity, 41.0);
    EXPECT_FALSE(steps[2].temperature);
    EXPECT_FALSE(steps[0].button);
    EXPECT_EQ(steps[0].text, "");
}

TEST(InputScript, AnalogSteps) {
    auto steps = parse_input_script("5 @analog AIN7 1.25\n1 @analog VDD 2.8\n", "s", kCoreClock);
    ASSERT_EQ(steps.size(), 2u);
    // Both must hold a value before the lines below dereference them.
    ASSERT_TRUE(steps[0].analog && steps[1].analog);
    EXPECT_EQ(steps[0].analog->input, "AIN7");
    EXPECT_EQ(steps[0].analog->volts, 1.25);
    EXPECT_EQ(steps[1].analog->input, "VDD");
    EXPECT_TRUE(steps[1].board_step());
}

TEST(InputScript, ErrorsNameTheLine) {
    const struct {
        const char* script;
        const char* error;
    } table[] = {
        {"hello", "in.txt:1: expected a delay"},
        {"# ok\n5x", "in.txt:2: expected a space or tab"},
        {"1.2345 x", "in.txt:1: a delay has at most three decimals"},
        {"1. x", "in.txt:1: expected digits after the decimal point"},
        {"0 ok\n1 \\q", "in.txt:2: unknown escape \\q"},
        {"1 \\x4", "in.txt:1: \\x needs two hex digits"},
        {"1 a\\", "in.txt:1: a backslash ends the line"},
        {"1234567890123 a", "in.txt:1: the delay is too long"},
        {"1 @push 1", "in.txt:1: expected @press N, @release N or @power-cut"},
        {"1 @press 5", "in.txt:1: no button '5'"},
        {"1 @release", "in.txt:1: expected @press N, @release N or @power-cut"},
        {"1 @press 12", "in.txt:1: no button '12'"},
        {"1 @temperature warm", "in.txt:1: expected @temperature C"},
        {"1 @temperature 20C", "in.txt:1: expected @temperature C"},
        {"1 @temperature nan", "in.txt:1: expected @temperature C"},
        {"1 @humidity damp", "in.txt:1: expected @humidity P"},
        {"1 @analog AIN8 1", "in.txt:1: expected @analog INPUT V"},
        {"1 @analog AIN0", "in.txt:1: expected @analog INPUT V"},
        {"1 @analog VDD 3V", "in.txt:1: expected @analog INPUT V"},
        // Once summed as modulo 2^64, 289 such pauses wrapped round.
        {"999999999999\n999999999999\n", "in.txt:2: the delays so far add up to more than"},
        {"999999999999.999\n0.001 a", "in.txt:2: the delays so far add up to more than"},
    };
    for (const auto& row : table) {
        try {
            parse_input_script(row.script, "in.txt", kCoreClock);
            // Reached only when parsing succeeds, which would otherwise let the row pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << row.script;
        } catch (const ConsoleError& e) {
            // rfind with position 0 can match only at the start, so this is a prefix test: rows
            // may leave out the end of a message, as the "add up to more than" rows do.
            EXPECT_EQ(std::string(e.what()).rfind(row.error, 0), 0u) << e.what();
        }
    }
}

ConsoleOptions input_file(std::string path) {
    ConsoleOptions options;
    options.input_file = std::move(path);
    return options;
}
ConsoleOptions input_script(std::string path) {
    ConsoleOptions options;
    options.input_script = std::move(path);
    return options;
}
ConsoleOptions until(std::string text) {
    ConsoleOptions options;
    options.until = std::move(text);
    return options;
}

// Drives a real Uart model and a Console on one event queue, with no CPU: tests write registers
// and move time by hand. Members are built in the order declared, so the queue, interrupt lines
// and warning sink have to stand before the UART whose context is made from them.
struct ConsoleTest : ::testing::Test {
    EventQueue events;
    IrqLines irq;
    WarningSink warn;
    Uart uart{ModelContext{"UART0", events, irq, 2, 0, warn, nrf52832_chip(), default_chip_revision()}};
    std::FILE* out = std::tmpfile();
    // Backs the stream that fmemopen returns. That stream reads this buffer in place, so the text
    // has to live as long as the stream does.
    std::string input = "";
    std::FILE* in = nullptr;
    // Cycles one character takes on the line; 0 until start_receiver() has run.
    uint64_t frame = 0;

    std::optional<Console> console_;

    // A console wired to the UART as the board wires it.
    Console& open(const ConsoleOptions& options, std::FILE* in) {
        console_.reset();
        console_.emplace(events, kCoreClock, uart, options, in, out);
        // The hook looks up console_ at each call, so it follows a console that replaces this one.
        // The receiver may therefore be started only while a console is open.
        uart.on_receiver_started = [this] { console_->receiver_started(); };
        return *console_;
    }

    // The console must go before the streams it was given. Left to member destruction it would
    // outlive them, because this body runs first.
    ~ConsoleTest() override {
        console_.reset();
        std::fclose(out);
        if (in) std::fclose(in);
    }
    // Empty text is read from /dev/null because fmemopen may refuse a buffer of size zero. Neither
    // kind of stream is a terminal, so the console treats both as piped input.
    std::FILE* stdin_with(const std::string& text) {
        input = text;
        in = input.empty() ? std::fopen("/dev/null", "rb") : fmemopen(input.data(), input.size(), "rb");
        return in;
    }
    std::string temp_file(const char* name, const std::string& content) {
        std::string path = ::testing::TempDir() + name;
        // The unnamed stream is closed at the end of this statement, so the content is in the file
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    void reg(uint32_t offset, uint32_t value) { ASSERT_TRUE(uart.write(offset, 4, value)); }
    // Needs an open console, since STARTRX calls it through the hook. The rate is set before the
    // frame length is read, because the length follows from it.
    void start_receiver() {
        reg(BAUDRATE, 0x01D7E000);
        reg(ENABLE, Uart::kEnableUart);
        reg(TASKS_STARTRX, 1);
        frame = *uart.frame_cycles();
    }
    // Time moves first, because run_due() takes only what is due at or before now(). A callback
    // thus finds now() already at the target, which matters to tests that record the time. A
    // target in the past leaves the clock where it is.
    void run_to(uint64_t cycle) {
        events.advance_to(cycle);
        events.run_due();
    }
    // Reads every byte the FIFO holds.
    std::string drain() {
        std::string bytes;
        uint32_t ready, value;
        while (uart.read(EVENTS_RXDRDY, 4, ready) && ready) {
            // The event is cleared before RXD is read, because that read brings up the next
            // waiting byte and raises the event anew. Cleared afterwards, that new event would be
            // lost and the loop would end with bytes still in the FIFO.
            uart.write(EVENTS_RXDRDY, 4, 0);
            uart.read(RXD, 4, value);
            bytes += char(value);
        }
        return bytes;
    }
    std::string output() {
        // A stream open for both directions needs a repositioning call between writing and
        // reading; rewind also flushes what is still buffered.
        std::rewind(out);
        std::string text;
        // c is an int so that a 0xFF byte is not mistaken for EOF.
        for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
        return text;
    }
};

TEST_F(ConsoleTest, PipedInputWaitsForTheReceiverThenComesAtTheCharacterRate) {
    Console& console = open({}, stdin_with("hi!"));
    EXPECT_FALSE(console.interactive());
    run_to(1'000'000);
    EXPECT_TRUE(console.input_stalled()) << "held until STARTRX";
    EXPECT_FALSE(console.input_exhausted());
    start_receiver();
    EXPECT_FALSE(console.input_stalled());
    uint64_t start = events.now();
    // The first frame begins at STARTRX, however long the input has waited, so the byte is
    // complete exactly one frame later and not a cycle sooner.
    run_to(start + frame - 1);
    EXPECT_EQ(drain(), "");
    run_to(start + frame);
    EXPECT_EQ(drain(), "h");
    run_to(start + 3 * frame);
    EXPECT_EQ(drain(), "i!");
    EXPECT_TRUE(console.input_exhausted());
    // No event is left behind after the last byte.
    EXPECT_TRUE(events.empty());
}

TEST_F(ConsoleTest, EmptyInputIsExhaustedAtOnce) {
    Console& console = open({}, stdin_with(""));
    EXPECT_TRUE(console.input_exhausted());
    EXPECT_FALSE(console.input_stalled());
}

TEST_F(ConsoleTest, InputFasterThanTheFirmwareReadsOverruns) {
    Console& console = open(input_file(temp_file("console-input", "0123456789")), stdin_with(""));
    start_receiver();
    run_to(events.now() + 10 * frame);
    EXPECT_TRUE(console.input_exhausted());
    uint32_t errorsrc;
    uart.read(ERRORSRC, 4, errorsrc);
    EXPECT_EQ(errorsrc, Uart::kErrorOverrun);
    // Ten bytes arrive while nothing reads RXD, and the last six survive: once the FIFO is full,
    // each new byte costs the oldest one, here 0 to 3.
    EXPECT_EQ(drain(), "456789");
}

TEST_F(ConsoleTest, ScriptDelaysCountFromThePreviousLine) {
    Console& console = open(input_script(temp_file("console-script", "2 ab\n1\n0.5 c\n")), stdin_with(""));
    start_receiver();
    uint64_t start = events.now();
    // A delay runs from the end of the previous text. The line "1" has no text, so its 1 ms adds
    // to the next 0.5 ms: 1500 us at 64 cycles each, 96000 cycles, and then one frame for the c
    // itself.
    const uint64_t a = start + 2 * 64000 + frame, b = a + frame, c = b + 1500 * 64 + frame;
    run_to(a - 1);
    EXPECT_EQ(drain(), "");
    run_to(a);
    EXPECT_EQ(drain(), "a");
    run_to(b);
    EXPECT_EQ(drain(), "b");
    run_to(c - 1);
    EXPECT_EQ(drain(), "");
    EXPECT_FALSE(console.input_exhausted());
    run_to(c);
    EXPECT_EQ(drain(), "c");
    EXPECT_TRUE(console.input_exhausted());
}

// The byte that finds the receiver off is kept, not lost. After the restart it takes a full frame
// again, as the first byte did.
TEST_F(ConsoleTest, StoppedReceiverHoldsTheNextByte) {
    Console& console = open({}, stdin_with("xy"));
    start_receiver();
    run_to(events.now() + frame);
    reg(TASKS_STOPRX, 1);
    run_to(events.now() + 5 * frame);
    EXPECT_EQ(drain(), "x");
    EXPECT_TRUE(console.input_stalled());
    reg(TASKS_STARTRX, 1);
    run_to(events.now() + frame);
    EXPECT_EQ(drain(), "y");
}

TEST_F(ConsoleTest, OutputIsUnchangedAndUntilMatchesAcrossBytes) {
    Console& console = open(until("abc"), stdin_with(""));
    // The length is given because the text holds a NUL. In "ababc" the second a breaks a match of
    // "ab" and must at once count as the start of a new one, or the "abc" would be missed.
    const std::string sent("ab\r\n\0ababc!", 11);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(console.saw_until(), false) << i;
        console.transmit(sent[i]);
        // True only at i = 9, once the c that completes "abc" has gone out; the '!' is left for
        // after the match.
        if (sent.compare(0, i + 1, std::string("ab\r\n\0ababc", 10)) == 0) break;
    }
    EXPECT_TRUE(console.saw_until());
    // Output still passes through once the text has been seen.
    console.transmit('!');
    EXPECT_EQ(output(), sent);
}

TEST_F(ConsoleTest, BadInputOptions) {
    EXPECT_THROW(open(input_file("/nonexistent/in"), stdin_with("")), ConsoleError);
    ConsoleOptions both = input_file("a");
    both.input_script = "b";
    EXPECT_THROW(open(both, stdin_with("")), ConsoleError);
    try {
        open(input_script(temp_file("console-bad", "0 ok\nx")), stdin_with(""));
        ADD_FAILURE();
    } catch (const ConsoleError& e) {
        // The script is parsed when the console is built, so the error comes out of open(). Only
        // the end of the path is compared, as the temporary directory differs between machines.
        EXPECT_NE(std::string(e.what()).find("console-bad:2:"), std::string::npos) << e.what();
    }
}

// Button steps share one timeline with the text but take no frame themselves. The a ends at 1 ms +
// frame, the press follows 2 ms later at 3 ms + frame, the release at 4 ms + frame, and b ends one
// frame after that.
TEST_F(ConsoleTest, ScriptButtonsComeInTurnWithTheText) {
    std::string path = temp_file("buttons.txt", "1 a\n2 @press 3\n1 @release 3\n0 b\n");
    Console& console = open(input_script(path), stdin_with(""));
    std::vector<std::pair<uint64_t, bool>> changes;
    console.on_button = [&](unsigned button, std::optional<bool> pressed) {
        EXPECT_EQ(button, 2u);
        // value() throws on an empty optional, so a script step has to state pressed or released;
        // the keyboard passes nullopt instead.
        changes.emplace_back(events.now(), pressed.value());
    };
    start_receiver();
    uint64_t start = events.now(), ms = 64000;
    run_to(start + ms + frame);
    EXPECT_EQ(drain(), "a");
    // The callback records now(), so time has to stop on the very cycle of each change. The stop
    // one cycle before the press would expose one that came early.
    for (uint64_t at : {start + 3 * ms + frame - 1, start + 3 * ms + frame, start + 4 * ms + frame}) run_to(at);
    run_to(start + 4 * ms + 2 * frame);
    EXPECT_EQ(drain(), "b");
    EXPECT_EQ(changes, (std::vector<std::pair<uint64_t, bool>>{{start + 3 * ms + frame, true},
                                                               {start + 4 * ms + frame, false}}));
    EXPECT_TRUE(console.input_exhausted());
}

TEST(LineEditor, EditsKeysIntoLines) {
    // Some key strings are split in two because a hex escape takes in every hex digit after it:
    // "\x7fd" would be a single escape. In the echo, "\b \b" steps back, blanks the character and
    // steps back again, once per character even if it has two bytes.
    const struct {
        const char* keys;
        const char* echo;
        const char* send;
    } table[] = {
        {"abc\x7f"
         "d\r",
         "abc\b \bd\n", "abd\n"},
        {"ab\x08\x08\x08x\n", "ab\b \b\b \bx\n", "x\n"},  // Backspace on an empty line does nothing
        {"a\r\nb\r\n", "a\nb\n", "a\nb\n"},               // CR LF is one line end
        {"a\n\n", "a\n\n", "a\n\n"},                      // LF LF: an empty line
        {"\xc3\xa9\x7fz\r", "\xc3\xa9\b \bz\n", "z\n"},   // a two-byte character goes at once
        {"abc\x15x\r", "abc\b \b\b \b\b \bx\n", "x\n"},   // Ctrl-U
        {"ab\x03"
         "c\r",
         "ab^C\nc\n", "c\n"},                               // Ctrl-C drops the line
        {"a\x1b[A\x1bOPb\x1b[1;5C\x07\r", "ab\n", "ab\n"},  // escape sequences and BEL dropped
        {"ab\x04", "ab", "ab"},                             // Ctrl-D: the line without an end
        {"a\tb\r", "a\tb\n", "a\tb\n"},
    };
    for (const auto& row : table) {
        LineEditor editor;
        LineEditor::Result result;
        // One result serves the whole row: key() adds to it, so the comparison sees everything
        // echoed and sent from the first key to the last.
        for (const char* k = row.keys; *k; ++k) editor.key(uint8_t(*k), result);
        EXPECT_EQ(result.echo, row.echo) << row.keys;
        EXPECT_EQ(result.send, row.send) << row.keys;
    }
    LineEditor editor;  // the table's strings cannot hold a NUL key
    LineEditor::Result result;
    for (uint8_t k : {uint8_t('a'), uint8_t(0), uint8_t('\r')}) editor.key(k, result);
    EXPECT_EQ(result.send, "a\n");
}

// The keyboard through a pseudo-terminal: raw mode while the console lives,
// the Ctrl-A keys, typed bytes fed at the character rate, and line editing.
TEST_F(ConsoleTest, KeyboardOnATerminal) {
    // The test types on the master side while the console reads the other end as its terminal.
    // O_NOCTTY keeps the pair from becoming the test's own controlling terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminals on this machine";
    ASSERT_EQ(grantpt(master), 0);
    // The other end can be opened only after it has been granted and unlocked.
    ASSERT_EQ(unlockpt(master), 0);
    std::FILE* terminal = std::fopen(ptsname(master), "r+");
    ASSERT_NE(terminal, nullptr);
    auto local_modes = [&] {
        struct termios mode;
        tcgetattr(fileno(terminal), &mode);
        return mode.c_lflag & (ICANON | ECHO);
    };
    const auto cooked = local_modes();
    // If the terminal began without these modes, finding them cleared later would prove nothing.
    ASSERT_NE(cooked, 0u);
    {
        ConsoleOptions raw;
        raw.raw_keys = true;
        Console& console = open(raw, terminal);
        EXPECT_TRUE(console.interactive());
        EXPECT_FALSE(console.input_exhausted());
        EXPECT_EQ(local_modes(), 0u) << "raw mode";
        start_receiver();
        // Split so that the c is not read as part of the hex escape. Seven keys make four bytes:
        // a, b, one Ctrl-A for the pair, and c.
        const char keys[] =
            "ab\x01\x01"
            "c\x01q";  // Ctrl-A Ctrl-A sends Ctrl-A; Ctrl-A q is no key
        ASSERT_EQ(write(master, keys, sizeof keys - 1), ssize_t(sizeof keys - 1));
        console.poll(1000);
        uint64_t start = events.now();
        run_to(start + 3 * frame);
        EXPECT_EQ(drain(), "ab\x01");
        // Far more time than the one byte left needs, so the q would show here if it had been
        // sent.
        run_to(start + 10 * frame);
        EXPECT_EQ(drain(), "c");
        EXPECT_FALSE(console.quit_requested());
        ASSERT_EQ(write(master, "\x01x", 2), 2);
        console.poll(1000);
        EXPECT_TRUE(console.quit_requested());
        // Destroying the console is what puts the terminal's modes back, so it comes before the
        // check below.
        console_.reset();
    }
    EXPECT_EQ(local_modes(), cooked) << "restored when the console ends";
    {
        // The receiver is still running from the block above and frame still holds, so STARTRX is
        // not written again.
        Console& console = open({}, terminal);  // line mode
        std::vector<std::optional<bool>> buttons;
        console.on_button = [&](unsigned button, std::optional<bool> pressed) {
            EXPECT_EQ(button, 1u);
            buttons.push_back(pressed);
        };
        // The x is typed and erased before the line is sent, and Ctrl-A 2 in the middle reaches
        // the button callback as index 1 without entering the line.
        const char keys[] =
            "x\x7fok\x01"
            "2\r";
        ASSERT_EQ(write(master, keys, sizeof keys - 1), ssize_t(sizeof keys - 1));
        console.poll(1000);
        uint64_t start = events.now();
        run_to(start + 4 * frame);
        EXPECT_EQ(drain(), "ok\n");
        // A key has no separate press and release, so the callback gets no state.
        EXPECT_EQ(buttons, (std::vector<std::optional<bool>>{std::nullopt}));
        // output() returns everything written since the test began, so this also shows that the
        // raw console echoed nothing.
        EXPECT_EQ(output(), "x\b \bok\n");
        // Must come before the terminal is closed, as the console restores its modes on the way
        // out.
        console_.reset();
    }
    std::fclose(terminal);
    close(master);
}

}  // namespace
}  // namespace sim::test
