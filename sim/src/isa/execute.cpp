// The executor's decode cache and the decoder coverage listing; execute()
// itself is inline in execute.h.
#include "isa/execute.h"

namespace sim::isa {

std::array<DecodedSlot, kDecodeCacheSize> decode_cache{};

void for_each_entry(const std::function<void(std::string_view table, std::string_view name, uint64_t hits)>& visit) {
    const auto list = [&](std::string_view table, std::span<const Entry> entries, std::span<const uint64_t> hits) {
        for (size_t i = 0; i < entries.size(); ++i)
            visit(table, entries[i].name, hits[i]);
    };
    list("thumb16", thumb16_table(), thumb16_hits());
    list("thumb32", thumb32_table(), thumb32_hits());
}

}  // namespace sim::isa
