// Image loading: Intel HEX records and their errors, ELF segments and
// symbols from the assembled test programs, bad files, and segments that do
// not fit the board's memory.
#include "host/loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sim {
namespace {

// One HEX record with its checksum, from the bytes after the colon.
std::string record(std::initializer_list<uint8_t> bytes) {
    std::string out = ":";
    uint8_t sum = 0;
    // Two digits and the terminator.
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
        // The sum is kept modulo 256, as the format's checksum requires.
        sum = uint8_t(sum + b);
    }
    // The two's complement makes all bytes, checksum included, add up to 0 modulo 256. For 01 00
    // 00 00 11 the sum is 0x12 and the checksum 0xEE. The count byte comes from the caller and is
    // not checked against the data, so a wrong one can be built on purpose.
    std::snprintf(hex, sizeof hex, "%02X", uint8_t(-sum));
    return out + hex + "\n";
}

const std::string kEof = ":00000001FF\n";

std::string error_of(const std::string& text) {
    try {
        parse_intel_hex(text, "t.hex");
    } catch (const LoadError& e) {
        return e.what();
    }
    // Returned when parsing succeeds, so a case that expected a fault fails with readable text.
    return "(no error)";
}

TEST(IntelHex, ExtendedAddressesAndContiguousRecords) {
    std::string text = record({0x02, 0x00, 0x00, 0x04, 0x20, 0x00})    // upper 16 bits 0x2000
                       + record({0x02, 0x10, 0x00, 0x00, 0xAA, 0xBB})  // 0x20001000
                       + record({0x02, 0x10, 0x02, 0x00, 0xCC, 0xDD})  // continues it
                       + record({0x02, 0x00, 0x00, 0x02, 0x10, 0x00})  // segment 0x1000 -> base 0x10000
                       + record({0x01, 0x00, 0x10, 0x00, 0xEE})        // 0x10010
                       + record({0x04, 0x00, 0x00, 0x05, 0x00, 0x01, 0xF0, 0x01});
    Image image = parse_intel_hex(text + kEof + "garbage after the end is not read\n", "t.hex");
    // The first two data records touch at 0x20001002 and are joined; the one at 0x10010 begins a
    // segment of its own. The type 02 record replaces the earlier upper address instead of adding
    // to it.
    ASSERT_EQ(image.segments.size(), 2u);
    EXPECT_EQ(image.segments[0].addr, 0x20001000u);
    EXPECT_EQ(image.segments[0].bytes, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(image.segments[1].addr, 0x10010u);
    EXPECT_EQ(image.segments[1].bytes, (std::vector<uint8_t>{0xEE}));
    // Bit 0 of the start address is kept, not masked off.
    EXPECT_EQ(image.entry, 0x0001F001u);
}

TEST(IntelHex, StartSegmentAddressAndDosLineEnds) {
    std::string text =
        record({0x01, 0x00, 0x00, 0x00, 0x5a}) + record({0x04, 0x00, 0x00, 0x03, 0x10, 0x00, 0x00, 0x20});
    std::string dos;
    // Every newline becomes a carriage return and newline, so the parser must not count the extra
    // character as part of the record.
    for (char c : text) dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
    text = dos;
    // The end record has lower-case digits, which must be accepted like upper-case ones.
    Image image = parse_intel_hex(text + ":00000001ff\r\n", "t.hex");
    // A segment counts in units of 16 bytes: 0x1000 * 16 + 0x20 = 0x10020.
    EXPECT_EQ(image.entry, 0x10020u);  // CS 0x1000, IP 0x0020
    EXPECT_EQ(image.segments.at(0).bytes, (std::vector<uint8_t>{0x5A}));
}

TEST(IntelHex, BadFilesNameTheLineAndTheFault) {
    const std::string data = record({0x01, 0x00, 0x00, 0x00, 0x11});
    std::string bad_sum = data;
    // Changes the last checksum digit, the character before the newline, from E to D. It is still
    // a hexadecimal digit, so the fault found is the checksum and not the character.
    bad_sum[bad_sum.size() - 2] ^= 1;
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"00000001FF\n", "t.hex: line 1: a record must start with ':'"},
        {data + bad_sum + kEof, "t.hex: line 2: bad checksum"},
        {":0100000G11EE\n" + kEof, "line 1: not a hexadecimal digit"},
        {":0200000011ED\n" + kEof, "line 1: byte count 2 does not match"},
        {":00000001F\n", "line 1: record too short or of odd length"},
        {record({0x00, 0x00, 0x00, 0x06}) + kEof, "line 1: unknown record type 06"},
        {record({0x01, 0x00, 0x00, 0x04, 0x20}) + kEof, "line 1: record type 04 needs 2 data bytes"},
        {data, "t.hex: no end-of-file record"},
        {kEof, "t.hex: no data records"},
        {record({0x01, 0xFF, 0xFF, 0x00, 0x11}) + record({0x01, 0xFF, 0xFF, 0x00, 0x22}) +
             record({0x02, 0x00, 0x00, 0x04, 0xFF, 0xFF}) + record({0x02, 0xFF, 0xFF, 0x00, 0x11, 0x22}) + kEof,
         "line 4: data runs past the end of the address space"},
    };
    for (const Case& c : cases) {
        std::string got = error_of(c.text);
        // A substring match, since some cases give only the part of the message after the file
        // name.
        EXPECT_NE(got.find(c.message), std::string::npos) << "got: " << got << "\nwanted: " << c.message;
    }
}

#ifdef SIM_TEST_PROGRAMS
const std::string kPrograms = SIM_TEST_PROGRAMS;

std::string read_error(const std::string& path) {
    try {
        read_image(path);
    } catch (const LoadError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Elf, SegmentsAtTheirPhysicalAddressAndSymbols) {
    Image image = read_image(kPrograms + "/hello.elf");
    ASSERT_EQ(image.segments.size(), 1u);
    const Segment& code = image.segments[0];
    EXPECT_EQ(code.addr, 0u);
    // Stops here if the first two vector words are not there, because the lines below index into
    // them.
    ASSERT_GE(code.bytes.size(), 8u);
    // Words are little-endian, so byte 3 is the top byte of the first word.
    EXPECT_EQ(code.bytes[3], 0x20);   // initial SP 0x20010000
    EXPECT_EQ(code.bytes[4] & 1, 1);  // reset vector with the Thumb bit

    // The pointer refers into image.symbols and stays valid only while that vector is unchanged.
    auto find = [&](const std::string& name) -> const Symbol* {
        for (const Symbol& s : image.symbols)
            if (s.name == name) return &s;
        return nullptr;
    };
    const Symbol* reset = find("reset");
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->function);
    // The vector carries the Thumb bit but the symbol address must not. Only the low two bytes of
    // the vector are used, which is enough while the program lies below 0x10000.
    EXPECT_EQ(reset->addr, uint32_t(code.bytes[4] | code.bytes[5] << 8) & ~1u);
    const Symbol* greeting = find("greeting");
    ASSERT_NE(greeting, nullptr);
    EXPECT_FALSE(greeting->function);
    // Mapping symbols such as $t mark code and data ranges for tools and must not show up as
    // names.
    EXPECT_EQ(find("$t"), nullptr);
}

// A symbol whose size runs past the end of the address space (0xfffffff0
// bytes from its address) is kept with size 0 and said once.
TEST(Elf, OversizedSymbolIsTakenAsSizeZeroAndSaid) {
    // The size is patched in a copy of the file in memory, so the program on disk stays as it was
    // for the other tests.
    std::ifstream in(kPrograms + "/hello.elf", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    // Offset of the section header table and number of its entries, from the ELF header.
    const uint32_t shoff = u32(0x20), shnum = file[0x30] | file[0x31] << 8;
    bool patched = false;
    for (uint32_t i = 0; i < shnum && !patched; ++i) {
        // A 32-bit section header is 40 bytes long.
        const size_t sh = shoff + 40 * i;
        if (u32(sh + 4) != 2) continue;  // SHT_SYMTAB
        // The symbol table's link field at 24 is the index of its string table section, whose file
        // offset is at 16 in that section's header.
        const uint32_t strtab = u32(shoff + 40 * u32(sh + 24) + 16);
        // File offset at 16 and size at 20 bound the table; each symbol entry takes 16 bytes.
        for (uint32_t sym = u32(sh + 16); sym < u32(sh + 16) + u32(sh + 20); sym += 16) {
            if (std::string(reinterpret_cast<const char*>(&file[strtab + u32(sym)])) != "greeting") continue;
            // The size field is at offset 8 of the entry and is written lowest byte first.
            for (unsigned b = 0; b < 4; ++b) file[sym + 8 + b] = uint8_t(0xfffffff0u >> (8 * b));
            patched = true;
        }
    }
    // Without this, a program that lost the symbol would be parsed unpatched, and the checks below
    // would say nothing about oversized symbols.
    ASSERT_TRUE(patched);
    const Image image = parse_elf(file, "hello.elf");
    for (const Symbol& s : image.symbols) {
        if (s.name == "greeting") {
            EXPECT_EQ(s.size, 0u);
        }
    }
    ASSERT_EQ(image.warnings.size(), 1u);
    EXPECT_NE(image.warnings[0].find("symbol greeting"), std::string::npos) << image.warnings[0];
}

TEST(Elf, HexFromObjcopyCarriesTheSameBytes) {
    Image elf = read_image(kPrograms + "/hello.elf");
    Image hex = read_image(kPrograms + "/hello.hex");
    // The HEX file splits the program into many short records, so a single segment shows that they
    // were joined.
    ASSERT_EQ(hex.segments.size(), 1u);
    EXPECT_EQ(hex.segments[0].addr, elf.segments[0].addr);
    EXPECT_EQ(hex.segments[0].bytes, elf.segments[0].bytes);
}

class BadFiles : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "sim_loader_test";
    void SetUp() override { std::filesystem::create_directories(dir); }
    // Removes the directory with everything the test wrote, also after a failed check.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& content) {
        std::string path = (dir / name).string();
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the path is handed out.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

TEST_F(BadFiles, EachFaultIsNamedWithTheFile) {
    std::ifstream elf(kPrograms + "/hello.elf", std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(elf)), std::istreambuf_iterator<char>());
    std::string x86 = whole;
    // Low byte of a little-endian 16-bit field; the high byte is already 0 for ARM, so one write
    // is enough.
    x86[18] = 3;  // e_machine EM_386
    // The write() calls run while this array is being built, so the files exist before the loop.
    // Forty bytes cut into the 52-byte ELF header, while 0x1010 bytes keep the headers but end
    // inside segment 0.
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {(dir / "missing.elf").string(), "missing.elf: No such file or directory"},
        {dir.string(), "sim_loader_test: not a regular file"},
        {write("empty.elf", ""), "empty.elf: empty file"},
        {write("text.elf", "hello\n"), "text.elf: neither an ELF nor an Intel HEX file"},
        {write("head.elf", whole.substr(0, 40)), "head.elf: bad ELF header"},
        {write("cut.elf", whole.substr(0, 0x1010)), "cut.elf: segment 0 at 0x00000000 runs past the end of the file"},
        {write("x86.elf", x86), "x86.elf: not a 32-bit little-endian ARM ELF file"},
        {kPrograms + "/hello.o", "hello.o: no loadable segments"},
    };
    for (const Case& c : cases) {
        std::string got = read_error(c.path);
        EXPECT_NE(got.find(c.message), std::string::npos) << "got: " << got << "\nwanted: " << c.message;
    }
}

TEST(Load, ASegmentOutsideMemoryChangesNothing) {
    Bus bus;
    bus.map_memory("ram", 0x20000000, 0x1000, true);
    // The second segment starts two bytes before the end of the RAM at 0x20001000, so only half of
    // it fits; the first fits completely.
    Image image{"two.elf", {{0x20000000, {1, 2, 3, 4}}, {0x20000FFE, {5, 6, 7, 8}}}, {}, {}, {}};
    try {
        load_image(bus, image);
        FAIL() << "loaded";
    } catch (const LoadError& e) {
        EXPECT_STREQ(e.what(), "two.elf: 4 bytes at 0x20000ffe lie outside the board's memory");
    }
    // Starts at 1 so that the 0 expected below has to come from the read.
    uint32_t v = 1;
    ASSERT_TRUE(bus.read(0x20000000, 4, v));
    // The first segment was valid but must not have been written, so load_image has to check every
    // segment before it copies any.
    EXPECT_EQ(v, 0u);

    // With the bad segment gone the same image loads, which shows that the first one was not at
    // fault.
    image.segments.pop_back();
    load_image(bus, image);
    ASSERT_TRUE(bus.read(0x20000000, 4, v));
    EXPECT_EQ(v, 0x04030201u);
}
#endif

}  // namespace
}  // namespace sim
