// Image loading: an ELF through libelf (32-bit little-endian ARM only) or an
// Intel HEX file, each turned into address-ordered segments. Only the bytes a
// programmer would write are loaded (p_filesz); memory starts zeroed anyway.
#include "host/loader.h"

#include "host/hex.h"

#include <fmt/core.h>
#include <gelf.h>
#include <libelf.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// Being noreturn lets callers carry on after a failed check as if it held, and lets read_image end
// without a return.
[[noreturn]] void fail(const std::string& name, const std::string& what) {
    throw LoadError(fmt::format("{}: {}", name, what));
}

std::vector<uint8_t> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) fail(path, std::strerror(errno));
    struct stat st {};
    // st_size gives the length to read just for a regular file, so directories, pipes and devices
    // are refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(path, "not a regular file");
    }
    std::vector<uint8_t> data(size_t(st.st_size));
    size_t done = 0;
    // read() may deliver less than asked or be interrupted by a signal, so it is repeated until
    // the size fstat reported has arrived.
    while (done < data.size()) {
        ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before close(), which may change errno. A read of 0 bytes means the file
            // shrank meanwhile; that sets no errno, so EIO stands in.
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            fail(path, std::strerror(err));
        }
        done += size_t(n);
    }
    ::close(fd);
    return data;
}

// Owns an Elf handle so every error path releases it.
struct ElfHandle {
    // May be null when elf_memory fails; elf_end accepts that. The handle does not own the file
    // bytes, which must outlive it.
    Elf* elf;
    ~ElfHandle() { elf_end(elf); }
};

// A symbol whose extent runs past the end of the address space is kept
// with size 0, and said once in `warnings`.
std::vector<Symbol> read_symbols(Elf* elf, std::vector<std::string>& warnings) {
    std::vector<Symbol> symbols;
    unsigned oversized = 0;
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr shdr;
        // The entry size is the divisor below, so a zero must be skipped here.
        if (!gelf_getshdr(scn, &shdr) || shdr.sh_type != SHT_SYMTAB || shdr.sh_entsize == 0) continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        if (!data) continue;
        size_t count = shdr.sh_size / shdr.sh_entsize;
        for (size_t i = 0; i < count; ++i) {
            GElf_Sym sym;
            // The count comes from the section header; if the data holds fewer entries, the
            // symbols read so far are kept.
            if (!gelf_getsym(data, int(i), &sym)) break;
            unsigned type = GELF_ST_TYPE(sym.st_info);
            if (type == STT_SECTION || type == STT_FILE || sym.st_shndx == SHN_UNDEF) continue;
            const char* name = elf_strptr(elf, shdr.sh_link, sym.st_name);
            if (!name || !*name || name[0] == '$') continue;  // $t/$d mapping symbols
            bool function = type == STT_FUNC;
            // Bit 0 of a function's value marks Thumb code and is not part of the address:
            // 0x08000101 becomes 0x08000100. Data symbols may lie at odd addresses and keep
            // theirs.
            uint32_t addr = uint32_t(sym.st_value) & (function ? ~1u : ~0u);
            uint64_t size = sym.st_size;
            // Computed in 64 bits, as 2^32 does not fit in 32. At 0xFFFFFFF0 there are 16 bytes
            // left: size 16 is kept, 17 becomes 0.
            if (size > (uint64_t(1) << 32) - addr) {
                if (oversized++ == 0)
                    warnings.push_back(
                        fmt::format("symbol {} at {:#010x} has size {:#x}, past the end of the address "
                                    "space: taken as 0",
                                    name, addr, size));
                size = 0;
            }
            symbols.push_back({name, addr, uint32_t(size), function});
        }
    }
    if (oversized > 1) warnings.push_back(fmt::format("{} more symbols like it", oversized - 1));
    return symbols;
}

}  // namespace

Image parse_elf(const std::vector<uint8_t>& file, const std::string& name) {
    if (file.size() < sizeof(Elf32_Ehdr)) fail(name, "bad ELF header (the file is truncated)");
    // libelf requires this call before it will open anything.
    elf_version(EV_CURRENT);
    // libelf does not write through the buffer when opened read-only.
    ElfHandle h{elf_memory(reinterpret_cast<char*>(const_cast<uint8_t*>(file.data())), file.size())};
    if (!h.elf || elf_kind(h.elf) != ELF_K_ELF) fail(name, "not an ELF file");
    GElf_Ehdr ehdr;
    if (!gelf_getehdr(h.elf, &ehdr)) fail(name, fmt::format("bad ELF header ({})", elf_errmsg(-1)));
    if (ehdr.e_ident[EI_CLASS] != ELFCLASS32 || ehdr.e_ident[EI_DATA] != ELFDATA2LSB || ehdr.e_machine != EM_ARM)
        fail(name, "not a 32-bit little-endian ARM ELF file");

    size_t count = 0;
    if (elf_getphdrnum(h.elf, &count) != 0) fail(name, fmt::format("bad program headers ({})", elf_errmsg(-1)));
    Image image{name, {}, {}, uint32_t(ehdr.e_entry), {}};
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr ph;
        if (!gelf_getphdr(h.elf, int(i), &ph)) fail(name, fmt::format("bad program header {} ({})", i, elf_errmsg(-1)));
        // A segment without file bytes, such as zero-initialised data, has nothing to load.
        if (ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
        // The first test keeps the subtraction in the second from going below zero. Both must pass
        // before the pointer into the file is formed.
        if (ph.p_offset > file.size() || ph.p_filesz > file.size() - ph.p_offset)
            fail(name, fmt::format("segment {} at {:#010x} runs past the end of the file (truncated?)", i, ph.p_paddr));
        // The sum is 64-bit and does not wrap at 4 GiB; a segment ending exactly at the top of the
        // address space is accepted.
        if (ph.p_paddr + ph.p_filesz > (uint64_t{1} << 32))
            fail(name, fmt::format("segment {} at {:#010x} runs past the end of the address space", i, ph.p_paddr));
        const uint8_t* begin = file.data() + ph.p_offset;
        // The bytes are copied, so the image does not depend on the file buffer. The physical
        // address is where initialised data is stored, which can differ from where it lives at run
        // time.
        image.segments.push_back({uint32_t(ph.p_paddr), std::vector<uint8_t>(begin, begin + ph.p_filesz)});
    }
    if (image.segments.empty()) fail(name, "no loadable segments");
    image.symbols = read_symbols(h.elf, image.warnings);
    return image;
}

Image parse_intel_hex(std::string_view text, const std::string& name) {
    Image image{name, {}, {}, std::nullopt, {}};
    // Upper part of the address, set by record types 02 and 04 and kept for the data records that
    // follow until another replaces it.
    uint32_t base = 0;
    bool ended = false;
    unsigned line_no = 0;
    while (!text.empty() && !ended) {
        // Blank lines count too, so the number in an error matches a text editor's.
        ++line_no;
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty()) continue;

        auto bad = [&](const std::string& what) { fail(name, fmt::format("line {}: {}", line_no, what)); };
        if (line[0] != ':') bad("a record must start with ':'");
        // A colon plus two digits per byte gives an odd length. The shortest record has five bytes
        // (count, two of address, type, checksum), hence 11 characters.
        if (line.size() % 2 != 1 || line.size() < 11) bad("record too short or of odd length");
        std::vector<uint8_t> rec;
        for (size_t i = 1; i < line.size(); i += 2) {
            int byte = hex_byte(line[i], line[i + 1]);
            if (byte < 0) bad("not a hexadecimal digit");
            rec.push_back(uint8_t(byte));
        }
        // The checksum makes all bytes of a record add up to 0 modulo 256: for :00000001FF, 01 +
        // FF = 100, which leaves 00. If the last byte were FE, the sum would be FF, and FE - FF
        // gives the needed FF.
        uint8_t sum = 0;
        for (uint8_t b : rec) sum = uint8_t(sum + b);
        if (sum != 0)
            bad(fmt::format("bad checksum {:02X}, the record needs {:02X}", rec.back(), uint8_t(rec.back() - sum)));
        unsigned length = rec[0];
        // Must come before the data is used: it ensures that data + length stays inside rec, with
        // the checksum left over.
        if (rec.size() != length + 5u) bad(fmt::format("byte count {} does not match the record", length));
        uint32_t offset = uint32_t(rec[1]) << 8 | rec[2];
        const uint8_t* data = rec.data() + 4;
        // Reads the data as one big-endian number after checking that the record has exactly that
        // many bytes.
        auto word = [&](unsigned bytes) {
            if (length != bytes) bad(fmt::format("record type {:02X} needs {} data bytes", rec[3], bytes));
            uint32_t v = 0;
            for (unsigned i = 0; i < bytes; ++i) v = v << 8 | data[i];
            return v;
        };
        switch (rec[3]) {
        case 0x00: {
            // Cannot wrap: base is at most 0xFFFF0000 and offset at most 0xFFFF. The data may
            // still run past the end, hence the next check.
            uint32_t addr = base + offset;
            if (uint64_t{addr} + length > (uint64_t{1} << 32)) bad("data runs past the end of the address space");
            if (!image.segments.empty()) {
                Segment& last = image.segments.back();
                // A record that continues the latest segment extends it, so a contiguous run
                // becomes one segment. After a gap or a step back a new one starts.
                if (last.addr + last.bytes.size() == addr) {
                    last.bytes.insert(last.bytes.end(), data, data + length);
                    break;
                }
            }
            image.segments.push_back({addr, std::vector<uint8_t>(data, data + length)});
            break;
        }
        case 0x01:
            // Called just for its length check, as an end record carries no data.
            word(0);
            ended = true;
            break;
        // A segment paragraph number: 0x1000 gives base 0x10000.
        case 0x02: base = word(2) << 4; break;
        case 0x03: {
            uint32_t cs_ip = word(4);
            // CS in the upper half, IP in the lower: 0x12340010 gives 0x12340 + 0x10 = 0x12350.
            image.entry = (cs_ip >> 16) * 16 + (cs_ip & 0xFFFF);
            break;
        }
        // The upper 16 address bits: 0x0800 gives base 0x08000000.
        case 0x04: base = word(2) << 16; break;
        case 0x05: image.entry = word(4); break;
        default: bad(fmt::format("unknown record type {:02X}", rec[3]));
        }
    }
    // A file cut off between two lines still has valid records, so the absent end record is what
    // reveals it.
    if (!ended) fail(name, "no end-of-file record (truncated?)");
    if (image.segments.empty()) fail(name, "no data records");
    return image;
}

Image read_image(const std::string& path) {
    std::vector<uint8_t> file = read_file(path);
    if (file.empty()) fail(path, "empty file");
    // The size test keeps memcmp inside the buffer. For HEX the very first byte must be the colon,
    // so leading blank lines, which parse_intel_hex would skip, are refused here.
    if (file.size() >= 4 && std::memcmp(file.data(), ELFMAG, SELFMAG) == 0) return parse_elf(file, path);
    if (file[0] == ':')
        return parse_intel_hex(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()), path);
    fail(path, "neither an ELF nor an Intel HEX file");
}

// Writes nothing, so it can also be used alone to test an image; it throws at the first segment
// that does not fit.
void check_image_fits(const Bus& bus, const Image& image) {
    for (const Segment& s : image.segments)
        if (!bus.backed(s.addr, s.bytes.size()))
            fail(image.path,
                 fmt::format("{} bytes at {:#010x} lie outside the board's memory", s.bytes.size(), s.addr));
}

void load_image(Bus& bus, const Image& image) {
    // Check every segment before writing any, so a bad image changes nothing.
    check_image_fits(bus, image);
    for (const Segment& s : image.segments) bus.load(s.addr, s.bytes.data(), s.bytes.size());
}

}  // namespace sim
