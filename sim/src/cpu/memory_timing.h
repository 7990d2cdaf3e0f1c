// Wait states of memory slower than the core (the nRF52832's flash), for a
// board that has any, with the direct-mapped instruction cache that may sit
// in front of its fetches. The cycle model (isa/timing.h) adds them to the
// instruction fetches and the data accesses of loads; memory outside the
// slow range, such as RAM, has none. It is data the core reads inline, not
// an interface: every fetched word asks it. Its owner (the NVMC) sets the
// cache's configuration as its registers change.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace sim {

class MemoryTiming {
public:
    struct WaitStates {
        uint32_t fetch = 0;  // a fetched word with the cache off
        uint32_t cache_hit = 0, cache_miss = 0;
        uint32_t data = 0;  // a load or store: data bypasses the cache
    };
    // Off: every fetched word waits `fetch`. On: a word whose line the cache
    // holds waits `cache_hit`, any other `cache_miss` and fills its line.
    // Bypassed: on, but kept invalidated (the NVMC writing or erasing):
    // every fetch misses and fills nothing.
    enum class Cache : uint8_t { Off, On, Bypassed };

    // [base, base + size) is slow; the cache, if any, has `lines` lines of
    // `line_bytes`, both powers of two.
    MemoryTiming(uint32_t base, uint32_t size, WaitStates wait_states, uint32_t line_bytes = 16, uint32_t lines = 1)
        : base_(base),
          size_(size),
          line_shift_(std::countr_zero(line_bytes)),
          line_mask_(lines - 1),
          wait_states_(wait_states),
          lines_(lines) {
        update_waits();
    }

    bool slow(uint32_t addr) const { return addr - base_ < size_; }
    uint32_t base() const { return base_; }
    uint32_t size() const { return size_; }
    const WaitStates& wait_states() const { return wait_states_; }
    // What the figures are taken as (make bench's sweep of them).
    void set_wait_states(const WaitStates& w) {
        wait_states_ = w;
        update_waits();
    }

    // The core fetches the aligned word at `addr` (once per word while it
    // runs straight on, again after every branch).
    uint32_t fetch_wait_states(uint32_t addr) {
        if (!slow(addr)) return 0;
        switch (cache_) {
        case Cache::Off: return wait_states_.fetch;
        case Cache::Bypassed: return count(false);
        case Cache::On: break;
        }
        uint32_t& slot = lines_[line_of(addr) & line_mask_];
        const uint32_t tag = line_of(addr) + 1;
        const bool hit = slot == tag;
        if (!hit) {
            slot = tag;
            ++changes_;
        }
        return count(hit);
    }
    // A load or store reads or writes `addr`.
    uint32_t data_wait_states(uint32_t addr) const { return slow(addr) ? wait_states_.data : 0; }

    // How the fetches of a run of straight code in the slow memory wait as
    // configured now. Fixed: every word waits fixed_wait() and changes
    // nothing. Lines: a word of a line the run fetched before waits nothing
    // and changes nothing (the cache holds the line, a hit), so only the
    // first word of each line need be asked about, and none when the cache
    // holds every line of the run. Each: every word is asked about (the
    // cache counts them).
    enum class Waits : uint8_t { Fixed, Lines, Each };
    Waits waits() const { return waits_; }
    uint32_t fixed_wait() const { return fixed_wait_; }
    // The cache's line of a slow address, and whether it holds the lines
    // [first, last].
    uint32_t line_of(uint32_t addr) const { return (addr - base_) >> line_shift_; }
    bool holds(uint32_t first, uint32_t last) const {
        for (uint32_t line = first; line <= last; ++line)
            if (lines_[line & line_mask_] != line + 1) return false;
        return true;
    }

    // The cache's configuration; `profiling` counts hits and misses.
    void configure_cache(Cache cache, bool profiling) {
        cache_ = cache;
        profiling_ = profiling;
        update_waits();
    }
    Cache cache() const { return cache_; }
    void invalidate_cache() {
        lines_.assign(lines_.size(), 0);
        ++changes_;
    }
    // Counts the changes of the cache's lines, from 1: what holds() found
    // holds until it moves on.
    uint64_t changes() const { return changes_; }
    // Counted while profiling (the NVMC's IHIT and IMISS).
    uint32_t hits = 0, misses = 0;

private:
    void update_waits() {
        switch (cache_) {
        case Cache::Off: waits_ = Waits::Fixed, fixed_wait_ = wait_states_.fetch; return;
        case Cache::Bypassed:
            waits_ = profiling_ ? Waits::Each : Waits::Fixed, fixed_wait_ = wait_states_.cache_miss;
            return;
        case Cache::On: waits_ = profiling_ || wait_states_.cache_hit ? Waits::Each : Waits::Lines; return;
        }
    }
    uint32_t count(bool hit) {
        if (profiling_) ++(hit ? hits : misses);
        return hit ? wait_states_.cache_hit : wait_states_.cache_miss;
    }

    uint32_t base_, size_;
    unsigned line_shift_;
    uint32_t line_mask_;
    WaitStates wait_states_;
    Cache cache_ = Cache::Off;
    bool profiling_ = false;
    Waits waits_ = Waits::Fixed;
    uint32_t fixed_wait_ = 0;
    uint64_t changes_ = 1;
    std::vector<uint32_t> lines_;  // line number + 1; 0 = empty
};

}  // namespace sim
