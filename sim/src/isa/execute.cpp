// The executor's decode cache; execute() itself is inline in execute.h.
#include "isa/execute.h"

namespace sim::isa {

std::array<DecodedSlot, kDecodeCacheSize> decode_cache{};

}  // namespace sim::isa
