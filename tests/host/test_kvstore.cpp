// The key-value store over the host's stand-in flash: its calls and errors,
// persistence across mounts, garbage collection and wear, corrupt records,
// and a power cut before, during and after every flash operation of a
// workload (and again during the recovery that follows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crc32.h"
#include "fake_flash.h"
#include "kvstore.h"

namespace {

using Contents = std::map<std::string, std::string>;

std::optional<std::string> get(kvstore_t &store, const std::string &key)
{
    char buf[KVSTORE_VALUE_MAX];
    const int len = kvstore_read(&store, key.c_str(), buf, sizeof(buf));
    if (len == -ENOENT) {
        return std::nullopt;
    }
    EXPECT_GE(len, 0) << key;
    return std::string(buf, size_t(std::max(len, 0)));
}

int put(kvstore_t &store, const std::string &key, const std::string &value)
{
    return kvstore_write(&store, key.c_str(), value.data(), value.size());
}

Contents contents(kvstore_t &store)
{
    Contents seen;
    kvstore_foreach(
        &store,
        [](const char *key, const void *value, size_t len, void *arg) {
            auto &seen = *static_cast<Contents *>(arg);
            EXPECT_EQ(seen.count(key), 0u) << "key visited twice: " << key;
            seen[key] = std::string(static_cast<const char *>(value), len);
            return 0;
        },
        &seen);
    return seen;
}

struct Store {
    explicit Store(unsigned pages) : flash(pages)
    {
        EXPECT_EQ(mount(), 0);
    }
    int mount()
    {
        return kvstore_mount(&store, flash.base(), flash.pages());
    }
    FakeFlash flash;
    kvstore_t store{};
};

TEST(Kvstore, WritesReadsOverwritesDeletesAndLists)
{
    Store s(2);
    EXPECT_EQ(get(s.store, "a"), std::nullopt);
    EXPECT_EQ(put(s.store, "a", "one"), 0);
    EXPECT_EQ(put(s.store, "b", ""), 0);
    EXPECT_EQ(put(s.store, "a", "three"), 0);
    EXPECT_EQ(get(s.store, "a"), "three");
    EXPECT_EQ(get(s.store, "b"), "");
    EXPECT_EQ(kvstore_delete(&s.store, "b"), 0);
    EXPECT_EQ(kvstore_delete(&s.store, "b"), -ENOENT);
    EXPECT_EQ(get(s.store, "b"), std::nullopt);
    EXPECT_EQ(contents(s.store), (Contents{{"a", "three"}}));

    // A short buffer gets the start of the value and its full length.
    char two[2];
    EXPECT_EQ(kvstore_read(&s.store, "a", two, sizeof(two)), 5);
    EXPECT_EQ(std::string(two, 2), "th");

    // Rewriting the same value writes nothing.
    const uint64_t before = s.flash.operations();
    EXPECT_EQ(put(s.store, "a", "three"), 0);
    EXPECT_EQ(s.flash.operations(), before);
}

TEST(Kvstore, RefusesBadArguments)
{
    Store s(2);
    const std::string longest_key(KVSTORE_KEY_MAX, 'k'), largest(KVSTORE_VALUE_MAX, 'v');
    EXPECT_EQ(put(s.store, longest_key, largest), 0);
    EXPECT_EQ(get(s.store, longest_key), largest);
    struct Case {
        std::string key;
        size_t value_len;
    };
    for (const Case &c :
         {Case{"", 1}, Case{longest_key + "k", 1}, Case{"v", KVSTORE_VALUE_MAX + 1}}) {
        EXPECT_EQ(put(s.store, c.key, std::string(c.value_len, 'x')), -EINVAL)
            << c.key << " " << c.value_len;
    }
    EXPECT_EQ(kvstore_read(&s.store, "", nullptr, 0), -EINVAL);
    EXPECT_EQ(kvstore_delete(&s.store, (longest_key + "k").c_str()), -EINVAL);
    kvstore_t other;
    EXPECT_EQ(kvstore_mount(&other, s.flash.base() + 4, 2), -EINVAL);
    EXPECT_EQ(kvstore_mount(&other, s.flash.base(), 1), -EINVAL);
}

TEST(Kvstore, KeepsItsStateAcrossMounts)
{
    Store s(3);
    ASSERT_EQ(put(s.store, "kept", "1"), 0);
    ASSERT_EQ(put(s.store, "gone", "2"), 0);
    ASSERT_EQ(kvstore_delete(&s.store, "gone"), 0);
    ASSERT_EQ(put(s.store, "kept", "3"), 0);
    EXPECT_EQ(s.mount(), 0);
    EXPECT_EQ(contents(s.store), (Contents{{"kept", "3"}}));
    ASSERT_EQ(put(s.store, "after", "4"), 0);
    EXPECT_EQ(s.mount(), 0);
    EXPECT_EQ(contents(s.store), (Contents{{"after", "4"}, {"kept", "3"}}));
}

// Many rewrites of a few keys cycle through every page: the live values and
// the deletions survive every collection, and each page is erased about as
// often as the others.
TEST(Kvstore, CollectsGarbageAndSpreadsWear)
{
    Store s(4);
    Contents expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "key" + std::to_string(i % 7);
        if (i % 11 == 0) {
            kvstore_delete(&s.store, key.c_str());
            expected.erase(key);
        }
        else {
            const std::string value(size_t(i % 50), char('a' + i % 26));
            ASSERT_EQ(put(s.store, key, value), 0) << i;
            expected[key] = value;
        }
    }
    EXPECT_EQ(contents(s.store), expected);
    EXPECT_EQ(s.mount(), 0);
    EXPECT_EQ(contents(s.store), expected);
    const auto erases = s.flash.erases_per_page();
    const auto [least, most] = std::minmax_element(erases.begin(), erases.end());
    EXPECT_GE(*least, 10u);
    EXPECT_LE(*most - *least, 1u);
}

TEST(Kvstore, FullStoreSaysSoAndKeepsWhatItHas)
{
    Store s(2);
    Contents expected;
    int rc = 0;
    for (int i = 0; rc == 0; ++i) {
        const std::string key = "k" + std::to_string(i);
        rc = put(s.store, key, std::string(100, 'x'));
        if (rc == 0) {
            expected[key] = std::string(100, 'x');
        }
    }
    EXPECT_EQ(rc, -ENOSPC);
    // Records of 112 bytes: 35 fill 4064 bytes but for room for a deletion.
    EXPECT_EQ(expected.size(), 35u);
    EXPECT_EQ(contents(s.store), expected);
    // A full store still deletes, and the room comes back.
    ASSERT_EQ(kvstore_delete(&s.store, "k0"), 0);
    expected.erase("k0");
    ASSERT_EQ(put(s.store, "again", std::string(100, 'y')), 0);
    expected["again"] = std::string(100, 'y');
    EXPECT_EQ(s.mount(), 0);
    EXPECT_EQ(contents(s.store), expected);
}

TEST(Kvstore, SkipsAndReportsACorruptRecord)
{
    Store s(2);
    ASSERT_EQ(put(s.store, "a", "old"), 0);
    ASSERT_EQ(put(s.store, "b", "bee"), 0);
    ASSERT_EQ(put(s.store, "a", "new"), 0);
    // The third record (after the 32-byte page header and two of 12 bytes)
    // holds "a" = "new"; clear a bit of its value.
    s.flash.memory()[s.store.active * FLASH_PAGE_SIZE + 32 + 12 + 12 + 8 + 1] &= 0xFD;
    EXPECT_EQ(s.mount(), 1);
    EXPECT_EQ(contents(s.store), (Contents{{"a", "old"}, {"b", "bee"}}));
    // The page with the bad record takes no more: the next record goes to
    // the other page, after the live records that the collection moved
    // there, and the bad one is gone with its erased page.
    ASSERT_EQ(put(s.store, "c", "sea"), 0);
    EXPECT_EQ(s.mount(), 0);
    EXPECT_EQ(contents(s.store), (Contents{{"a", "old"}, {"b", "bee"}, {"c", "sea"}}));
}

TEST(Kvstore, RefusesAnotherFormatVersion)
{
    Store s(2);
    ASSERT_EQ(put(s.store, "a", "1"), 0);
    uint8_t *header = s.flash.memory() + s.store.active * FLASH_PAGE_SIZE;
    uint32_t words[4];
    std::memcpy(words, header, sizeof(words));
    words[1] = 2; // the version
    const uint32_t crc = crc32_update(0, words, sizeof(words));
    std::memcpy(header, words, sizeof(words));
    std::memcpy(header + 16, &crc, 4);
    EXPECT_EQ(s.mount(), -EPROTO);
}

// The power-cut sweep. A workload of writes, overwrites and deletes that
// runs through several collections on three pages; each run cuts it at one
// flash operation, mounts again, and checks the store against the log of
// what had completed: every key that the interrupted call did not touch has
// its logged value (or none), the touched key has its old or its new one,
// and the store takes writes again. Each run whose mount wrote to flash is
// cut again at each of the mount's own operations. TARN_POWERCUT_STRIDE=N
// takes every Nth cut point (make test samples; make powercut takes all).
struct Step {
    std::string key;
    std::optional<std::string> value; // none: delete
};

std::vector<Step> workload()
{
    // Three keys written once and kept (a collection must move them), one
    // written and deleted (it must not come back), then the churn.
    std::vector<Step> steps{
        {"c0", "zero"}, {"c1", "one"}, {"c2", "two"}, {"d0", "gone"}, {"d0", std::nullopt}};
    for (int i = 5; i < 240; ++i) {
        const std::string key = "k" + std::to_string(i % 5);
        if (i % 7 == 3) {
            steps.push_back({key, std::nullopt});
        }
        else {
            steps.push_back({key, std::string(size_t(20 + (i * 37) % 120), char('A' + i % 26))});
        }
    }
    return steps;
}

constexpr unsigned kSweepPages = 3;

// Runs the workload until the cut; returns how many steps completed.
size_t run_until_cut(FakeFlash &flash, const std::vector<Step> &steps, std::optional<FlashCut> cut)
{
    kvstore_t store;
    flash.cut_at(cut);
    size_t done = 0;
    try {
        EXPECT_EQ(kvstore_mount(&store, flash.base(), flash.pages()), 0);
        for (const Step &step : steps) {
            if (step.value) {
                EXPECT_EQ(put(store, step.key, *step.value), 0);
            }
            else {
                kvstore_delete(&store, step.key.c_str());
            }
            ++done;
        }
    } catch (const PowerCut &) {
    }
    flash.cut_at(std::nullopt);
    return done;
}

std::string describe(const FlashCut &cut)
{
    static const char *const phases[] = {"before", "during", "after"};
    return "cut " + std::string(phases[int(cut.phase)]) + " flash operation " +
           std::to_string(cut.operation);
}

void check_after_cut(kvstore_t &store, const std::vector<Step> &steps, size_t done,
                     const std::string &where)
{
    Contents logged;
    for (size_t i = 0; i < done; ++i) {
        if (steps[i].value) {
            logged[steps[i].key] = *steps[i].value;
        }
        else {
            logged.erase(steps[i].key);
        }
    }
    Contents now = contents(store);
    if (done < steps.size()) {
        const Step &cut = steps[done];
        auto old_value = logged.find(cut.key);
        auto seen = now.find(cut.key);
        const bool was_old = seen == now.end()
                                 ? old_value == logged.end()
                                 : old_value != logged.end() && old_value->second == seen->second;
        const bool is_new =
            cut.value ? seen != now.end() && seen->second == *cut.value : seen == now.end();
        EXPECT_TRUE(was_old || is_new)
            << where << ": key " << cut.key << " is neither its old nor its new value";
        logged.erase(cut.key);
        now.erase(cut.key);
    }
    EXPECT_EQ(now, logged) << where;
    EXPECT_EQ(put(store, "fresh", "value"), 0) << where;
    EXPECT_EQ(get(store, "fresh"), "value") << where;
}

TEST(KvstoreSweep, SurvivesACutAtEveryFlashOperation)
{
    const std::vector<Step> steps = workload();
    uint64_t total;
    {
        FakeFlash flash(kSweepPages);
        ASSERT_EQ(run_until_cut(flash, steps, std::nullopt), steps.size());
        total = flash.operations();
        EXPECT_GE(flash.erases(), 8u) << "the workload must run through collections";
    }
    const char *stride_text = std::getenv("TARN_POWERCUT_STRIDE");
    const uint64_t stride = std::max(1, stride_text ? std::atoi(stride_text) : 1);
    unsigned runs = 0, points = 0;
    for (uint64_t op = 0; op < total; ++op) {
        for (CutPhase phase : {CutPhase::before, CutPhase::during, CutPhase::after}) {
            if ((op * 3 + unsigned(phase)) % stride != 0) {
                continue;
            }
            ++points;
            const FlashCut cut{op, phase};
            const std::string where = describe(cut);
            FakeFlash flash(kSweepPages);
            const size_t done = run_until_cut(flash, steps, cut);
            const std::vector<uint8_t> cut_image(flash.memory(),
                                                 flash.memory() + kSweepPages * FLASH_PAGE_SIZE);

            kvstore_t store;
            const uint64_t mount_start = flash.operations();
            ASSERT_GE(kvstore_mount(&store, flash.base(), flash.pages()), 0) << where;
            const uint64_t mount_ops = flash.operations() - mount_start;
            check_after_cut(store, steps, done, where);
            ++runs;

            // Cut the recovery itself, then recover from that.
            for (uint64_t again = 0; again < mount_ops; ++again) {
                for (CutPhase second : {CutPhase::during, CutPhase::after}) {
                    std::memcpy(flash.memory(), cut_image.data(), cut_image.size());
                    const FlashCut recut{flash.operations() + again, second};
                    flash.cut_at(recut);
                    try {
                        kvstore_mount(&store, flash.base(), flash.pages());
                    } catch (const PowerCut &) {
                    }
                    flash.cut_at(std::nullopt);
                    const std::string where2 =
                        where + ", then " + describe({again, second}) + " of the mount";
                    ASSERT_GE(kvstore_mount(&store, flash.base(), flash.pages()), 0) << where2;
                    check_after_cut(store, steps, done, where2);
                    ++runs;
                }
            }
        }
    }
    RecordProperty("cut_points", int(points));
    std::printf(
        "power-cut sweep: %llu flash operations, %u cut points, %u runs with the recovery cuts\n",
        (unsigned long long)total, points, runs);
}

} // namespace
