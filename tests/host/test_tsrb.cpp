/*
 * The lock-free ring buffer: capacity, order, partial reads, and the
 * free-running counters wrapping past 2^32.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tsrb.h"

namespace {

// Each test gets a fresh ring over a 64-byte array, fills it through add() and empties it through
// get(). The tests also set and read the two counters directly: the fill level is writes minus
// reads in unsigned arithmetic, which stays right when either one wraps.
class TsrbTest : public ::testing::Test {
  protected:
    /* Puts the counters at `count`, as after that many bytes in and out. */
    void start_counters_at(unsigned int count)
    {
        rb_.reads = count;
        rb_.writes = count;
    }

    // Returns how many bytes were refused, so 0 means all went in.
    int add(const std::string &bytes)
    {
        int failures = 0;
        for (const char c : bytes) {
            failures += tsrb_add_one(&rb_, c) != 0;
        }
        return failures;
    }

    std::string get(std::size_t n)
    {
        // The spare bytes give a result longer than n room to show up in the caller's comparison.
        std::string out(n + 8, '\0');
        const int got = tsrb_get(&rb_, out.data(), n);
        EXPECT_GE(got, 0);
        out.resize(static_cast<std::size_t>(got));
        return out;
    }

    char mem_[64] = {};
    tsrb_t rb_ = TSRB_INIT(mem_);
};

std::string sequence(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        // Values repeat only after 90 bytes, so the 64 that fill the ring all differ and any swap
        // shows.
        s.push_back(static_cast<char>('!' + i % 90));
    }
    return s;
}

TEST_F(TsrbTest, InitTakesTheArraySize)
{
    EXPECT_EQ(rb_.buf, mem_);
    EXPECT_EQ(rb_.size, 64u);
    EXPECT_TRUE(tsrb_empty(&rb_));
    EXPECT_FALSE(tsrb_full(&rb_));
}

TEST_F(TsrbTest, HoldsExactlyItsCapacityInOrder)
{
    // From UINT_MAX - 20, the 21st byte takes writes to 0 and the 64th to 43.
    for (const unsigned int origin : {0u, UINT_MAX - 20}) {
        start_counters_at(origin);
        const std::string bytes = sequence(64);
        EXPECT_EQ(add(bytes), 0);
        EXPECT_TRUE(tsrb_full(&rb_));
        EXPECT_EQ(tsrb_add_one(&rb_, 'X'), -1) << "the 65th byte is dropped";
        EXPECT_EQ(rb_.writes - rb_.reads, 64u);
        EXPECT_EQ(get(100), bytes);
        EXPECT_TRUE(tsrb_empty(&rb_));
        EXPECT_EQ(get(10), "") << "an empty buffer gives nothing";
    }
}

TEST_F(TsrbTest, ZeroCountTakesNothing)
{
    add("abc");
    const unsigned int reads = rb_.reads;
    const unsigned int writes = rb_.writes;
    EXPECT_EQ(get(0), "");
    EXPECT_EQ(rb_.reads, reads);
    EXPECT_EQ(rb_.writes, writes);
}

TEST_F(TsrbTest, PartialReadsLeaveTheRestInOrder)
{
    add("abcdefgh");
    EXPECT_EQ(get(3), "abc");
    EXPECT_EQ(get(3), "def");
    add("ij");
    EXPECT_EQ(get(10), "ghij");
}

TEST_F(TsrbTest, CountersWrapWithoutLosingOrderOrFullness)
{
    // 40 bytes bring writes to 37; reading 30 brings reads to 27, so 10 remain and 54 more fill
    // the ring.
    start_counters_at(UINT_MAX - 2);
    const std::string first = sequence(40);
    add(first);
    EXPECT_LT(rb_.writes, rb_.reads) << "the write counter has wrapped";
    EXPECT_EQ(rb_.writes - rb_.reads, 40u);
    EXPECT_EQ(get(30), first.substr(0, 30));
    const std::string second = sequence(54);
    EXPECT_EQ(add(second), 0);
    EXPECT_TRUE(tsrb_full(&rb_));
    EXPECT_EQ(get(64), first.substr(30) + second);
}

TEST_F(TsrbTest, AlternatingAddAndGetNeverFills)
{
    start_counters_at(UINT_MAX - 100);
    // 300 rounds cover all 256 byte values, zero included, and pass the wrap at i = 100.
    for (int i = 0; i < 300; ++i) {
        const char c = static_cast<char>(i);
        ASSERT_EQ(tsrb_add_one(&rb_, c), 0) << i;
        ASSERT_FALSE(tsrb_full(&rb_));
        ASSERT_EQ(get(2), std::string(1, c)) << i;
        ASSERT_TRUE(tsrb_empty(&rb_));
    }
}

}
