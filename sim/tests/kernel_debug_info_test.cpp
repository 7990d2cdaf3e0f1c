// The kernel's debug record as the host reads it from an image: a sound one
// gives the thread view, and each kind of record that does not make sense
// (another version, a field outside the thread record, a table beyond RAM)
// is refused with its reason before anything reads memory with it.
#include "host/kernel_debug_info.h"
#include "host/kernel_threads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// Builds a small firmware image in memory, with the record, its status names and its version
// string in one segment, and reads it back. The sound image is parsed and then used to list a
// thread from a simulated memory map; the refusal cases each overwrite one field of a fresh copy
// and look for the matching reason. Pointers inside the record are target addresses, so the
// strings must stay at the offsets these constants give them.
constexpr uint32_t kRecord = 0x21000, kNames = kRecord + 48, kVersion = kRecord + 120;
constexpr uint32_t kTable = 0x20000100, kActive = 0x20000200;
// sizeof counts the closing terminator too: 8 + 9 + 8 = 25 bytes, which end at offset 73, well
// short of the version string at 120.
constexpr char kStatusNames[] = "stopped\0sleeping\0running";

void put(std::vector<uint8_t>& b, uint32_t at, uint32_t value, unsigned bytes) {
    // Lowest byte first, as the target stores it: 48 in two bytes becomes 0x30, 0x00. The vector
    // must already be long enough, since nothing here grows it.
    for (unsigned i = 0; i < bytes; ++i) b[at + i] = uint8_t(value >> (8 * i));
}

// A record as the firmware lays out version 1: thread_t of 48 bytes with sp
// at 0, status 4, priority 5, pid 6 and name 40.
sim::Image image_with_record() {
    std::vector<uint8_t> b(160);
    put(b, 0, sim::KernelDebugInfo::kMagic, 4);
    put(b, 4, 1, 2);
    put(b, 6, 48, 2);
    put(b, 8, kVersion, 4);
    put(b, 12, kTable, 4);
    put(b, 16, kActive, 4);
    put(b, 20, 1, 2);
    put(b, 22, 32, 2);
    put(b, 24, 48, 2);
    b[26] = 16;
    b[27] = 2;
    // The name offset is the sixth entry, so it lands at b[33], the byte the "name pointer" case
    // below overwrites.
    const uint8_t fields[] = {0, 4, 5, 6, 8, 40, 36, 44};
    std::memcpy(&b[28], fields, sizeof fields);
    b[36] = 3;  // statuses
    b[37] = 2;
    // Index of the running status in the name list; 2 selects "running", and with three names
    // nothing above 2 is valid.
    b[38] = 2;
    b[39] = sizeof kStatusNames;
    put(b, 40, kNames, 4);
    // The second entry places r4-r11, 32 bytes from offset 4, so they end exactly at 36 where the
    // third entry starts. Moving them to 8 would end at 40, which the last refusal case relies on.
    const uint8_t frame[] = {0, 4, 36, 64};
    std::memcpy(&b[44], frame, sizeof frame);
    std::memcpy(&b[48], kStatusNames, sizeof kStatusNames);
    std::memcpy(&b[120], "v1.2", 5);
    sim::Image image;
    image.path = "test.elf";
    image.segments.push_back({kRecord, b});
    // This symbol must stay first, because the missing-record test removes it with begin().
    image.symbols.push_back({"kernel_debug_info", kRecord, 48, false});
    image.symbols.push_back({"sched_threads", kTable, 33 * 4, false});
    return image;
}

TEST(KernelDebugInfo, SoundRecordGivesTheThreads) {
    std::string problem;
    const auto info = sim::KernelDebugInfo::read(image_with_record(), problem);
    ASSERT_TRUE(info) << problem;
    EXPECT_EQ(info->kernel_version, "v1.2");
    EXPECT_EQ(info->status_names, (std::vector<std::string>{"stopped", "sleeping", "running"}));

    // Thread 2 "main", running, priority 7, in a 48-byte block.
    std::map<uint32_t, uint8_t> memory;
    auto word = [&](uint32_t addr, uint32_t v) {
        for (unsigned i = 0; i < 4; ++i) memory[addr + i] = uint8_t(v >> (8 * i));
    };
    const uint32_t tcb = 0x20001000;
    // The table holds 4-byte pointers indexed by thread identifier, so thread 2 is at offset 8.
    word(kTable + 8, tcb);
    word(tcb, 0x20000f00);
    memory[tcb + 4] = 2;
    memory[tcb + 5] = 7;
    memory[tcb + 6] = 2;
    word(tcb + 40, 0x20000300);
    const char name[] = "main";
    for (unsigned i = 0; i < sizeof name; ++i) memory[0x20000300 + i] = uint8_t(name[i]);
    sim::KernelThreads::ReadMemory read = [&](uint32_t addr, uint8_t* data, size_t length) {
        // Unset addresses read as zero, so the other table slots look like null pointers and only
        // one thread is listed. Checking count() first keeps the lookup from adding entries to the
        // map.
        for (size_t i = 0; i < length; ++i) data[i] = memory.count(addr + i) ? memory[addr + i] : 0;
        return true;
    };
    const auto threads = sim::KernelThreads(*info).list(read);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].pid, 2u);
    EXPECT_EQ(threads[0].name, "main");
    EXPECT_EQ(threads[0].state(), "running, priority 7");
}

TEST(KernelDebugInfo, RecordsThatDoNotMakeSenseAreRefused) {
    struct Case {
        const char* what;
        // Offset in the record, the new value and its width in bytes, applied with put().
        uint32_t at, value;
        unsigned bytes;
        const char* problem;
    };
    // The values sit just past a limit where they can: a 4-byte name pointer at 46 ends at 50 in a
    // 48-byte thread record, and a fourth status name doesn't exist in a list of three.
    const Case cases[] = {
        {"another magic", 0, 0x12345678, 4, "magic"},
        {"a newer version", 4, 2, 2, "version 2; this simulator reads version 1"},
        {"an older, shorter record", 6, 40, 2, "40 bytes"},
        {"a thread record of size 0", 24, 0, 2, "thread record of 0 bytes"},
        {"a packed record whose last byte is pid", 24, 7, 2, "field"},
        {"a name pointer beyond the record", 33, 46, 1, "field name"},
        {"a thread table of 0xfff0 entries", 22, 0xfff0, 2, "thread identifiers"},
        {"a thread table outside RAM", 12, 0x00001000, 4, "thread table"},
        {"one status name short", 36, 4, 1, "status names"},
        {"status names outside the image", 40, 0x30000, 4, "outside the image"},
        {"a running status with no name", 38, 9, 1, "status values"},
        {"r4-r11 beyond the saved words", 45, 8, 1, "saved-context"},
    };
    for (const Case& c : cases) {
        sim::Image image = image_with_record();
        // Record offsets work as segment offsets because the segment starts at the record.
        put(image.segments[0].bytes, c.at, c.value, c.bytes);
        std::string problem;
        EXPECT_FALSE(sim::KernelDebugInfo::read(image, problem)) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        std::string why;
        EXPECT_FALSE(sim::KernelThreads::find({image}, &why)) << c.what;
        // The thread lookup has to pass on the parser's reason unchanged.
        EXPECT_EQ(why, problem) << c.what;
    }
}

TEST(KernelDebugInfo, MissingRecordIsSaidOnlyForAKernelImage) {
    sim::Image image = image_with_record();
    // Drops the record's symbol but leaves sched_threads, which still marks the image as a kernel.
    image.symbols.erase(image.symbols.begin());
    std::string problem;
    EXPECT_FALSE(sim::KernelDebugInfo::read(image, problem));
    EXPECT_NE(problem.find("no kernel debug record"), std::string::npos);
    image.symbols.clear();
    EXPECT_FALSE(sim::KernelDebugInfo::read(image, problem));
    // The string still held the previous message, so read() has to clear it when there is nothing
    // to report.
    EXPECT_EQ(problem, "");
}

}  // namespace
