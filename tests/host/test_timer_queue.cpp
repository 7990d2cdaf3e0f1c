/*
 * The pending timers' tree against a plain model: random listings and
 * removals (many equal deadlines among them), and after each the tree's
 * shape (links both ways, every height and balance), its order (deadline,
 * then the order listed) and the earliest timer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "../../sys/timer/timer_queue.h"

namespace {

/* Height of the subtree at `node`, checking it on the way. */
int checked_height(const tarn_timer_t *node, const tarn_timer_t *parent)
{
    if (node == nullptr) {
        return 0;
    }
    EXPECT_EQ(node->parent, parent);
    const int left = checked_height(node->left, node);
    const int right = checked_height(node->right, node);
    EXPECT_LE(std::abs(left - right), 1) << "unbalanced";
    EXPECT_EQ(node->height, 1 + std::max(left, right));
    return 1 + std::max(left, right);
}

const tarn_timer_t *root_of(const tarn_timer_t *node)
{
    while (node->parent != nullptr) {
        node = node->parent;
    }
    return node;
}

TEST(TimerQueueTest, MatchesAnOrderedListThroughRandomChanges)
{
    constexpr int count = 200;
    std::vector<tarn_timer_t> timers(count);
    std::vector<tarn_timer_t *> model; /* in firing order */
    std::mt19937 random(1234);
    for (int step = 0; step < 5000; ++step) {
        tarn_timer_t *t = &timers[random() % count];
        const auto at = std::find(model.begin(), model.end(), t);
        ASSERT_EQ(timer_queue_contains(t), at != model.end());
        if (at != model.end()) {
            timer_queue_remove(t);
            model.erase(at);
        }
        else {
            /* Few distinct deadlines: equal ones keep the order listed. */
            t->deadline = random() % 16;
            timer_queue_insert(t);
            model.insert(std::upper_bound(model.begin(), model.end(), t,
                                          [](const tarn_timer_t *a, const tarn_timer_t *b) {
                                              return a->deadline < b->deadline;
                                          }),
                         t);
        }
        const tarn_timer_t *first = timer_queue_first();
        ASSERT_EQ(first, model.empty() ? nullptr : model.front());
        if (first == nullptr) {
            continue;
        }
        const int height = checked_height(root_of(first), nullptr);
        ASSERT_LE(height, 1.45 * std::log2(model.size() + 2)) << "deeper than an AVL tree can be";
        std::vector<tarn_timer_t *> walked;
        for (tarn_timer_t *n = timer_queue_first(); n != nullptr; n = timer_queue_next(n)) {
            walked.push_back(n);
        }
        ASSERT_EQ(walked, model) << "step " << step;
    }
    for (tarn_timer_t *t : model) {
        timer_queue_remove(t);
    }
    EXPECT_EQ(timer_queue_first(), nullptr);
}

TEST(TimerQueueTest, CopiesAndGarbageAreNotListed)
{
    tarn_timer_t timers[3] = {};
    for (tarn_timer_t &t : timers) {
        t.deadline = 5;
        timer_queue_insert(&t);
    }
    tarn_timer_t copy = timers[1];
    EXPECT_FALSE(timer_queue_contains(&copy)) << "its parent does not point at it";
    tarn_timer_t garbage;
    std::memset(&garbage, 0xA5, sizeof(garbage));
    EXPECT_FALSE(timer_queue_contains(&garbage));
    garbage.parent = &timers[0];
    EXPECT_FALSE(timer_queue_contains(&garbage));
    for (tarn_timer_t &t : timers) {
        EXPECT_TRUE(timer_queue_contains(&t));
        timer_queue_remove(&t);
        EXPECT_FALSE(timer_queue_contains(&t));
    }
}

}
