// Handlers instantiated per operation for the block executor: the same
// handler body, run on a copy of the fields in which the ones a scheme
// names are constants, so that the compiler folds the tests on them (the
// operation's switch, the access size, the addressing mode). Blocks pick
// the instance when they are built (specialised() in handlers.h); the
// stepping path keeps the generic handler, so both paths run one body.
#pragma once

#include "isa/decoder.h"

#include <array>
#include <cstddef>
#include <utility>

namespace sim::isa {

// A scheme names the fixed fields: kCount codes, code(f) the one the
// fields have, apply(g, code) writes them back as constants.
template <Handler Body, typename Scheme, unsigned kCode>
[[gnu::flatten]] Result with_fixed(Cpu& cpu, const Fields& f) {
    Fields g = f;
    Scheme::apply(g, kCode);
    return Body(cpu, g);
}

template <Handler Body, typename Scheme, size_t... kCodes>
constexpr std::array<Handler, sizeof...(kCodes)> instances(std::index_sequence<kCodes...>) {
    return {with_fixed<Body, Scheme, kCodes>...};
}

// Body's instance for the fields f.
template <Handler Body, typename Scheme>
Handler instance(const Fields& f) {
    static constexpr auto kTable = instances<Body, Scheme>(std::make_index_sequence<Scheme::kCount>{});
    return kTable[Scheme::code(f)];
}

// The operation alone, for enums of at most kCount values.
template <unsigned kOps>
struct ByOperation {
    static constexpr unsigned kCount = kOps;
    static unsigned code(const Fields& f) { return f.op; }
    static constexpr void apply(Fields& g, unsigned code) { g.op = static_cast<uint8_t>(code); }
};

// A pair of schemes on different fields.
template <typename First, typename Second>
struct Both {
    static constexpr unsigned kCount = First::kCount * Second::kCount;
    static unsigned code(const Fields& f) { return First::code(f) * Second::kCount + Second::code(f); }
    static constexpr void apply(Fields& g, unsigned code) {
        First::apply(g, code / Second::kCount);
        Second::apply(g, code % Second::kCount);
    }
};

// A single load or store's Access (handlers.h): Byte, Half, Word,
// SignedByte, SignedHalf.
struct ByAccess {
    static constexpr unsigned kCount = 5;
    static unsigned code(const Fields& f) { return (f.op & 8 ? 3 : 0) + ((f.op & 7) >> 1); }
    static constexpr void apply(Fields& g, unsigned code) {
        constexpr uint8_t kAccesses[] = {1, 2, 4, 1 | 8, 2 | 8};
        g.op = kAccesses[code];
    }
};

struct BySetflags {
    static constexpr unsigned kCount = 2;
    static unsigned code(const Fields& f) { return f.setflags; }
    static constexpr void apply(Fields& g, unsigned code) { g.setflags = code; }
};

struct ByCondition {
    static constexpr unsigned kCount = 16;
    static unsigned code(const Fields& f) { return f.cond; }
    static constexpr void apply(Fields& g, unsigned code) { g.cond = static_cast<uint8_t>(code); }
};

// P, U and W of the loads and stores.
struct ByIndexing {
    static constexpr unsigned kCount = 8;
    static unsigned code(const Fields& f) { return f.index << 2 | f.add << 1 | f.writeback; }
    static constexpr void apply(Fields& g, unsigned code) {
        g.index = code >> 2 & 1;
        g.add = code >> 1 & 1;
        g.writeback = code & 1;
    }
};

}  // namespace sim::isa
