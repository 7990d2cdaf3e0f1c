// What the host tools read from an ELF's debug records, on arbitrary bytes:
// the kernel's debug record and the thread view built on it (threads, saved
// contexts), the DWARF line table, and the fault explainer that uses both.
// Every record either makes sense and is used, or is refused; none crashes
// or stalls. Memory reads come from the image's own segments.
#include "fuzz_board.h"
#include "host/debug_info.h"
#include "host/fault_explainer.h"
#include "host/kernel_threads.h"
#include "host/loader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// libdw reads files: each input goes to one scratch file, removed at exit.
struct ScratchFile {
    std::string path;
    ScratchFile() {
        char name[] = "/tmp/fuzz_debug_info.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        path = name;
    }
    ~ScratchFile() { unlink(path.c_str()); }
};

const std::string& scratch_file() {
    static const ScratchFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Image image;
    try {
        image = sim::parse_elf(std::vector<uint8_t>(data, data + size), "input");
    } catch (const sim::LoadError&) {
        return 0;
    }
    FILE* file = std::fopen(scratch_file().c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    image.path = scratch_file();

    const sim::KernelThreads::ReadMemory read = [&image](uint32_t addr, uint8_t* out, size_t length) {
        return sim::image_bytes(image, addr, out, length);
    };
    std::string problem;
    if (auto kernel = sim::KernelThreads::find({image}, &problem)) {
        kernel->active(read);
        for (const auto& thread : kernel->list(read)) kernel->saved_context(read, thread);
    }

    if (auto info = sim::DebugInfo::open(image.path)) {
        unsigned looked_up = 0;
        for (const sim::Symbol& s : image.symbols)
            if (s.function && looked_up++ < 64) info->line_of(s.addr);
    }

    // The explainer at each of its breakpoints that the image names.
    static const std::unique_ptr<sim::Machine> board = sim::fuzz::fresh_board();
    sim::FaultExplainer explainer({image});
    for (const sim::Symbol& s : image.symbols)
        if (s.function && (s.name == "hard_fault_handler" || s.name == "panic_arch")) {
            board->cpu().r[15] = s.addr;
            explainer.explain(board->cpu(), read);
        }
    return 0;
}
